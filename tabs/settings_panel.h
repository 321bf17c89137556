#pragma once

#include <QtGlobal>

class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace tessel {

// The "Setting" tab: edits the proxy address and how many downloads run at once, and saves
// the settings file.
class SettingsFrame final
{
    Q_DISABLE_COPY_MOVE(SettingsFrame)

public:
    explicit SettingsFrame(QTabWidget *nb);

    // Stores the proxy text as typed and the number of simultaneous downloads, and writes the
    // settings file.
    void save();

    QLineEdit *proxy_entry;
    QSpinBox *downloads_entry;
};

} // namespace tessel
