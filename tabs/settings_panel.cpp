#include "settings_panel.h"

#include "build_version.h"
#include "dialogs.h"
#include "programs.h"
#include "settings.h"
#include "tool_status.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessel {

SettingsFrame::SettingsFrame(QTabWidget *nb)
{
    // A tool the last update replaced while it ran is free to go now.
    remove_replaced_programs(tools_folder());
    auto *tab2 = new QWidget(nb);
    nb->addTab(tab2, QStringLiteral("Setting"));
    // A row's name, kept apart from its field.
    const auto row_label = [tab2](const QString &text) {
        auto *label = new QLabel(text, tab2);
        label->setContentsMargins(0, 0, 8, 0);
        return label;
    };
    const auto check_box = [tab2](const QString &text, bool checked) {
        auto *box = new QCheckBox(text, tab2);
        box->setChecked(checked);
        return box;
    };
    auto *proxy_label = new QLabel(QStringLiteral("Proxy"), tab2);
    proxy_entry = new QLineEdit(tab2);
    auto *downloads_label = row_label(QStringLiteral("Simultaneous downloads"));
    downloads_entry = new QSpinBox(tab2);
    downloads_entry->setRange(1, settings::max_simultaneous_downloads);
    downloads_entry->setValue(settings::simultaneous_downloads());
    auto *quality_label = row_label(QStringLiteral("Quality"));
    quality_entry = new QComboBox(tab2);
    for (const QualityChoice &choice : quality_choices)
        quality_entry->addItem(choice.label.toString());
    quality_entry->setCurrentText(quality_choice(settings::quality()).label.toString());
    const DownloadSettings stored = settings::download_settings();
    auto *playlist_label = row_label(QStringLiteral("Playlists"));
    playlist_entry = new QComboBox(tab2);
    playlist_entry->addItems({QStringLiteral("Whole playlist"), QStringLiteral("Only the video")});
    playlist_entry->setCurrentIndex(stored.only_the_video ? 1 : 0);
    playlist_entry->setToolTip(QStringLiteral(
        "What to download of an address that names both a video and the playlist it is in"));
    auto *speed_label = row_label(QStringLiteral("Speed limit"));
    speed_limit_entry = new QLineEdit(settings::speed_limit_text(), tab2);
    speed_limit_entry->setPlaceholderText(QStringLiteral("none; a download's bytes a second, "
                                                         "such as 500K or 2M"));
    auto *subtitles_label = row_label(QStringLiteral("Subtitles"));
    subtitles_entry = new QLineEdit(settings::subtitles_text(), tab2);
    subtitles_entry->setPlaceholderText(QStringLiteral("none; languages such as en,fr, or all"));
    auto_subtitles_box = check_box(QStringLiteral("Automatic captions too"), stored.auto_subtitles);
    embed_subtitles_box =
        check_box(QStringLiteral("Embedded in the video"), stored.embed_subtitles);
    auto *subtitles_row = new QHBoxLayout;
    subtitles_row->addWidget(subtitles_entry, 1);
    subtitles_row->addWidget(auto_subtitles_box);
    subtitles_row->addWidget(embed_subtitles_box);
    auto *embed_label = row_label(QStringLiteral("Into the video"));
    embed_metadata_box = check_box(QStringLiteral("Metadata"), stored.embed_metadata);
    embed_thumbnail_box = check_box(QStringLiteral("Thumbnail"), stored.embed_thumbnail);
    embed_chapters_box = check_box(QStringLiteral("Chapters"), stored.embed_chapters);
    auto *embed_row = new QHBoxLayout;
    for (QCheckBox *box : {embed_metadata_box, embed_thumbnail_box, embed_chapters_box})
        embed_row->addWidget(box);
    embed_row->addStretch(1);
    auto *file_names_label = row_label(QStringLiteral("File names"));
    output_template_entry = new QLineEdit(settings::output_template_text(), tab2);
    output_template_entry->setPlaceholderText(QLatin1StringView(engine_output_template));
    file_name_preview = new QLabel(tab2);
    file_name_preview->setTextFormat(Qt::PlainText);
    file_name_preview->setWordWrap(true);
    show_file_name_preview();
    QObject::connect(output_template_entry, &QLineEdit::textChanged, file_name_preview,
                     [this] { show_file_name_preview(); });
    auto *file_names_column = new QVBoxLayout;
    file_names_column->addWidget(output_template_entry);
    file_names_column->addWidget(file_name_preview);
    auto *cookies_label = row_label(QStringLiteral("Cookies"));
    cookies_source_entry = new QComboBox(tab2);
    cookies_source_entry->addItem(QStringLiteral("None"));
    cookies_source_entry->addItem(QStringLiteral("From a file"));
    for (const CookieBrowser &browser : cookie_browsers)
        cookies_source_entry->addItem(QStringLiteral("From ") + browser.label, browser.name);
    cookies_path_entry = new QLineEdit(tab2);
    cookies_choose_btn = new QPushButton(QStringLiteral("Choose..."), tab2);
    if (!stored.cookies_file.isEmpty()) {
        cookies_source_entry->setCurrentIndex(1);
        cookies_path_entry->setText(stored.cookies_file);
    } else if (!stored.cookies_browser.isEmpty()) {
        cookies_source_entry->setCurrentIndex(
            cookies_source_entry->findData(stored.cookies_browser));
        cookies_path_entry->setText(stored.cookies_profile);
    }
    show_cookies_source();
    // Another source means another kind of path.
    QObject::connect(cookies_source_entry, &QComboBox::activated, cookies_path_entry, [this] {
        cookies_path_entry->clear();
        show_cookies_source();
    });
    QObject::connect(cookies_choose_btn, &QPushButton::clicked, cookies_choose_btn,
                     [this] { choose_cookies_path(); });
    auto *cookies_row = new QHBoxLayout;
    cookies_row->addWidget(cookies_source_entry);
    cookies_row->addWidget(cookies_path_entry, 1);
    cookies_row->addWidget(cookies_choose_btn);
    auto *clipboard_label = row_label(QStringLiteral("Clipboard"));
    watch_clipboard_box =
        check_box(QStringLiteral("Add an address copied anywhere to the address box"),
                  settings::watch_clipboard());
    auto *save_btn = new QPushButton(QStringLiteral("Save"), tab2);
    QObject::connect(save_btn, &QPushButton::clicked, save_btn, [this] { save(); });

    // What the program found of the programs it runs.
    auto *tools_label = row_label(QStringLiteral("Tools"));
    auto *tools = new QVBoxLayout;
    auto *engine_row = new QHBoxLayout;
    engine_status_ = new ToolStatusLabel(QStringLiteral("yt-dlp"), settings::engine(), tab2);
    update_tools_btn = new QPushButton(tools_button_label(), tab2);
    QObject::connect(update_tools_btn, &QPushButton::clicked, update_tools_btn,
                     [this] { update_tools(); });
    restore_engine_btn = new QPushButton(QStringLiteral("Restore previous yt-dlp"), tab2);
    QObject::connect(restore_engine_btn, &QPushButton::clicked, restore_engine_btn,
                     [this] { restore_engine(); });
    show_restore_button();
    engine_row->addWidget(engine_status_, 1);
    engine_row->addWidget(update_tools_btn, 0, Qt::AlignTop);
    engine_row->addWidget(restore_engine_btn, 0, Qt::AlignTop);
    tools->addLayout(engine_row);
    ffmpeg_status_ = new ToolStatusLabel(QStringLiteral("ffmpeg"), settings::ffmpeg(), tab2);
    ffprobe_status_ = new ToolStatusLabel(QStringLiteral("ffprobe"), settings::ffprobe(), tab2);
    tools->addWidget(ffmpeg_status_);
    tools->addWidget(ffprobe_status_);

    auto *version_label = row_label(QStringLiteral("Version"));
    auto *version = new QLabel(QStringLiteral("tessel " TESSEL_VERSION_TEXT), tab2);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QGridLayout(tab2);
    grid->setContentsMargins(10, 15, 10, 15);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->addWidget(proxy_label, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(proxy_entry, 0, 1);
    grid->addWidget(downloads_label, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(downloads_entry, 1, 1, Qt::AlignLeft);
    grid->addWidget(quality_label, 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(quality_entry, 2, 1, Qt::AlignLeft);
    grid->addWidget(playlist_label, 3, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(playlist_entry, 3, 1, Qt::AlignLeft);
    grid->addWidget(speed_label, 4, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(speed_limit_entry, 4, 1);
    grid->addWidget(subtitles_label, 5, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addLayout(subtitles_row, 5, 1);
    grid->addWidget(embed_label, 6, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addLayout(embed_row, 6, 1);
    grid->addWidget(file_names_label, 7, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addLayout(file_names_column, 7, 1);
    grid->addWidget(cookies_label, 8, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addLayout(cookies_row, 8, 1);
    grid->addWidget(clipboard_label, 9, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(watch_clipboard_box, 9, 1);
    grid->addWidget(save_btn, 10, 1, Qt::AlignLeft);
    grid->addWidget(tools_label, 11, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addLayout(tools, 11, 1);
    grid->addWidget(version_label, 12, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(version, 12, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 8);
    // The rows keep their height at the top of the page.
    grid->setRowStretch(13, 1);
}

void SettingsFrame::save()
{
    // A field that does not read as it should saves nothing: the user sees why and corrects it.
    const auto limit = parse_speed_limit(speed_limit_entry->text());
    const auto languages = parse_subtitle_languages(subtitles_entry->text());
    const auto output_template = parse_output_template(output_template_entry->text());
    const bool from_file = cookies_source_entry->currentIndex() == 1;
    const QString cookies_path = cookies_path_entry->text().trimmed();
    const QString browser = cookies_source_entry->currentData().toString();
    const Outcome<void> cookies =
        cookies_source_entry->currentIndex() == 0
            ? Outcome<void>()
            : check_cookie_source(from_file ? cookies_path : QString(), browser, cookies_path);
    for (const QString &refused :
         {limit.reason(), languages.reason(), output_template.reason(), cookies.reason()}) {
        if (!refused.isEmpty()) {
            show_message(proxy_entry->window(), MessageKind::error, refused);
            return;
        }
    }
    settings::set_output_template(output_template_entry->text());
    settings::set_watch_clipboard(watch_clipboard_box->isChecked());
    settings::set_cookies(from_file ? cookies_path : QString(), browser,
                          browser.isEmpty() ? QString() : cookies_path);
    settings::set_speed_limit(speed_limit_entry->text());
    settings::set_subtitles(subtitles_entry->text(), auto_subtitles_box->isChecked(),
                            embed_subtitles_box->isChecked());
    settings::set_embedded(embed_metadata_box->isChecked(), embed_thumbnail_box->isChecked(),
                           embed_chapters_box->isChecked());
    // An empty field clears the proxy, password included.
    settings::set_proxy(proxy_entry->text());
    settings::set_simultaneous_downloads(downloads_entry->value());
    settings::set_quality(quality_choices[quality_entry->currentIndex()].quality);
    settings::set_only_the_video(playlist_entry->currentIndex() == 1);
    if (const Outcome<void> saved = settings::save_conf(); !saved) {
        show_save_failure(proxy_entry->window(), settings::conf_file(), saved.reason());
        return;
    }
    if (saved)
        saved();
    show_message(proxy_entry->window(), MessageKind::info,
                 QStringLiteral("Save settings successfully!\n") + settings::conf_file());
}

void SettingsFrame::show_file_name_preview()
{
    const auto output_template = parse_output_template(output_template_entry->text());
    file_name_preview->setText(output_template ? QStringLiteral("Preview: ") +
                                                     preview_file_name(*output_template)
                                               : output_template.reason());
}

void SettingsFrame::show_cookies_source()
{
    const int source = cookies_source_entry->currentIndex();
    cookies_path_entry->setEnabled(source > 0);
    cookies_choose_btn->setEnabled(source > 0);
    cookies_path_entry->setPlaceholderText(
        source == 0   ? QString()
        : source == 1 ? QStringLiteral("a cookies.txt in the Netscape format")
                      : QStringLiteral("the browser's usual profile; or a profile folder"));
}

void SettingsFrame::choose_cookies_path()
{
    const bool file = cookies_source_entry->currentIndex() == 1;
    const QString current = cookies_path_entry->text().trimmed();
    const QString chosen =
        choose_path(cookies_path_entry->window(),
                    {file ? PathKind::file : PathKind::folder,
                     file ? QStringLiteral("Choose the cookies file")
                          : QStringLiteral("Choose the browser's profile folder"),
                     file && !current.isEmpty() ? QFileInfo(current).absolutePath() : current,
                     file ? QStringLiteral("Cookies files (*.txt);;All files (*)") : QString()});
    if (!chosen.isEmpty())
        cookies_path_entry->setText(chosen);
}

} // namespace tessel

namespace tessel {

void SettingsFrame::update_tools()
{
    update_tools_btn->setEnabled(false);
    fetch_tool(ToolUpdate::Tool::engine, [this](const QString &engine) {
        settings::set_engine(engine);
        engine_status_->look_again(engine);
        if (engine_replaced)
            engine_replaced();
        show_restore_button();
        const QString updated = QStringLiteral("yt-dlp is updated: ") + engine;
        if (!tools_button_fetches_ffmpeg())
            return finish_update(updated);
        fetch_tool(ToolUpdate::Tool::ffmpeg, [this, updated](const QString &ffmpeg) {
            // Found again as at start: the tools folder comes first.
            settings::find_ffmpeg(QCoreApplication::applicationFilePath());
            ffmpeg_status_->look_again(settings::ffmpeg());
            ffprobe_status_->look_again(settings::ffprobe());
            finish_update(updated + QStringLiteral("\nffmpeg is installed: ") + ffmpeg);
        });
    });
}

void SettingsFrame::fetch_tool(ToolUpdate::Tool tool,
                               const std::function<void(const QString &)> &installed)
{
    const QString name =
        tool == ToolUpdate::Tool::engine ? QStringLiteral("yt-dlp") : QStringLiteral("ffmpeg");
    QWidget *window = update_tools_btn->window();
    auto *update = new ToolUpdate(tool,
                                  tool == ToolUpdate::Tool::engine ? settings::engine_release()
                                                                   : settings::ffmpeg_release(),
                                  tools_folder(), update_tools_btn);
    auto *dialog = new QProgressDialog(QStringLiteral("Fetching the latest %1...").arg(name),
                                       QStringLiteral("Cancel"), 0, 0, window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoReset(false);
    QObject::connect(update, &ToolUpdate::progress, dialog,
                     [dialog](qint64 received, qint64 total) {
                         if (total <= 0)
                             return;
                         dialog->setMaximum(int(total / 1024));
                         dialog->setValue(int(received / 1024));
                     });
    QObject::connect(dialog, &QProgressDialog::canceled, update, &ToolUpdate::cancel);
    const auto end = [update, dialog] {
        // Hidden, and its own timer that shows it stopped, before any box: deleted later
        // only, it would come up above the box, modal, while the box waits.
        dialog->reset();
        dialog->deleteLater();
        update->deleteLater();
    };
    QObject::connect(update, &ToolUpdate::installed, update_tools_btn,
                     [end, installed](const QString &path) {
                         end();
                         installed(path);
                     });
    QObject::connect(
        update, &ToolUpdate::failed, update_tools_btn, [this, window, end, name](QString reason) {
            end();
            update_tools_btn->setEnabled(true);
            // The system's own reasons end in a full stop already.
            if (reason.endsWith(u'.'))
                reason.chop(1);
            show_message(
                window, MessageKind::error,
                QStringLiteral("%1 was not updated: %2.\n%1 stays as it was.").arg(name, reason));
        });
    QObject::connect(update, &ToolUpdate::cancelled, update_tools_btn, [this, end] {
        end();
        update_tools_btn->setEnabled(true);
    });
    update->start();
}

void SettingsFrame::restore_engine()
{
    QWidget *window = restore_engine_btn->window();
    const Outcome<void> restored = restore_previous_engine(tools_folder());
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
    restore_engine_btn->setVisible(QFileInfo::exists(previous_name(engine_in(tools_folder()))));
}

void SettingsFrame::finish_update(const QString &text)
{
    update_tools_btn->setEnabled(true);
    show_message(update_tools_btn->window(), MessageKind::info, text);
}

} // namespace tessel
