/*
 * Lists the matching names in the temporary folder first, then deletes them.
 */
#include "cookies_file_platform.h"

#include <QDir>

namespace tessel::platform {

void remove_temporary_files(const QString &pattern)
{
    QDir temp = QDir::temp();
    // A failed removal is ignored, and the loop goes on.
    for (const QString &name : temp.entryList({pattern}, QDir::Files | QDir::Hidden))
        temp.remove(name);
}

} // namespace tessel::platform
