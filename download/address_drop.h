#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;

namespace tessel {

// The web addresses in dropped or pasted data: its links, else its lines of text, trimmed;
// files and blank lines are left out.
QStringList dropped_addresses(const QMimeData &data);

// Takes drops of addresses on the widgets it watches and hands them to `take`.
class AddressDrop final : public QObject
{
    Q_OBJECT

public:
    AddressDrop(std::function<void(const QStringList &urls)> take, QObject *parent);

    // Makes `widget` accept address drops.
    void watch(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(const QStringList &urls)> take_;
};

} // namespace tessel
