/*
 * Lays out the converter's form and runs ffmpeg from it on a worker thread. A click on "Convert"
 * turns the fields into an argument list, then starts a thread that calls run_cmd, follows the
 * printed lines with ConversionProgress and passes changes of the bar back through the gui object.
 * Each run has a Running record shared by the window and its worker. Through it, closing the
 * window ends an unfinished ffmpeg, waits for the worker's mark and removes the partial output.
 */
#include "converter_panel.h"

#include "child_process.h"
#include "choice_box.h"
#include "console.h"
#include "constants.h"
#include "conversion_command.h"
#include "conversion_progress.h"
#include "dialogs.h"
#include "output_view.h"
#include "paths.h"
#include "quoted.h"
#include "settings.h"
#include "widgets.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>

namespace tessel {
namespace {

QLabel *padded_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setContentsMargins(0, 5, 0, 5);
    return label;
}

bool has_key(const constants::FormatTable &table, const QString &format)
{
    return std::any_of(table.begin(), table.end(),
                       [&format](const auto &entry) { return entry.first == format; });
}

} // namespace

// A conversion's ffmpeg, as the window sees it while it closes.
struct FrameConverter::Running
{
    // Ends the conversion's ffmpeg, now or as soon as it runs.
    void end(bool force)
    {
        // The lock covers both fields because the window may ask for the end before the worker has
        // published its child. Then only `stopping` is left behind, and on_started acts on it.
        const std::lock_guard lock(mutex);
        stopping = true;
        if (child)
            child->end(force);
    }

    std::mutex mutex;
    // Borrowed: set by the worker through on_started and never deleted here. Read and write it
    // under `mutex`.
    const ChildProcess *child = nullptr;
    bool stopping = false;
    // Read by the window without the lock, hence atomic.
    std::atomic<bool> ended = false;
    // Filled in before the worker starts and not changed afterwards, so it needs no lock.
    QString output;
};

