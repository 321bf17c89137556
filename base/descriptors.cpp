/*
 * Loops around the system calls, so callers see neither partial writes nor interrupted calls.
 */
#include "descriptors.h"

#include <cerrno>
#include <unistd.h>

namespace tessel {

bool write_all(int fd, QByteArrayView bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + written, unsigned(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

qsizetype read_some(int fd, char *buffer, qsizetype size)
{
    for (;;) {
        const auto n = ::read(fd, buffer, unsigned(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A read error also gives 0, so a loop that reads until 0 ends on errors as well.
        return n < 0 ? 0 : n;
    }
}

void close_descriptor(int fd)
{
    ::close(fd);
}

} // namespace tessel
