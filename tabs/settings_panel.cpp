/*
 * Builds the Setting tab and carries values between its fields and the settings. The constructor
 * fills and lays out the fields; `save` checks them, changes the settings in memory, checks those
 * as a whole and then writes the file, undoing the change when that check refuses. The file-name
 * preview shows the program's own reading at each edit and, after a pause, the engine's, which
 * `engine_named_` keeps with its template. The preview and `save` share `checked_output_template`,
 * so they agree. The connected lambdas hold `this` but end with their widgets, so this object must
 * live as long as those can signal.
 */
#include "settings_panel.h"

#include "build_version.h"
#include "dialogs.h"
#include "engine_file_name.h"
#include "paths.h"
#include "programs.h"
#include "settings.h"
#include "tool_status_label.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tessel {

// Makes the fields first and lays them out afterwards, so their order here is not their order on
// screen. Starting values are set before the signals are connected; where a handler's effect is
// needed at the start, it is called by hand.
SettingsFrame::SettingsFrame(QTabWidget *nb) : nb_(nb)
{
    // A tool the last update replaced while it ran is free to go now.
    remove_replaced_programs(tools_folder());
    page_ = new QWidget(nb);
    QWidget *tab2 = page_;
    nb->addTab(tab2, QStringLiteral("Setting"));
    // The fields scroll: on a small screen with large text they are taller than the window.
    auto *fields = new QWidget;
    scroll_ = new QScrollArea(tab2);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Its fields take the focus, and it brings each into sight as it does.
    scroll_->setFocusPolicy(Qt::NoFocus);
    const auto check_box = [fields](const QString &text, bool checked) {
        auto *box = new QCheckBox(text, fields);
        box->setChecked(checked);
        return box;
    };
    proxy_entry = new QLineEdit(fields);
    downloads_entry = new QSpinBox(fields);
    // The range comes before the value: a new spin box stops at 99, so a stored 100 would be cut
    // to 99 if it were set first.
    downloads_entry->setRange(1, settings::max_simultaneous_downloads);
    downloads_entry->setValue(settings::simultaneous_downloads());
    quality_entry = new QComboBox(fields);
    // The items follow `quality_choices` in order, since `save` turns the chosen index straight
    // back into an element of that array.
    for (const QualityChoice &choice : quality_choices)
        quality_entry->addItem(choice.label.toString());
    quality_entry->setCurrentText(quality_choice(settings::quality()).label.toString());
    retries_entry = new QSpinBox(fields);
    retries_entry->setRange(0, settings::max_retries);
    retries_entry->setValue(settings::retries());
    retries_entry->setSpecialValueText(QStringLiteral("None"));
    retries_entry->setToolTip(
        QStringLiteral("How many times a download that failed for a passing reason (the site "
                       "refused for now or failed on its side, a connection timed out or was "
                       "reset) starts again: after 5 s, then twice as long each time"));
    // One copy, as downloads read the settings, serves the boxes and the cookies below. The speed
    // limit, subtitles, SponsorBlock and template fields take their text as stored instead, so
    // what the user wrote comes back in the same spelling.
    const DownloadSettings stored = settings::download_settings();
    playlist_entry = new QComboBox(fields);
    playlist_entry->addItems({QStringLiteral("Whole playlist"), QStringLiteral("Only the video")});
    playlist_entry->setCurrentIndex(stored.only_the_video ? 1 : 0);
    playlist_entry->setToolTip(QStringLiteral(
        "What to download of an address that names both a video and the playlist it is in"));
    download_archive_box = check_box(QStringLiteral("Skip the videos downloaded before"),
                                     !stored.archive_file.isEmpty());
    download_archive_box->setToolTip(
        QStringLiteral("tessel keeps a record of the videos it downloads in %1; a playlist or a "
                       "channel pressed again fetches only its new videos")
            .arg(QDir::toNativeSeparators(settings::download_archive_file())));
    live_from_start_box = check_box(QStringLiteral("From their start"), stored.live_from_start);
    live_from_start_box->setToolTip(
        QStringLiteral("Where the site keeps a live stream's start; elsewhere, and when off, a "
                       "live stream is downloaded from now. Stop ends it with what came"));
    wait_for_stream_box =
        check_box(QStringLiteral("Wait for one to begin"), stored.wait_for_stream);
    wait_for_stream_box->setToolTip(
        QStringLiteral("A stream announced for later is looked at again until it begins: at "
                       "the time the site gives, else every %1 s")
            .arg(stream_look_seconds));
    auto *live_row = new QHBoxLayout;
    live_row->addWidget(live_from_start_box);
    live_row->addWidget(wait_for_stream_box);
    live_row->addStretch(1);
    speed_limit_entry = new QLineEdit(settings::speed_limit_text(), fields);
    speed_limit_entry->setPlaceholderText(QStringLiteral("none; a download's bytes a second, "
                                                         "such as 500K or 2M"));
    speed_limit_entry->setAccessibleDescription(speed_limit_entry->placeholderText());
    subtitles_entry = new QLineEdit(settings::subtitles_text(), fields);
    subtitles_entry->setPlaceholderText(QStringLiteral("none; languages such as en,fr, or all"));
    subtitles_entry->setAccessibleDescription(subtitles_entry->placeholderText());
    auto_subtitles_box = check_box(QStringLiteral("Automatic captions too"), stored.auto_subtitles);
    embed_subtitles_box =
        check_box(QStringLiteral("Embedded in the video"), stored.embed_subtitles);
    auto *subtitles_row = new QHBoxLayout;
    subtitles_row->addWidget(subtitles_entry, 1);
    subtitles_row->addWidget(auto_subtitles_box);
    subtitles_row->addWidget(embed_subtitles_box);
    embed_metadata_box = check_box(QStringLiteral("Metadata"), stored.embed_metadata);
    embed_thumbnail_box = check_box(QStringLiteral("Thumbnail"), stored.embed_thumbnail);
    embed_chapters_box = check_box(QStringLiteral("Chapters"), stored.embed_chapters);
    auto *embed_row = new QHBoxLayout;
    for (QCheckBox *box : {embed_metadata_box, embed_thumbnail_box, embed_chapters_box})
        embed_row->addWidget(box);
    embed_row->addStretch(1);
    sponsor_action_entry = new QComboBox(fields);
    sponsor_action_entry->addItems(
        {QStringLiteral("Keep"), QStringLiteral("Mark as chapters"), QStringLiteral("Remove")});
    // The item order has to match the values of SponsorAction, as the index is cast from it here
    // and back to it in `save`. Inserting or moving an item without the enum would store another
    // action than the one shown.
    sponsor_action_entry->setCurrentIndex(int(stored.sponsor_segments.action));
    sponsor_action_entry->setToolTip(
        QStringLiteral("What becomes of the parts of a video that SponsorBlock's users marked: "
                       "a sponsor's message, an intro, a reminder to subscribe..."));
    sponsor_categories_entry = new QLineEdit(settings::sponsor_categories_text(), fields);
    sponsor_categories_entry->setPlaceholderText(
        QStringLiteral("the usual categories; or such as sponsor,intro,outro,selfpromo"));
    // The row's name belongs to the action box beside it, so this field needs a name of its own;
    // the same goes for the cookies path below.
    sponsor_categories_entry->setAccessibleName(QStringLiteral("SponsorBlock categories"));
    sponsor_categories_entry->setAccessibleDescription(sponsor_categories_entry->placeholderText());
    // Index 0 keeps the segments, so the categories have no use then. Disabling the field leaves
    // its text, which `save` still stores, so the categories are there again when the action is.
    const auto show_sponsor_action = [this] {
        sponsor_categories_entry->setEnabled(sponsor_action_entry->currentIndex() > 0);
    };
    show_sponsor_action();
    QObject::connect(sponsor_action_entry, &QComboBox::currentIndexChanged,
                     sponsor_categories_entry, show_sponsor_action);
    auto *sponsor_row = new QHBoxLayout;
    sponsor_row->addWidget(sponsor_action_entry);
    sponsor_row->addWidget(sponsor_categories_entry, 1);
    sponsor_server_entry = new QLineEdit(settings::sponsor_server_text(), fields);
    sponsor_server_entry->setPlaceholderText(QStringLiteral("https://sponsor.ajay.app"));
    sponsor_server_entry->setAccessibleDescription(
        QStringLiteral("The address of SponsorBlock's server; empty for https://sponsor.ajay.app"));
    output_template_entry = new QLineEdit(settings::output_template_text(), fields);
    output_template_entry->setPlaceholderText(QLatin1StringView(default_output_template));
    file_name_preview = new QLabel(fields);
    // A template may hold characters such as < and &, which the label could otherwise take for
    // rich text.
    file_name_preview->setTextFormat(Qt::PlainText);
    file_name_preview->setWordWrap(true);
    // Can run before `engine_file_name_` exists, because it only reads the field and
    // `engine_named_`. The engine is first asked after an edit; until then the program's own
    // reading stands.
    show_file_name_preview();
    // Once typing pauses, the engine names the sample as it would name a video.
    engine_file_name_ = new EngineFileName(file_name_preview);
    // Each edit restarts the 300 ms, so letters typed 100 ms apart lead to one engine run, 300 ms
    // after the last of them, not one for each letter.
    auto *typing_paused = new QTimer(file_name_preview);
    typing_paused->setSingleShot(true);
    typing_paused->setInterval(300);
    QObject::connect(typing_paused, &QTimer::timeout, engine_file_name_, [this] {
        // A template that does not parse is not sent to the engine. The parsed form is what is
        // sent and what comes back with the answer, so later comparisons must use the parsed form
        // too, not the raw text of the field.
        if (const Outcome<QString> output_template =
                parse_output_template(output_template_entry->text()))
            engine_file_name_->ask(settings::engine(), *output_template);
    });
    QObject::connect(output_template_entry, &QLineEdit::textChanged, file_name_preview,
                     [this, typing_paused] {
                         show_file_name_preview();
                         typing_paused->start();
                     });
    QObject::connect(engine_file_name_, &EngineFileName::answered, file_name_preview,
                     [this](const QString &output_template, const QString &name) {
                         engine_named_ = {output_template, name};
                         show_file_name_preview();
                     });
    auto *file_names_column = new QVBoxLayout;
    file_names_column->addWidget(output_template_entry);
    file_names_column->addWidget(file_name_preview);
    cookies_source_entry = new QComboBox(fields);
    // The index says what the path means: 0 no cookies, 1 a file, 2 and above a browser. Only the
    // browsers carry item data, so `currentData` gives empty text for the first two, which `save`
    // relies on. An item added before the browsers would shift the numbers that the methods below
    // test.
    cookies_source_entry->addItem(QStringLiteral("None"));
    cookies_source_entry->addItem(QStringLiteral("From a file"));
    for (const CookieBrowser &browser : cookie_browsers)
        cookies_source_entry->addItem(QStringLiteral("From ") + browser.label, browser.name);
    cookies_path_entry = new QLineEdit(fields);
    cookies_path_entry->setAccessibleName(QStringLiteral("Cookies path"));
    cookies_choose_btn = new QPushButton(QStringLiteral("Choose..."), fields);
    cookies_choose_btn->setAccessibleDescription(
        QStringLiteral("Choose the cookies file or the browser's profile folder"));
    // A stored file wins over a stored browser. The browser is found again by the name in its item
    // data, not by its label, and the path field then holds the profile folder.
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
    watch_clipboard_box =
        check_box(QStringLiteral("Add an address copied anywhere to the address box"),
                  settings::watch_clipboard());

    // What the program found of the programs it runs.
    auto *tools = new QVBoxLayout;
    auto *engine_row = new QHBoxLayout;
    engine_status_ = new ToolStatusLabel(QStringLiteral("yt-dlp"), settings::engine(), fields);
    update_tools_btn = new QPushButton(tools_button_label(), fields);
    QObject::connect(update_tools_btn, &QPushButton::clicked, update_tools_btn,
                     [this] { update_tools(); });
    restore_engine_btn = new QPushButton(QStringLiteral("Restore previous yt-dlp"), fields);
    QObject::connect(restore_engine_btn, &QPushButton::clicked, restore_engine_btn,
                     [this] { restore_engine(); });
    show_restore_button();
    engine_row->addWidget(engine_status_, 1);
    engine_row->addWidget(update_tools_btn, 0, Qt::AlignTop);
    engine_row->addWidget(restore_engine_btn, 0, Qt::AlignTop);
    tools->addLayout(engine_row);
    ffmpeg_status_ = new ToolStatusLabel(QStringLiteral("ffmpeg"), settings::ffmpeg(), fields);
    ffprobe_status_ = new ToolStatusLabel(QStringLiteral("ffprobe"), settings::ffprobe(), fields);
    deno_status_ = new ToolStatusLabel(QStringLiteral("deno"), settings::deno(), fields);
    tools->addWidget(ffmpeg_status_);
    tools->addWidget(ffprobe_status_);
    tools->addWidget(deno_status_);

    // The fields in groups of a grid each, a row's name right-aligned before its field; the
    // names take one width, so the fields of every group start in one column.
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QList<QLabel *> row_labels;
    QGridLayout *grid = nullptr;
    // Starts a titled box and points `grid` at its layout; the rows added afterwards go there
    // until the next call. `grid` is null before the first call, so a group has to come before its
    // rows.
    const auto group = [&](const QString &title) {
        auto *box = new QGroupBox(title, fields);
        column->addWidget(box);
        grid = new QGridLayout(box);
        // Tight enough that every group fits an 800x600 window at the usual text size.
        grid->setContentsMargins(8, 4, 8, 6);
        // No spacing between the columns: the gap is the 8 pixel right margin of each name, which
        // thereby counts in the width the names share.
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(4);
        grid->setColumnStretch(1, 1);
    };
    // `field` is the row's widget, or the first of the row's `row`; the name stands beside
    // the row's first line.
    const auto add_row = [&](const QString &name, QWidget *field, QLayout *row = nullptr,
                             Qt::Alignment alignment = {}) {
        auto *label = new QLabel(name, fields);
        label->setContentsMargins(0, 0, 8, 0);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(field);
        // Beside a taller row, the name stays level with its first field.
        if (alignment & Qt::AlignTop)
            label->setMinimumHeight(field->sizeHint().height());
        row_labels << label;
        // A new QGridLayout already counts one row, so the first name goes into row 1 and row 0
        // stays empty, taking no height.
        const int at = grid->rowCount();
        grid->addWidget(label, at, 0, alignment & Qt::AlignTop ? Qt::AlignTop : Qt::AlignVCenter);
        // `alignment` serves two ends: its vertical part placed the name above, its horizontal
        // part places the field. With AlignLeft a spin box or a list keeps its own width; without
        // it the field fills the column. A row given as a layout ignores the horizontal part.
        if (row)
            grid->addLayout(row, at, 1);
        else
            grid->addWidget(field, at, 1, alignment & Qt::AlignHorizontal_Mask);
    };
    group(QStringLiteral("Network"));
    add_row(QStringLiteral("Proxy"), proxy_entry);
    add_row(QStringLiteral("SponsorBlock server"), sponsor_server_entry);
    group(QStringLiteral("Downloads"));
    add_row(QStringLiteral("Simultaneous downloads"), downloads_entry, nullptr, Qt::AlignLeft);
    add_row(QStringLiteral("Quality"), quality_entry, nullptr, Qt::AlignLeft);
    add_row(QStringLiteral("Playlists"), playlist_entry, nullptr, Qt::AlignLeft);
    add_row(QStringLiteral("Archive"), download_archive_box);
    add_row(QStringLiteral("Tries again"), retries_entry, nullptr, Qt::AlignLeft);
    add_row(QStringLiteral("Live streams"), live_from_start_box, live_row);
    add_row(QStringLiteral("Speed limit"), speed_limit_entry);
    add_row(QStringLiteral("Clipboard"), watch_clipboard_box);
    group(QStringLiteral("Subtitles and embedding"));
    add_row(QStringLiteral("Subtitles"), subtitles_entry, subtitles_row);
    add_row(QStringLiteral("Into the video"), embed_metadata_box, embed_row);
    add_row(QStringLiteral("SponsorBlock"), sponsor_action_entry, sponsor_row);
    group(QStringLiteral("File names and cookies"));
    add_row(QStringLiteral("File names"), output_template_entry, file_names_column, Qt::AlignTop);
    add_row(QStringLiteral("Cookies"), cookies_source_entry, cookies_row);
    group(QStringLiteral("yt-dlp and its tools"));
    add_row(QStringLiteral("Tools"), engine_status_, tools, Qt::AlignTop);
    column->addStretch(1);
    // The size hints include the 8 pixel margin. Names 60, 90 and 75 pixels wide all become at
    // least 90, so the fields line up although each group has a grid of its own.
    int name_width = 0;
    for (const QLabel *label : std::as_const(row_labels))
        name_width = std::max(name_width, label->sizeHint().width());
    for (QLabel *label : std::as_const(row_labels))
        label->setMinimumWidth(name_width);
    // The area takes ownership of `fields`, which had no parent until here. The layout is already
    // set, which the area needs to size and show it.
    scroll_->setWidget(fields);

    // Save and the version stay in sight below the fields.
    auto *save_btn = new QPushButton(QStringLiteral("Save"), tab2);
    QObject::connect(save_btn, &QPushButton::clicked, save_btn, [this] { save(); });
    auto *version_label = new QLabel(QStringLiteral("Version"), tab2);
    version_label->setContentsMargins(0, 0, 8, 0);
    auto *version = new QLabel(QStringLiteral("tessel " TESSEL_VERSION_TEXT), tab2);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version_label->setBuddy(version);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(save_btn);
    bottom->addStretch(1);
    bottom->addWidget(version_label);
    bottom->addWidget(version);
    // Without this list Tab would follow the order in which the fields were made, where the
    // SponsorBlock server comes after the categories though it stands second on the page. The list
    // repeats the order of the rows above, so a field added or moved there needs its place here as
    // well.
    set_focus_order({proxy_entry,
                     sponsor_server_entry,
                     downloads_entry,
                     quality_entry,
                     playlist_entry,
                     download_archive_box,
                     retries_entry,
                     live_from_start_box,
                     wait_for_stream_box,
                     speed_limit_entry,
                     watch_clipboard_box,
                     subtitles_entry,
                     auto_subtitles_box,
                     embed_subtitles_box,
                     embed_metadata_box,
                     embed_thumbnail_box,
                     embed_chapters_box,
                     sponsor_action_entry,
                     sponsor_categories_entry,
                     output_template_entry,
                     cookies_source_entry,
                     cookies_path_entry,
                     cookies_choose_btn,
                     update_tools_btn,
                     restore_engine_btn,
                     save_btn});
    auto *page = new QVBoxLayout(tab2);
    page->setContentsMargins(10, 8, 10, 8);
    page->addWidget(scroll_, 1);
    page->addLayout(bottom);
}

