#pragma once

#include "gui_thread.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessel {

// The addresses among `copied` to add to the address box that holds `box_text`: those it lacks
// and that were not taken before, each once; they join `taken`.
QStringList addresses_to_take(const QStringList &copied, const QString &box_text,
                              QSet<QString> &taken);

// While on, hands `take` the addresses copied anywhere, as `addresses_to_take` picks them:
// a clipboard manager that offers the same text again, or a copy back from the address box,
// adds nothing. Where the clipboard's owner may never answer, it is read aside, one read at a
// time, so the window goes on meanwhile.
class ClipboardWatch final : public QObject
{
    Q_OBJECT

public:
    ClipboardWatch(std::function<QString()> box_text,
                   std::function<void(const QStringList &urls)> take, QObject *parent);
    ~ClipboardWatch() override;

    // What is on the clipboard when watching starts was copied before: it is not taken.
    void set_on(bool on);
    bool is_on() const { return bool(watching_); }

private:
    void take_copied();
    void read_aside();
    // On the GUI thread, once a read aside gave `text`, or nothing.
    void read_ended(const std::optional<QString> &text);
    void take_addresses(const QStringList &copied);

    std::function<QString()> box_text_;
    std::function<void(const QStringList &urls)> take_;
    QSet<QString> taken_;
    QMetaObject::Connection watching_;
    GuiThread gui_{this};
    bool reading_ = false;
    bool read_again_ = false;
};

} // namespace tessel
