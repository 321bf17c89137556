#pragma once

#include <QtGlobal>

class QLineEdit;
class QTabWidget;

namespace tessel {

// The "Setting" tab: edits the proxy address and saves the settings file.
class SettingsFrame final
{
    Q_DISABLE_COPY_MOVE(SettingsFrame)

public:
    explicit SettingsFrame(QTabWidget *nb);

    // Stores a non-empty proxy text as typed and writes the settings file.
    void save();

    QLineEdit *proxy_entry;
};

} // namespace tessel
