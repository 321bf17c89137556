#pragma once

class QPlainTextEdit;
class QWidget;

namespace tessel {

// A multi-line text box exactly `lines` text lines high.
QPlainTextEdit *text_box(QWidget *parent, int lines);

} // namespace tessel