FrameConverter::FrameConverter(QWidget *root) : gui_(root)
{
    auto *frame = new QGroupBox(QStringLiteral("Media Converter"), root);
    auto *file_label = new QLabel(QStringLiteral("File"), frame);
    file_entry = new QLineEdit(frame);
    auto *file_button = new QPushButton(QStringLiteral("Select"), frame);
    auto *path_label = new QLabel(QStringLiteral("SaveTo"), frame);
    path_entry = new QLineEdit(frame);
    auto *path_button = new QPushButton(QStringLiteral("Select"), frame);
    auto *format_label = padded_label(QStringLiteral("To Format"), frame);
    QStringList formats;
    // Audio formats come first, then the video ones, each in its table's order.
    for (const auto *table : {&constants::audios(), &constants::videos()})
        for (const auto &entry : *table)
            formats << entry.first;
    auto *format_box = new ChoiceBox(frame, formats);
    format_menu = format_box;
    srlabel = padded_label(QStringLiteral("Sample Rate"), frame);
    srmenu = new ChoiceBox(frame, constants::samplerates());
    fpslabel = padded_label(QStringLiteral("Frame Rate"), frame);
    fpsmenu = new ChoiceBox(frame, constants::fpss());
    btn_convert = new QPushButton(QStringLiteral("Convert"), frame);
    make_go_button(btn_convert);
    output = text_box(frame, 5);
    progress = new QProgressBar(frame);
    // The range matches ConversionProgress::permille: 42.5% is the value 425.
    progress->setRange(0, 1000);
    progress->setValue(0);
    progress->setFormat(QString());

    // Named as the eye reads them: the group's title names none of them.
    file_label->setBuddy(file_entry);
    path_label->setBuddy(path_entry);
    format_label->setBuddy(format_menu);
    srlabel->setBuddy(srmenu);
    fpslabel->setBuddy(fpsmenu);
    file_button->setAccessibleName(QStringLiteral("Select File"));
    file_button->setAccessibleDescription(QStringLiteral("Choose the file to convert"));
    path_button->setAccessibleName(QStringLiteral("Select SaveTo"));
    path_button->setAccessibleDescription(
        QStringLiteral("Choose the folder to save into; empty, beside the file"));
    output->setAccessibleName(QStringLiteral("Output"));
    progress->setAccessibleName(QStringLiteral("Conversion progress"));

    QObject::connect(file_button, &QPushButton::clicked, frame, [this] { select_file(); });
    QObject::connect(path_button, &QPushButton::clicked, frame, [this] { select_folder(); });
    QObject::connect(format_box, &ChoiceBox::chosen, frame, [this] { format_selected(); });
    QObject::connect(btn_convert, &QPushButton::clicked, frame, [this] { convert_click(); });

    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->addWidget(file_label, 0, 0, Qt::AlignRight);
    grid->addWidget(file_entry, 0, 1);
    grid->addWidget(file_button, 0, 2, Qt::AlignRight);
    grid->addWidget(path_label, 1, 0, Qt::AlignRight);
    grid->addWidget(path_entry, 1, 1);
    grid->addWidget(path_button, 1, 2, Qt::AlignRight);
    grid->addWidget(format_label, 2, 0, Qt::AlignRight);
    grid->addWidget(format_menu, 2, 1, Qt::AlignLeft);
    grid->addWidget(srlabel, 3, 0, Qt::AlignRight);
    grid->addWidget(srmenu, 3, 1, Qt::AlignLeft);
    // The same cells as the sample rate's pair: format_selected must keep one of the two pairs
    // hidden, or they would be drawn over each other.
    grid->addWidget(fpslabel, 3, 0, Qt::AlignRight);
    grid->addWidget(fpsmenu, 3, 1, Qt::AlignLeft);
    grid->addWidget(btn_convert, 4, 1, Qt::AlignLeft);
    grid->addWidget(output, 5, 1);
    grid->addWidget(progress, 6, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 8);
    for (QWidget *hidden : {static_cast<QWidget *>(srlabel), static_cast<QWidget *>(srmenu),
                            static_cast<QWidget *>(fpslabel), static_cast<QWidget *>(fpsmenu)})
        hidden->hide();

    auto *page = new QVBoxLayout(root);
    page->setContentsMargins(10, 10, 10, 10);
    page->addWidget(frame, 0, Qt::AlignTop);
    page->addStretch(1);

    console_ = std::make_unique<ConsoleRedirection>(output);
}

FrameConverter::~FrameConverter()
{
    // Before gui_ is closed, since the worker has its own copy of it and may still pass changes
    // through it while ffmpeg ends.
    stop_conversion();
    gui_.close();
}

void FrameConverter::stop_conversion()
{
    // running_ stays set after a run, so `ended` tells whether one is still going. Returning here
    // also keeps the output of a conversion that had already ended from being removed below.
    if (!running_ || running_->ended)
        return;
    running_->end(false);
    // The gentle end above comes first; the forced one is handed over as the fallback. The wait is
    // for `ended`, which the worker sets once run_cmd has returned, and not for `child`, which may
    // be null before ffmpeg runs.
    wait_while_closing([this] { return bool(running_->ended); }, [this] { running_->end(true); });
    // The output area goes with the window: the line is for the terminal.
    console_.reset();
    // remove() is false when ffmpeg had not yet created the file, and then nothing is printed.
    if (QFile::remove(running_->output))
        print_line(QStringLiteral("removed the incomplete output ") + quoted(running_->output));
}

void FrameConverter::select_file()
{
    file_entry->setText(choose_path(file_entry->window(),
                                    {PathKind::file, QStringLiteral("Choose a file to convert"),
                                     folder_part(file_entry->text()), constants::input_filter()}));
}

void FrameConverter::select_folder()
{
    // With no folder chosen yet, the chooser starts from the input file's folder.
    const QString start =
        path_entry->text().isEmpty() ? folder_part(file_entry->text()) : path_entry->text();
    path_entry->setText(choose_path(
        path_entry->window(),
        {PathKind::folder, QStringLiteral("Choose the folder for the converted file"), start, {}}));
}

