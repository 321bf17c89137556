#include "descriptors.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tessel {
namespace {

void keep_from_children(int fd)
{
    ::SetHandleInformation(HANDLE(::_get_osfhandle(fd)), HANDLE_FLAG_INHERIT, 0);
}

} // namespace

int duplicate_descriptor(int fd)
{
    // A program of the GUI subsystem may have no standard streams at all.
    if (::_get_osfhandle(fd) < 0)
        return -1;
    const int copy = ::_dup(fd);
    if (copy < 0)
        return -1;
    keep_from_children(copy);
    // Text mode would turn every line feed into two bytes.
    ::_setmode(copy, _O_BINARY);
    return copy;
}

bool make_pipe(int ends[2])
{
    return ::_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) == 0;
}

void redirect_standard_stream(int source, int target)
{
    ::_dup2(source, target);
    // Qt and children take the standard handles, not the C library's descriptors.
    ::SetStdHandle(target == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE,
                   HANDLE(::_get_osfhandle(target)));
    // Lines written through the C library show as they are written: this C library buffers
    // "line-buffered" streams fully.
    std::setvbuf(target == 1 ? stdout : stderr, nullptr, _IONBF, 0);
}

} // namespace tessel
