/*
 * Paints a cell as a progress bar when the model gives it a permille value, and as ordinary text
 * otherwise. The value and the row's state come through TaskTable's own roles, while the words on
 * the bar are the cell's display text.
 */
#include "progress_delegate.h"

#include "task_table.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace tessel {

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QVariant permille = index.data(TaskTable::progress_role);
    if (!permille.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar style_option;
    style_option.rect = option.rect.adjusted(1, 1, -1, -1);
    style_option.state = option.state | QStyle::State_Horizontal;
    style_option.direction = option.direction;
    style_option.fontMetrics = option.fontMetrics;
    style_option.palette = option.palette;
    // The range matches the permille value: 453 fills 45.3% of the bar.
    style_option.minimum = 0;
    style_option.maximum = 1000;
    style_option.progress = permille.toInt();
    style_option.text = index.data().toString().trimmed();
    style_option.textVisible = true;
    style_option.textAlignment = Qt::AlignCenter;
    // Only this option's copy of the palette changes, so other rows keep their colour.
    if (is_failure(index.data(TaskTable::state_role).value<TaskState>()))
        style_option.palette.setColor(QPalette::Highlight, QColor(0xc0, 0x39, 0x2b));
    // An option without a widget falls back to the application's style.
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &style_option, painter, option.widget);
}

QSize ProgressDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    // With a 16 pixel line the row is at least 32 high; a taller base size wins.
    return {size.width(), qMax(size.height(), 2 * option.fontMetrics.height())};
}

} // namespace tessel
