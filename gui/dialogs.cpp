#include "message_box.h"

#include <QMessageBox>

namespace tessel {
namespace {

MessageHandler &handler()
{
    static MessageHandler instance;
    return instance;
}

} // namespace

void show_message(QWidget *parent, MessageKind kind, const QString &text)
{
    if (handler()) {
        handler()(kind, text);
        return;
    }
    const QString title = QStringLiteral("tessel");
    if (kind == MessageKind::error)
        QMessageBox::critical(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

void set_message_handler(MessageHandler h)
{
    handler() = std::move(h);
}

} // namespace tessel
