#include "descriptors.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tessel {

int duplicate_descriptor(int fd)
{
    // Above the standard three, so a later redirection never lands on it.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

bool make_pipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

void redirect_standard_stream(int source, int target)
{
    ::dup2(source, target);
    // Lines written through the C library show as they are written.
    if (target == 1)
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

} // namespace tessel
