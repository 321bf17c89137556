#include "widgets.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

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

QPlainTextEdit *open_text_window(QWidget *parent, const QString &title, const QString &text)
{
    auto *window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setGeometry(100, 100, 800, 600);
    auto *box = new QPlainTextEdit(text, window);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WordWrap);
    auto *close = new QPushButton(QStringLiteral("Close"), window);
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(box);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    window->show();
    return box;
}

QString as_literal_text(const QString &text)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void make_go_button(QPushButton *button)
{
    button->setStyleSheet(QStringLiteral("color: white; background-color: green;"));
}

} // namespace tessel
