#pragma once

#include <QString>

#include <optional>

namespace tessel {

// The folder private servers' names go into: empty text where names are not paths; nothing
// when the user has no folder of their own for them.
std::optional<QString> private_server_folder();

} // namespace tessel
