#include "widgets.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tessel {

namespace {

// A text box as high as a number of its text lines while the window has the room, fewer on a
// small screen with large text, down to `fewest`.
class LinesBox final : public QPlainTextEdit
{
public:
    LinesBox(QWidget *parent, int lines, int fewest)
        : QPlainTextEdit(parent), lines_(lines), fewest_(fewest)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        // Tab moves on to the next control, as in every other field.
        setTabChangesFocus(true);
    }

    QSize sizeHint() const override
    {
        return {QPlainTextEdit::sizeHint().width(), height_of(lines_)};
    }
    QSize minimumSizeHint() const override
    {
        return {QPlainTextEdit::minimumSizeHint().width(), height_of(fewest_)};
    }

private:
    int height_of(int lines) const
    {
        const QMargins margins = contentsMargins();
        return fontMetrics().lineSpacing() * lines + 2 * frameWidth() +
               int(2 * document()->documentMargin()) + margins.top() + margins.bottom();
    }

    const int lines_;
    const int fewest_;
};

} // namespace

QPlainTextEdit *text_box(QWidget *parent, int lines)
{
    return new LinesBox(parent, lines, std::min(lines, 3));
}

QRect fitted_geometry(QSize client, std::optional<QPoint> place, QMargins margins, QRect available)
{
    QRect frame = QRect(QPoint(), client).marginsAdded(margins);
    frame.setSize(frame.size().boundedTo(available.size()));
    if (place)
        frame.moveTopLeft(*place);
    else
        frame.moveCenter(available.center());
    // QRect's right() is left + width - 1, hence the + 1. The frame was cut to the area's size
    // first, so the upper bound cannot fall below the lower one, which std::clamp requires. In an
    // area 1280 wide starting at 0, a frame 1216 wide placed at 100 moves to 64.
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width()));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
    return frame.marginsRemoved(margins);
}

void place_window(QWidget *window, QSize client, std::optional<QPoint> place)
{
    // The frame is known once the native window exists.
    window->winId();
    const QWindow *handle = window->windowHandle();
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    window->setGeometry(
        fitted_geometry(client, place, margins, window->screen()->availableGeometry()));
}

QPlainTextEdit *open_text_window(QWidget *parent, const QString &title, const QString &text)
{
    auto *window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    place_window(window, QSize(800, 600), QPoint(100, 100));
    auto *box = new QPlainTextEdit(text, window);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setTabChangesFocus(true);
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
    // The paragraph tag makes Qt take the text as rich, and pre-wrap keeps its line breaks and
    // runs of spaces.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void set_focus_order(std::initializer_list<QWidget *> widgets)
{
    for (auto next = widgets.begin(); next != widgets.end() && next + 1 != widgets.end(); ++next)
        QWidget::setTabOrder(*next, *(next + 1));
}

void make_go_button(QPushButton *button)
{
    // The style's own focus mark does not show on a face of the sheet's: a black ring does, on
    // the green and on the window around it.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background-color: green; border: 2px solid green;"
        " border-radius: 3px; padding: 3px 10px; }"
        " QPushButton:focus { border-color: black; }"
        " QPushButton:pressed { background-color: darkgreen; border-color: darkgreen; }"
        " QPushButton:disabled { background-color: #7fa87f; border-color: #7fa87f; }"));
}

} // namespace tessel
