/*
 * Chains the tool downloads behind the update button: the engine, then ffmpeg where
 * `tools_button_fetches_ffmpeg()` says so, then deno, each started from the callback of the one
 * before. The button stays disabled until the chain ends, in `finish_update` when all went well or
 * in `fetch_tool` on failure or cancel, so a click cannot start a second chain meanwhile. The
 * lines about finished tools travel along as text, for one box at the end. Restoring the previous
 * engine works on the same tools folder and likewise refreshes the settings, the status label and
 * the `engine_replaced` listener.
 */
#include "dialogs.h"
#include "paths.h"
#include "programs.h"
#include "settings.h"
#include "settings_panel.h"
#include "tool_status_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>

using namespace Qt::StringLiterals;

// The Setting tab's tools: fetching a fresh engine (and ffmpeg on Windows) and deno, and putting
// the previous engine back.
namespace tessel {

void SettingsFrame::update_tools()
{
    update_tools_btn->setEnabled(false);
    // The callback runs on success alone, so an engine that fails or is cancelled ends the chain
    // before ffmpeg and deno.
    fetch_tool(ToolUpdate::Tool::engine, {}, [this](const QString &engine, const QString &said) {
        // Stored before `engine_replaced` is called, so a listener that reads the settings finds
        // the new path.
        settings::set_engine(engine);
        engine_status_->look_again(engine);
        // Calling an empty `std::function` throws, and nobody need have set this one.
        if (engine_replaced)
            engine_replaced();
        show_restore_button();
        if (!tools_button_fetches_ffmpeg())
            return fetch_deno(said);
        fetch_tool(ToolUpdate::Tool::ffmpeg, said,
                   [this, said](const QString &, const QString &also) {
                       // Found again as at start: the tools folder comes first.
                       settings::find_ffmpeg(QCoreApplication::applicationFilePath());
                       // One download brings both programs, so both labels are renewed from the
                       // search rather than from the path handed in.
                       ffmpeg_status_->look_again(settings::ffmpeg());
                       ffprobe_status_->look_again(settings::ffprobe());
                       fetch_deno(said + u'\n' + also);
                   });
    });
}

void SettingsFrame::fetch_deno(const QString &said)
{
    fetch_tool(ToolUpdate::Tool::deno, said,
               [this, said](const QString &deno, const QString &also) {
                   settings::set_deno(deno);
                   deno_status_->look_again(deno);
                   // With ffmpeg fetched, `said` already holds two lines and the box shows three;
                   // without it, two.
                   finish_update(said + u'\n' + also);
               });
}

void SettingsFrame::fetch_tool(
    ToolUpdate::Tool tool, const QString &done_before,
    const std::function<void(const QString &, const QString &)> &installed)
{
    using enum ToolUpdate::Tool;
    const QString name = tool == engine   ? QStringLiteral("yt-dlp")
                         : tool == ffmpeg ? QStringLiteral("ffmpeg")
                                          : QStringLiteral("deno");
    QWidget *window = update_tools_btn->window();
    // Owned by the button: when the window goes, so does the update, and its destructor aborts the
    // transfer.
    auto *update = new ToolUpdate(tool,
                                  tool == engine   ? settings::engine_release()
                                  : tool == ffmpeg ? settings::ffmpeg_release()
                                                   : settings::deno_release(),
                                  tools_folder(), update_tools_btn);
    // A range of 0 to 0 shows a busy bar until a size is known.
    auto *dialog = new QProgressDialog(QStringLiteral("Fetching the latest %1...").arg(name),
                                       QStringLiteral("Cancel"), 0, 0, window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    // Reaching the maximum would otherwise reset and hide the dialog while the file is still being
    // checked and installed.
    dialog->setAutoReset(false);
    QObject::connect(update, &ToolUpdate::progress, dialog,
                     [dialog](qint64 received, qint64 total) {
                         if (total <= 0)
                             return;
                         // Counted in KiB so large files fit an int: 3 GiB is 3145728 here, while
                         // its byte count would overflow.
                         dialog->setMaximum(int(total / 1024));
                         dialog->setValue(int(received / 1024));
                     });
    // Cancel only asks; the button comes back when the update answers with `cancelled`.
    QObject::connect(dialog, &QProgressDialog::canceled, update, &ToolUpdate::cancel);
    const auto end = [update, dialog] {
        // Hidden, and its own timer that shows it stopped, before any box: deleted later
        // only, it would come up above the box, modal, while the box waits.
        dialog->reset();
        // This runs inside a signal of `update`, so neither object may be deleted on the spot.
        dialog->deleteLater();
        update->deleteLater();
    };
    QObject::connect(update, &ToolUpdate::installed, update_tools_btn,
                     [end, installed, name, update](const QString &path, bool unchanged) {
                         const QLatin1StringView done = unchanged            ? "is up to date"_L1
                                                        : update->replaces() ? "is updated"_L1
                                                                             : "is installed"_L1;
                         // The dialog goes first, since `installed` may open the next tool's
                         // dialog or the closing box.
                         end();
                         installed(path, QStringLiteral("%1 %2: %3").arg(name, done, path));
                     });
    QObject::connect(
        update, &ToolUpdate::failed, update_tools_btn,
        [this, window, end, name, update, done_before](QString reason) {
            // Read before `end()` hands the update over for deletion.
            const bool replaces = update->replaces();
            end();
            update_tools_btn->setEnabled(true);
            // The system's own reasons end in a full stop already.
            if (reason.endsWith(u'.'))
                reason.chop(1);
            // Both values go into one `arg` call, so a "%1" inside the reason is left as text.
            const QString failure =
                replaces ? QStringLiteral("%1 was not updated: %2.\n%1 stays as it was.")
                               .arg(name, reason)
                         : QStringLiteral("%1 was not installed: %2.").arg(name, reason);
            // Tools fetched earlier in the chain stay installed, so their lines come before the
            // failure.
            show_message(window, MessageKind::error,
                         done_before.isEmpty() ? failure : done_before + u'\n' + failure);
        });
    QObject::connect(update, &ToolUpdate::cancelled, update_tools_btn, [this, end] {
        end();
        update_tools_btn->setEnabled(true);
    });
    // Started last, with every handler connected.
    update->start();
}

void SettingsFrame::restore_engine()
{
    QWidget *window = restore_engine_btn->window();
    const Outcome<void> restored = restore_previous_engine(tools_folder());
    // Refreshed on failure too, as the attempt may have changed which files are there.
    show_restore_button();
    if (!restored) {
        show_message(
            window, MessageKind::error,
            QStringLiteral("The previous yt-dlp was not restored: %1.").arg(restored.reason()));
        return;
    }
    const QString path = QDir::toNativeSeparators(engine_in(tools_folder()));
    settings::set_engine(path);
    engine_status_->look_again(path);
    if (engine_replaced)
        engine_replaced();
    show_message(window, MessageKind::info, QStringLiteral("The previous yt-dlp is back: ") + path);
}

void SettingsFrame::show_restore_button()
{
    // Read from the disk each time, so the button also appears for an engine kept from an earlier
    // run.
    restore_engine_btn->setVisible(QFileInfo::exists(previous_name(engine_in(tools_folder()))));
}

void SettingsFrame::finish_update(const QString &text)
{
    update_tools_btn->setEnabled(true);
    show_message(update_tools_btn->window(), MessageKind::info, text);
}

} // namespace tessel