// Brings the tab to the front, then scrolls to the update button: it stands in the last group and
// may lie below the visible part.
void SettingsFrame::show_tools()
{
    nb_->setCurrentWidget(page_);
    scroll_->ensureWidgetVisible(update_tools_btn);
}

// Goes through three stages: checks that leave the settings alone, then the change in memory with
// a check of the whole, then the file. A failure shows its message and returns, and the fields
// keep what was typed, ready for another press.
void SettingsFrame::save()
{
    // A field that does not read as it should saves nothing: the user sees why and corrects it.
    const bool from_file = cookies_source_entry->currentIndex() == 1;
    const QString cookies_path = cookies_path_entry->text().trimmed();
    const QString browser = cookies_source_entry->currentData().toString();
    // A file chosen with no path leaves no key to check below, where the rest of the cookies'
    // source is checked as stored.
    const Outcome<void> cookies = from_file && cookies_path.isEmpty()
                                      ? check_cookie_source(QString(), QString(), QString())
                                      : Outcome<void>();
    // A passed check must give an empty reason here, as the text alone decides. With both at
    // fault, the template's reason is shown and the cookies' waits for the next press.
    for (const QString &refused : {checked_output_template().reason(), cookies.reason()}) {
        if (!refused.isEmpty()) {
            show_message(proxy_entry->window(), MessageKind::error, refused);
            return;
        }
    }
    // Taken before the first setter runs, since it is what a refusal puts back; a change made
    // above this line would survive the refusal.
    const Conf before = settings::conf();
    settings::set_output_template(output_template_entry->text());
    settings::set_watch_clipboard(watch_clipboard_box->isChecked());
    // The one path field serves two settings. From a file, the path goes in as the file and the
    // other two are empty; from a browser, it goes in as the profile beside the browser's name;
    // with None, all three are empty, whatever the field holds.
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
    settings::set_retries(retries_entry->value());
    settings::set_quality(quality_choices[quality_entry->currentIndex()].quality);
    settings::set_only_the_video(playlist_entry->currentIndex() == 1);
    settings::set_download_archive(download_archive_box->isChecked());
    settings::set_live_streams(live_from_start_box->isChecked(), wait_for_stream_box->isChecked());
    settings::set_sponsor_segments(SponsorAction(sponsor_action_entry->currentIndex()),
                                   sponsor_categories_entry->text(), sponsor_server_entry->text());
    // What every download reads of the settings, checked as it is stored.
    if (const Outcome<void> refused = settings::check_download_settings(); !refused) {
        // Put back before the message, so that anything reading the settings while it is shown
        // finds the old values.
        settings::replace_conf(before);
        show_message(proxy_entry->window(), MessageKind::error, refused.reason());
        return;
    }
    if (const Outcome<void> saved = settings::save_conf(); !saved) {
        show_save_failure(proxy_entry->window(), settings::conf_file(), saved.reason());
        return;
    }
    // This is the class's own `saved`, which may be unset; the outcome of the same name ended with
    // the test above. It is reached only once the file is written.
    if (saved)
        saved();
    show_message(proxy_entry->window(), MessageKind::info,
                 QStringLiteral("Save settings successfully!\n") + settings::conf_file());
}

