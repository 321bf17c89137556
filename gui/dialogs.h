#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tessel {

enum class MessageKind { info, error };

// Shows a modal box titled "tessel". Every box of the program goes through here.
void show_message(QWidget *parent, MessageKind kind, const QString &text);

// Replaces the boxes, so tests can read and answer them; an empty handler restores them.
using MessageHandler = std::function<void(MessageKind kind, const QString &text)>;
void set_message_handler(MessageHandler handler);

} // namespace tessel
