#include "private_server_platform.h"

namespace tessel {

std::optional<QString> private_server_folder()
{
    // Pipes share one namespace across accounts: another account that knew a name could
    // create it first, so the name is 128 random bits, and the server's own access list
    // lets this user alone in.
    return QString();
}

} // namespace tessel
