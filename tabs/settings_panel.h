#pragma once

#include <QtGlobal>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace tessel {

class ToolStatusLabel;

// The "Setting" tab: edits the proxy address, how many downloads run at once and the quality
// they ask for, and saves the settings file; shows the outside programs found, and fetches a fresh
// engine.
class SettingsFrame final
{
    Q_DISABLE_COPY_MOVE(SettingsFrame)

public:
    explicit SettingsFrame(QTabWidget *nb);

    // Stores the proxy text as typed, the number of simultaneous downloads and the quality,
    // and writes the settings file.
    void save();

    // Fetches the engine's latest release into the per-user tools folder, with a progress
    // dialog that can cancel it; a file that does not check out leaves the engine as it was.
    void update_engine();

    QLineEdit *proxy_entry;
    QSpinBox *downloads_entry;
    QComboBox *quality_entry;
    QPushButton *update_engine_btn;

private:
    ToolStatusLabel *engine_status_;
};

} // namespace tessel
