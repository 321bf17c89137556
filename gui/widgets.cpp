#include "widgets.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace tessel {

QPlainTextEdit *text_box(QWidget *parent, int lines)
{
    auto *box = new QPlainTextEdit(parent);
    const QMargins margins = box->contentsMargins();
    box->setFixedHeight(box->fontMetrics().lineSpacing() * lines + 2 * box->frameWidth() +
                        int(2 * box->document()->documentMargin()) + margins.top() +
                        margins.bottom());
    return box;
}

void make_go_button(QPushButton *button)
{
    button->setStyleSheet(QStringLiteral("color: white; background-color: green;"));
}

} // namespace tessel
