#pragma once

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tessel {

// A multi-line text box exactly `lines` text lines high.
QPlainTextEdit *text_box(QWidget *parent, int lines);

// Gives the button that starts a tab's work its look: white on green.
void make_go_button(QPushButton *button);

} // namespace tessel
