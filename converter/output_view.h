#pragma once

#include "outcome.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPlainTextEdit;
class QPushButton;

namespace tessel {

class ChildProcess;
class GuiThread;

// A stream writer into a text widget: each write becomes the text without its outer white
// space and a line end, appended at the end; the widget stays read-only for the user.
// Call on the widget's thread.
class TextRedirector final
{
public:
    explicit TextRedirector(QPlainTextEdit *widget, QString tag = QStringLiteral("stdout"));

    void write(const QString &text) const;
    void flush() const {}

    // Writes each of `texts` as `write` would, in one edit.
    void write_all(const QStringList &texts) const;

private:
    QPointer<QPlainTextEdit> widget_;
    QString tag_;
};

// Makes `output` the process's standard output and error, for as long as it lives: what the
// program prints, and with `capture_standard_streams` whatever reaches the two file
// descriptors. Writes
// from any thread reach the widget on its thread, whole and in the order they were made;
// the widget keeps the most recent lines only, and no more than `kept_characters` of them.
// Under a flood the widget's thread takes the writes in slices, so it goes on answering.
class ConsoleRedirection final
{
    Q_DISABLE_COPY_MOVE(ConsoleRedirection)

public:
    static constexpr int kept_lines = 10000;
    static constexpr qsizetype kept_characters = 2'000'000;

    explicit ConsoleRedirection(QPlainTextEdit *output);
    ~ConsoleRedirection();

    // Empties the output area, with every write made before.
    void clear();

    struct Pending;

private:
    std::shared_ptr<Pending> pending_;
};

// Runs `cmd` (the program first) with its output and errors printed line by line as they
// arrive, then "done!". `button` is disabled for the run and enabled once "done!" shows in
// the console; `gui` hands work to its thread and goes nowhere once closed. Each printed line also
// goes to `on_line`, on the calling thread; `on_end` gets how the run did (why it failed) on the
// GUI thread, just before the button comes back; `on_started` the child once it runs, which any
// thread may `end` until `on_started` gets nullptr. The child dies with the calling thread. Blocks;
// for a thread of its own.
void run_cmd(const GuiThread &gui, QPushButton *button, const QStringList &cmd,
             const std::function<void(const QString &line)> &on_line = {},
             const std::function<void(const Outcome<void> &ran)> &on_end = {},
             const std::function<void(const ChildProcess *child)> &on_started = {});

} // namespace tessel
