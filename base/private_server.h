#pragma once

#include <QString>

namespace tessel {

// A name for a local server (QLocalServer) of `purpose` that only this user can reach and
// nobody can take first: a socket in the user's own runtime folder on Linux, a pipe of a name
// nobody can guess on Windows, where the server lets this user alone in. Empty when this
// system has no such place.
QString private_server_name(const QString &purpose);

// What a server of `purpose` says when it has no name or cannot listen.
QString private_server_problem(const QString &purpose, const QString &reason);

} // namespace tessel
