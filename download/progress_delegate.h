#pragma once

#include <QStyledItemDelegate>

#include <optional>

namespace tessel {

// What a "Percent" cell shows as a bar.
struct ProgressBar
{
    int permille = 0; // 0 to 1000
    QString text;     // the cell's own text, drawn on the bar
    bool error = false;

    friend bool operator==(const ProgressBar &, const ProgressBar &) = default;
};

// The bar for a percent text such as "45.3%" in a row whose status is `status`; nothing when
// the text is no percentage ("-", or empty).
std::optional<ProgressBar> progress_bar(const QString &percent, const QString &status);

// Draws the task table's "Percent" cells as the style's own progress bar with the text on it;
// rows whose status speaks of an error or failure show it in red.
class ProgressDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace tessel