void FrameConverter::format_selected()
{
    const QString format = format_menu->currentText();
    print_line(QStringLiteral("format = '%1'").arg(format));
    // Audio wins for a format in both tables, as in conversion_command, so the rate shown is the
    // one used. A format of neither table leaves the rows as they are.
    const bool audio = has_key(constants::audios(), format);
    if (!audio && !has_key(constants::videos(), format))
        return;
    srlabel->setVisible(audio);
    srmenu->setVisible(audio);
    fpslabel->setVisible(!audio);
    fpsmenu->setVisible(!audio);
}

void FrameConverter::convert_click()
{
    const QString input = file_entry->text();
    if (input.isEmpty()) {
        show_message(file_entry->window(), MessageKind::error,
                     QStringLiteral("Please select file to convert."));
        return;
    }
    // Both rates are passed, the hidden one too: conversion_command takes only the one that suits
    // the format.
    const auto cmd = conversion_command({settings::ffmpeg(), input, path_entry->text(),
                                         format_menu->currentText(), srmenu->currentText(),
                                         fpsmenu->currentText()});
    // A refusal comes before anything is reset, so the last run's output and progress stay on
    // view.
    if (!cmd) {
        print_line(cmd.reason(), Stream::err);
        return;
    }
    console_->clear();
    // Disabled at once, so a second click cannot start a run on the same output file.
    btn_convert->setEnabled(false);
    progress->setValue(0);
    progress->setFormat(QString());
    const QStringList &args = *cmd;
    // A fresh record for each run, with `stopping` and `ended` false again. The worker holds a
    // share of its own, so the record outlives this object if need be.
    running_ = std::make_shared<Running>();
    // The output file comes last but for "-y".
    running_->output = args.value(args.size() - 2);
    // The worker captures copies and not `this`, so it does not depend on the converter's members.
    // The bar is held by a QPointer, which turns null when the widget is deleted.
    QThread *thread =
        QThread::create([gui = gui_, button = btn_convert, bar = QPointer<QProgressBar>(progress),
                         cmd = args, running = running_] {
            ConversionProgress conversion;
            QString shown;
            const auto on_line = [&](const QString &line) {
                conversion.feed(line);
                // The bar changes at most once a percent or second, not once a line.
                const QString text = conversion.text();
                if (text == shown)
                    return;
                shown = text;
                const int permille = conversion.permille().value_or(0);
                // `bar` and `text` are captured by reference, which relies on run() being done
                // with the function when it returns. Widgets may be changed only on the window's
                // thread, hence the detour.
                gui.run([&bar, &text, permille] {
                    bar->setValue(permille);
                    bar->setFormat(text);
                });
            };
            // A failed run says so where its progress showed; a finished one reads 100%, though
            // ffmpeg's last time is its last frame's start, short of the whole.
            const auto on_end = [bar](const Outcome<void> &ran) {
                // The bar may be gone by the time the run ends. It is changed directly here,
                // without gui.run, so this relies on being called on the window's thread.
                if (!bar)
                    return;
                if (!ran) {
                    bar->setFormat(QStringLiteral("Failed (%1)").arg(ran.reason()));
                    return;
                }
                bar->setValue(bar->maximum());
                bar->setFormat(QStringLiteral("100%"));
            };
            const auto on_started = [&running](const ChildProcess *child) {
                const std::lock_guard lock(running->mutex);
                running->child = child;
                // The window asked for the end before there was a child to end, so it is done now,
                // under the same lock.
                if (child && running->stopping)
                    child->end(false);
            };
            // The button is not enabled again in this function; run_cmd is given it along with the
            // callbacks.
            run_cmd(gui, button, cmd, on_line, on_end, on_started);
            // Must stay last: the closing window takes it as the sign that it can remove the
            // output.
            running->ended = true;
        });
    // The thread has no parent and no pointer to it is kept, so it deletes itself. Connected
    // before the start, so that a very short run cannot finish unnoticed.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace tessel
