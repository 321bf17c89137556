#pragma once

#include <QtGlobal>

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace tessel {

class ToolStatusLabel;

// The "Setting" tab: edits the proxy address and how many downloads run at once, and saves
// the settings file; shows the outside programs found, and fetches a fresh engine.
class SettingsFrame final
{
    Q_DISABLE_COPY_MOVE(SettingsFrame)

public:
    explicit SettingsFrame(QTabWidget *nb);

    // Stores the proxy text as typed and the number of simultaneous downloads, and writes the
    // settings file.
    void save();

    // Fetches the engine's latest release into the per-user tools folder, with a progress
    // dialog that can cancel it; a file that does not check out leaves the engine as it was.
    void update_engine();

    QLineEdit *proxy_entry;
    QSpinBox *downloads_entry;
    QPushButton *update_engine_btn;

private:
    ToolStatusLabel *engine_status_;
};

} // namespace tessel
