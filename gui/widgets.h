#pragma once

#include <QMargins>
#include <QRect>

#include <initializer_list>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QString;
class QWidget;

namespace tessel {

// The window's first milliseconds belong to its first paint and a first click: work that
// can wait (tool version checks, a spare engine) starts after them.
inline constexpr int quiet_start_ms = 2000;

// Where a window first shows: `client` is the size it asks for (and, with `place`, where its
// frame's corner goes), `margins` its frame, `available` the free area of its screen. The
// frame shrinks to fit the area and moves into it; without a place it is centred there.
QRect fitted_geometry(QSize client, std::optional<QPoint> place, QMargins margins, QRect available);

// Gives the top-level `window` its first size and place as `fitted_geometry` does, on the
// screen it opens on: 800x600 at 144 DPI is taller than a 1280x800 screen.
void place_window(QWidget *window, QSize client, std::optional<QPoint> place = std::nullopt);

// A multi-line text box `lines` text lines high, or as few as three where the window has no
// room for more; Tab leaves it.
QPlainTextEdit *text_box(QWidget *parent, int lines);

// Opens a window of its own at 800x600+100+100 (within the screen), not modal, holding `text` in a
// word-wrapped box that grows with it and a "Close" button under it: for texts too long for a
// message box. Returns the box; the window goes when it is closed.
QPlainTextEdit *open_text_window(QWidget *parent, const QString &title, const QString &text);

// `text` as rich text that shows it literally, for places where Qt guesses the format from
// the content (tooltips): engine output, addresses and file names may hold markup.
QString as_literal_text(const QString &text);

// Tab moves through `widgets` in this order: the order they stand in, which the order they were
// made in need not be.
void set_focus_order(std::initializer_list<QWidget *> widgets);

// Gives the button that starts a tab's work its look: white on green.
void make_go_button(QPushButton *button);

} // namespace tessel
