#include "runtime.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>
#include <windows.h>

namespace tessel {

void prepare_runtime()
{
    // Qt keeps a JIT stack for regular expressions per thread, in a thread_local whose
    // destructor MinGW runs after that thread's TLS is freed. The fault as a thread ends
    // (a conversion's, say) leaves a runtime lock taken, and the process hangs on exit.
    // Matched without the JIT, a regular expression never touches that stack.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

QString running_program()
{
    // Long paths outgrow MAX_PATH: the buffer grows until the whole name fits.
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (length == 0)
            return {};
        if (length < name.size())
            return QString::fromWCharArray(name.data(), length);
        name.resize(name.size() * 2);
    }
}

} // namespace tessel
