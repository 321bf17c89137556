/*
 * Draws a tree view's branch indicator inside the cell itself and folds or unfolds the row when it
 * is clicked. Painting, sizing and mouse handling all ask has_marker, and the drawn and clickable
 * areas both come from marker_in, so they cannot drift apart.
 */
#include "fold_delegate.h"

#include <QMouseEvent>
#include <QTreeView>

namespace tessel {

FoldDelegate::FoldDelegate(QTreeView *view) : QStyledItemDelegate(view), view_(view) {}

bool FoldDelegate::has_marker(const QModelIndex &index) const
{
    // A child row has a valid parent and gets no marker; a top row without children gets none
    // either.
    return !index.parent().isValid() && index.model()->hasChildren(index);
}

QRect FoldDelegate::marker_in(const QRect &cell) const
{
    return {cell.left(), cell.top(), view_->indentation(), cell.height()};
}

void FoldDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    if (!has_marker(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOption marker = option;
    marker.rect = marker_in(option.rect);
    marker.state = option.state | QStyle::State_Children |
                   (view_->isExpanded(index) ? QStyle::State_Open : QStyle::State_None);
    QStyle *style = view_->style();
    style->drawPrimitive(QStyle::PE_IndicatorBranch, &marker, painter, view_);
    QStyleOptionViewItem text = option;
    // QRect::right() is the last pixel inside: with a cell at 0 and an indentation of 20, the
    // marker covers 0 to 19 and the text starts at 20.
    text.rect.setLeft(marker.rect.right() + 1);
    QStyledItemDelegate::paint(painter, text, index);
}

QSize FoldDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (has_marker(index))
        size.rwidth() += view_->indentation();
    return size;
}

bool FoldDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress && has_marker(index) &&
        marker_in(option.rect).contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        // Returning true marks the press as handled, and the base delegate never gets it.
        view_->setExpanded(index, !view_->isExpanded(index));
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace tessel
