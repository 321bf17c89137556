#pragma once

#include <QLayout>
#include <QList>

namespace tessel {

// A row whose width beyond what its widgets prefer is shared by weight: each cell gets its
// widget's preferred width plus weight/total of the rest (or gives up that share when the row
// is narrower, down to the widget's minimum). A widget with an alignment sits in its cell by it;
// one without fills its cell.
class WeightedRow final : public QLayout
{
public:
    WeightedRow() = default;
    ~WeightedRow() override;

    void add(QWidget *widget, int weight, Qt::Alignment alignment = {});

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Cell
    {
        QLayoutItem *item;
        int weight;
    };
    // The space between two cells: the layout's own, else the style's.
    int gap() const;
    // The width all gaps between the cells take.
    int spacing_width() const;
    // The row's size when each cell is as large as `size` says.
    QSize side_by_side(QSize (QLayoutItem::*size)() const) const;

    QList<Cell> cells_;
};

} // namespace tessel
