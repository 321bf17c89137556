/*
 * Lays items out in one row and divides the width left over, or lacking, by weight. cells_ holds
 * the layout items from left to right with their weights, and the size methods sum their widths
 * with the gaps and margins. setGeometry starts from that same preferred width, so both must count
 * gaps and margins alike.
 */
#include "weighted_row.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <numeric>

namespace tessel {

WeightedRow::~WeightedRow()
{
    // Only the layout items are the row's to delete; the widgets belong to their parent widget.
    for (const Cell &cell : std::as_const(cells_))
        delete cell.item;
}

void WeightedRow::add(QWidget *widget, int weight, Qt::Alignment alignment)
{
    addChildWidget(widget);
    auto *item = new QWidgetItem(widget);
    item->setAlignment(alignment);
    cells_.append({item, weight});
    invalidate();
}

void WeightedRow::addItem(QLayoutItem *item)
{
    // An item that comes in through QLayout's general interface has weight 0, so it gets no share
    // of extra width.
    cells_.append({item, 0});
}

QLayoutItem *WeightedRow::itemAt(int index) const
{
    return index >= 0 && index < cells_.size() ? cells_[index].item : nullptr;
}

QLayoutItem *WeightedRow::takeAt(int index)
{
    if (index < 0 || index >= cells_.size())
        return nullptr;
    // The item is the caller's to delete from here on.
    return cells_.takeAt(index).item;
}

int WeightedRow::count() const
{
    return int(cells_.size());
}

int WeightedRow::gap() const
{
    if (spacing() >= 0)
        return spacing();
    const QWidget *widget = parentWidget();
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // A negative metric means the style has no single figure and wants to be asked by control
    // type.
    const int metric = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    return qMax(0, metric >= 0
                       ? metric
                       : style->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType,
                                              Qt::Horizontal, nullptr, widget));
}

int WeightedRow::spacing_width() const
{
    return cells_.isEmpty() ? 0 : gap() * int(cells_.size() - 1);
}

QSize WeightedRow::side_by_side(QSize (QLayoutItem::*size)() const) const
{
    QSize row(spacing_width(), 0);
    for (const Cell &cell : cells_) {
        const QSize item = (cell.item->*size)();
        row = {row.width() + item.width(), qMax(row.height(), item.height())};
    }
    return row.grownBy(contentsMargins());
}

QSize WeightedRow::sizeHint() const
{
    return side_by_side(&QLayoutItem::sizeHint);
}

QSize WeightedRow::minimumSize() const
{
    return side_by_side(&QLayoutItem::minimumSize);
}

void WeightedRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int total_weight =
        std::accumulate(cells_.cbegin(), cells_.cend(), 0,
                        [](int sum, const Cell &cell) { return sum + cell.weight; });
    // Both widths include margins and gaps, so these cancel out. The result is negative when the
    // row is narrower than it prefers.
    const int extra = rect.width() - sizeHint().width();
    const int between = gap();
    // Shares are handed out cumulatively, so the rounding never loses or adds a pixel.
    int weight_so_far = 0;
    int given_so_far = 0;
    int x = area.x();
    for (const Cell &cell : std::as_const(cells_)) {
        weight_so_far += cell.weight;
        // With 100 pixels extra and three cells of weight 1, given runs 33, 66, 100 and the cells
        // gain 33, 33 and 34. When the weights sum to 0, nothing is shared.
        const int given = total_weight > 0 ? extra * weight_so_far / total_weight : 0;
        const int width = qMax(cell.item->minimumSize().width(),
                               cell.item->sizeHint().width() + given - given_so_far);
        given_so_far = given;
        cell.item->setGeometry(QRect(x, area.y(), width, area.height()));
        x += width + between;
    }
}

} // namespace tessel
