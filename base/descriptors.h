#pragma once

#include <QByteArrayView>

namespace tessel {

// The few file-descriptor operations the console and the message pipe need beyond what
// the C library offers alike on every platform. No child inherits the descriptors these
// make; the standard streams they redirect are inherited as ever.

// A copy of `fd`, in binary mode; -1 when `fd` is not open.
int duplicate_descriptor(int fd);

// A pipe, both ends in binary mode; false when the system has none left.
bool make_pipe(int ends[2]);

// Points standard output or error (`target`, 1 or 2) at `source`: for the C library, for Qt
// and for children started from now on.
void redirect_standard_stream(int source, int target);

// Writes all of `bytes`, retrying interrupted writes; false when the other end is gone.
bool write_all(int fd, QByteArrayView bytes);

// Reads what is there, at most `size` bytes, retrying interrupted reads: 0 at the end.
qsizetype read_some(int fd, char *buffer, qsizetype size);

void close_descriptor(int fd);

} // namespace tessel
