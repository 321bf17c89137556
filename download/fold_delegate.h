#pragma once

#include <QStyledItemDelegate>

class QTreeView;

namespace tessel {

// Draws the task table's "URL" cells with a fold marker before a playlist's address, and folds
// or unfolds its videos on a click on it: the tree gives top rows no decoration, so a single
// download's address starts at the table's edge, as in a table.
class FoldDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FoldDelegate(QTreeView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // Whether the cell at `index` is a playlist's address, which has a marker.
    bool has_marker(const QModelIndex &index) const;
    // The marker's place in a cell at `cell`.
    QRect marker_in(const QRect &cell) const;

    QTreeView *view_;
};

} // namespace tessel
