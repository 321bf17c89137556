#pragma once

#include "tool_update.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QString;
class QSpinBox;
class QTabWidget;

namespace tessel {

class ToolStatusLabel;
class EngineFileName;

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

    // Fetches the engine's latest release into the per-user tools folder, then on Windows
    // ffmpeg with ffprobe, with a progress dialog that can cancel each; a file that does not
    // check out leaves its tool as it was.
    void update_tools();

    // Brings the tab forward with the tools and their button in sight.
    void show_tools();

    // Told after each successful save.
    std::function<void()> saved;
    // Told once another engine is in place, fetched or restored.
    std::function<void()> engine_replaced;

    QLineEdit *proxy_entry;
    QSpinBox *downloads_entry;
    // How many times a download that failed for a passing reason starts again.
    QSpinBox *retries_entry;
    QComboBox *quality_entry;
    // "Whole playlist" or "Only the video", for an address that names both.
    QComboBox *playlist_entry;
    // Downloads skip the videos the download archive holds, and record those they fetch.
    QCheckBox *download_archive_box;
    // A live stream from its start where the site keeps it; one that has not begun waited for.
    QCheckBox *live_from_start_box;
    QCheckBox *wait_for_stream_box;
    QLineEdit *speed_limit_entry;
    QLineEdit *subtitles_entry;
    QCheckBox *auto_subtitles_box;
    QCheckBox *embed_subtitles_box;
    QCheckBox *embed_metadata_box;
    QCheckBox *embed_thumbnail_box;
    QCheckBox *embed_chapters_box;
    // What SponsorBlock's segments become ("Keep", "Mark as chapters", "Remove"), of which
    // categories, asked of which server.
    QComboBox *sponsor_action_entry;
    QLineEdit *sponsor_categories_entry;
    QLineEdit *sponsor_server_entry;
    QLineEdit *output_template_entry;
    // The name the template gives a sample video, or why it is refused.
    QLabel *file_name_preview;
    // None, a cookies file, or one of `cookie_browsers`; the file or the profile folder.
    QComboBox *cookies_source_entry;
    QLineEdit *cookies_path_entry;
    QPushButton *cookies_choose_btn;
    QCheckBox *watch_clipboard_box;
    QPushButton *update_tools_btn;
    // Shown while the engine an update replaced is kept.
    QPushButton *restore_engine_btn;

private:
    // The template as Save takes it: refused also when the engine's name for the sample
    // leaves the save folder, once the engine has said.
    Outcome<QString> checked_output_template() const;
    void show_file_name_preview();
    // The path field and its button as the cookies' source asks.
    void show_cookies_source();
    void choose_cookies_path();

    // Fetches `tool` with a progress dialog; `installed` takes what was installed and the line
    // that says so, else the button comes back with a box saying why, after `done_before`, the
    // lines of the tools fetched before it.
    void fetch_tool(ToolUpdate::Tool tool, const QString &done_before,
                    const std::function<void(const QString &path, const QString &said)> &installed);
    // Fetches deno last, after the tools that `said` tells of.
    void fetch_deno(const QString &said);
    // The button back, and a box with `text`.
    void finish_update(const QString &text);
    // Puts the engine the last update replaced back, and says so.
    void restore_engine();
    void show_restore_button();

    QTabWidget *nb_;
    QWidget *page_;
    QScrollArea *scroll_;
    ToolStatusLabel *engine_status_;
    ToolStatusLabel *ffmpeg_status_;
    ToolStatusLabel *ffprobe_status_;
    ToolStatusLabel *deno_status_;
    EngineFileName *engine_file_name_;
    // The engine's name for the sample, with the template it answered for.
    std::optional<std::pair<QString, QString>> engine_named_;
};

} // namespace tessel
