#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every dialog of the program goes through here, so tests can answer them.
namespace tessel {

enum class MessageKind { info, error };

// Shows a modal box titled "tessel".
void show_message(QWidget *parent, MessageKind kind, const QString &text);

// Asks a yes-or-no question in a modal box titled "tessel"; true for yes.
bool ask_question(QWidget *parent, const QString &text);

// The first `shown` of `lines`, one a line, then "and N more": a box stays within the screen.
QString first_lines(const QStringList &lines, qsizetype shown = 20);

// Writes the failure on standard error and shows it in an error box.
void show_save_failure(QWidget *parent, const QString &path, const QString &reason);

// A desktop notification from the tray, when `window` is not the active one; the window's
// task bar entry asks for attention too.
void notify(QWidget *window, const QString &text);

enum class PathKind { file, folder };

// What a chooser asks for: its title, the folder it opens at (the user's Videos folder when
// this one is empty or gone) and, for a file, the filter of its names.
struct PathRequest
{
    PathKind kind = PathKind::file;
    QString title;
    QString start_folder;
    QString filter;
};

// Asks for an existing file or folder, given in the system's own form; empty text when the
// user cancels.
QString choose_path(QWidget *parent, const PathRequest &request);

// Replace the dialogs while set; an empty handler restores them.
using MessageHandler = std::function<void(MessageKind kind, const QString &text)>;
void set_message_handler(MessageHandler handler);
using QuestionHandler = std::function<bool(const QString &text)>;
void set_question_handler(QuestionHandler handler);
using PathChooser = std::function<QString(const PathRequest &request)>;
void set_path_chooser(PathChooser chooser);
using NoticeHandler = std::function<void(const QString &text)>;
void set_notice_handler(NoticeHandler handler);

} // namespace tessel
