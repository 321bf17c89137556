#pragma once

#include <QStyledItemDelegate>

namespace tessel {

// Draws the task table's "Percent" cells as the style's own progress bar with the text on it;
// failed rows show it in red. Its rows are twice a line high, so the bar reads as one.
class ProgressDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tessel