// Gives the parsed template, or the reason it cannot be used: first the parser's, then what
// `sample_name_refusal` finds in the engine's name for the sample. Without an answer from the
// engine for this template the parser's word is enough, so Save does not wait for the engine.
Outcome<QString> SettingsFrame::checked_output_template() const
{
    Outcome<QString> parsed = parse_output_template(output_template_entry->text());
    // What the engine made of the sample, once it has said, counts as much.
    if (parsed && engine_named_ && engine_named_->first == *parsed) {
        // Reached only for an answer to this very template. After an answer for A and an edit to
        // B, A != B leaves B to the parser alone; back at A, the kept answer counts again unless
        // another has replaced it.
        if (const std::optional<QString> refusal = sample_name_refusal(engine_named_->second))
            return Failure{*refusal};
    }
    return parsed;
}

// Shows one of three texts: the reason the template is refused, the engine's name for the sample,
// or the program's own preview. Runs at each edit and again when an answer arrives.
void SettingsFrame::show_file_name_preview()
{
    const Outcome<QString> output_template = checked_output_template();
    if (!output_template) {
        file_name_preview->setText(output_template.reason());
        return;
    }
    // tessel's own reading of the template until the engine has said.
    const bool named = engine_named_ && engine_named_->first == *output_template;
    file_name_preview->setText(
        QStringLiteral("Preview: ") +
        (named ? engine_named_->second : preview_file_name(*output_template)));
}

// Fits the path field and its button to the chosen source; with None both are off. It leaves the
// path itself alone, so the constructor can call it after filling the field, and the handler for a
// new choice clears the path on its own.
void SettingsFrame::show_cookies_source()
{
    const int source = cookies_source_entry->currentIndex();
    cookies_path_entry->setEnabled(source > 0);
    cookies_choose_btn->setEnabled(source > 0);
    cookies_path_entry->setPlaceholderText(
        source == 0   ? QString()
        : source == 1 ? QStringLiteral("a cookies.txt in the Netscape format")
                      : QStringLiteral("the browser's usual profile; or a profile folder"));
    // What the greyed hint says, a screen reader says too.
    cookies_path_entry->setAccessibleDescription(cookies_path_entry->placeholderText());
}

void SettingsFrame::choose_cookies_path()
{
    const bool file = cookies_source_entry->currentIndex() == 1;
    const QString current = cookies_path_entry->text().trimmed();
    // The picker starts from the current path: for a file the folder around it, so
    // /home/me/cookies.txt gives /home/me, for a browser's profile the folder itself. An empty
    // path is passed on empty. The button is off for None, so whatever is not a file here is a
    // profile folder.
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
