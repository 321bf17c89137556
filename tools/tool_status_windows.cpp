/*
 * Builds the advice from the button's label and the tools folder, written with backslashes as
 * Windows shows paths.
 */
#include "paths.h"
#include "programs.h"
#include "tool_status.h"

#include <QDir>

namespace tessel {

QString missing_tool_advice(const QString &name)
{
    return QStringLiteral("Press \"%1\", or put %2.exe into the tools folder %3.")
        .arg(tools_button_label(), name, QDir::toNativeSeparators(tools_folder()));
}

} // namespace tessel
