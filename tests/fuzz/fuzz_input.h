#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzzer's bytes as UTF-16 code units, so every QString, lone surrogates included, is
// reachable; an odd last byte is dropped.
inline QString utf16_text(const uint8_t *data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    return text;
}

// Stops the run with the broken promise; libFuzzer keeps the input that led here.
[[noreturn]] inline void broken(const char *promise)
{
    std::fprintf(stderr, "broken: %s\n", promise);
    std::abort();
}
