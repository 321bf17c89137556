#include "dialogs.h"

#include "console.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tessel {
namespace {

MessageHandler &message_handler()
{
    static MessageHandler instance;
    return instance;
}

FolderChooser &folder_chooser()
{
    static FolderChooser instance;
    return instance;
}

} // namespace

void show_message(QWidget *parent, MessageKind kind, const QString &text)
{
    if (message_handler()) {
        message_handler()(kind, text);
        return;
    }
    const QString title = QStringLiteral("tessel");
    if (kind == MessageKind::error)
        QMessageBox::critical(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

void show_save_failure(QWidget *parent, const QString &path, const QString &reason)
{
    const QString text = QStringLiteral("Could not save the settings to %1: %2").arg(path, reason);
    print_line(text, Stream::err);
    show_message(parent, MessageKind::error, text);
}

QString choose_folder(QWidget *parent)
{
    if (folder_chooser())
        return folder_chooser()();
    return QFileDialog::getExistingDirectory(parent);
}

void set_message_handler(MessageHandler handler)
{
    message_handler() = std::move(handler);
}

void set_folder_chooser(FolderChooser chooser)
{
    folder_chooser() = std::move(chooser);
}

} // namespace tessel
