#include "runtime.h"

#include <QByteArray>
#include <QtGlobal>

namespace tessel {

void prepare_runtime()
{
    // Qt keeps a JIT stack for regular expressions per thread, in a thread_local whose
    // destructor MinGW runs after that thread's TLS is freed. The fault as a thread ends
    // (a conversion's, say) leaves a runtime lock taken, and the process hangs on exit.
    // Matched without the JIT, a regular expression never touches that stack.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

} // namespace tessel
