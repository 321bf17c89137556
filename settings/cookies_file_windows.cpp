#include "cookies_file_platform.h"

#include <QDir>

#include <windows.h>

namespace tessel::platform {

void remove_temporary_files(const QString &pattern)
{
    // The system's own search, not QDir's: under Wine, a process whose download threads listed
    // a folder through QDir hung in its exit.
    const QString folder = QDir::toNativeSeparators(QDir::tempPath()) + u'\\';
    WIN32_FIND_DATAW found = {};
    const HANDLE search = ::FindFirstFileW(qUtf16Printable(folder + pattern), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const QString path = folder + QString::fromWCharArray(found.cFileName);
        // An engine killed with its worker may hold the file open a moment longer.
        for (int tries = 1; !::DeleteFileW(qUtf16Printable(path)) &&
                            ::GetLastError() == ERROR_SHARING_VIOLATION && tries < 50;
             ++tries)
            ::Sleep(20);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace tessel::platform
