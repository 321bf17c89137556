/*
 * Shows message boxes, questions, path choosers and desktop notices, each replaceable by a
 * handler. Four process-wide slots start empty and are filled by the setters; a call looks into
 * its slot first and uses the Qt dialog only when it finds no handler there. Boxes and choosers
 * block their caller until the user answers, while a notice returns at once.
 */
#include "dialogs.h"

#include "console.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTextDocument>

namespace tessel {
namespace {

MessageHandler &message_handler()
{
    // Built on first use and returned by reference, so the setter assigns the very object that
    // show_message tests.
    static MessageHandler instance;
    return instance;
}

QuestionHandler &question_handler()
{
    static QuestionHandler instance;
    return instance;
}

PathChooser &path_chooser()
{
    static PathChooser instance;
    return instance;
}

NoticeHandler &notice_handler()
{
    static NoticeHandler instance;
    return instance;
}

// Shows `text` as it is: engine lines, addresses and file names may hold markup.
int show_box(QWidget *parent, QMessageBox::Icon icon, const QString &text,
             QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QStringLiteral("tessel"), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void show_message(QWidget *parent, MessageKind kind, const QString &text)
{
    if (message_handler()) {
        message_handler()(kind, text);
        return;
    }
    show_box(parent, kind == MessageKind::error ? QMessageBox::Critical : QMessageBox::Information,
             text, QMessageBox::Ok);
}

bool ask_question(QWidget *parent, const QString &text)
{
    if (question_handler())
        return question_handler()(text);
    // Escape counts as No here, so dismissing the box gives false.
    return show_box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString first_lines(const QStringList &lines, qsizetype shown)
{
    if (lines.size() <= shown)
        return lines.join(u'\n');
    // With `shown` at 20, 25 lines end in "and 5 more", while exactly 20 are joined without a
    // tail.
    return lines.mid(0, shown).join(u'\n') +
           QStringLiteral("\nand %1 more").arg(lines.size() - shown);
}

void show_save_failure(QWidget *parent, const QString &path, const QString &reason)
{
    const QString text = QStringLiteral("Could not save the settings to %1: %2").arg(path, reason);
    // Printed before the box, which holds this call until it is closed.
    print_line(text, Stream::err);
    show_message(parent, MessageKind::error, text);
}

QString choose_path(QWidget *parent, const PathRequest &request)
{
    // The start folder is settled in a copy before the branch, so a replacement chooser gets the
    // same folder as the real dialog.
    PathRequest asked = request;
    // Else the dialog opens in the working folder, such as the program's own install folder.
    if (asked.start_folder.isEmpty() || !QFileInfo(asked.start_folder).isDir())
        asked.start_folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QString chosen;
    if (path_chooser())
        chosen = path_chooser()(asked);
    else if (asked.kind == PathKind::file)
        chosen =
            QFileDialog::getOpenFileName(parent, asked.title, asked.start_folder, asked.filter);
    else
        chosen = QFileDialog::getExistingDirectory(parent, asked.title, asked.start_folder);
    // A cancelled dialog's empty text stays empty through this conversion.
    return QDir::toNativeSeparators(chosen);
}

void set_message_handler(MessageHandler handler)
{
    message_handler() = std::move(handler);
}

void set_question_handler(QuestionHandler handler)
{
    question_handler() = std::move(handler);
}

void set_path_chooser(PathChooser chooser)
{
    path_chooser() = std::move(chooser);
}

void set_notice_handler(NoticeHandler handler)
{
    notice_handler() = std::move(handler);
}

void notify(QWidget *window, const QString &text)
{
    // Tested ahead of the handler, so a replacement hears nothing either while the window is
    // active.
    if (window->isActiveWindow())
        return;
    if (notice_handler()) {
        notice_handler()(text);
        return;
    }
    QApplication::alert(window);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The icon is the window's child: later notices find and reuse it, and it is destroyed with
    // the window.
    auto *tray = window->findChild<QSystemTrayIcon *>();
    if (!tray) {
        tray = new QSystemTrayIcon(window->windowIcon(), window);
        tray->setToolTip(QStringLiteral("tessel"));
        // A click on the notice or the icon brings the window back.
        const auto raise = [window] {
            window->showNormal();
            window->activateWindow();
        };
        // With the window as context, the connections end with it and `raise` cannot run on a
        // destroyed window.
        QObject::connect(tray, &QSystemTrayIcon::messageClicked, window, raise);
        QObject::connect(tray, &QSystemTrayIcon::activated, window, raise);
    }
    // Qt drops a message from a hidden icon, so the icon is shown first.
    tray->show();
    // Without a notification service Qt shows the notice in a label that guesses the format.
    tray->showMessage(QStringLiteral("tessel"),
                      Qt::mightBeRichText(text) ? as_literal_text(text) : text,
                      QSystemTrayIcon::Information, 8000);
}

} // namespace tessel
