#include "progress_delegate.h"

#include "task_table.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace tessel {

std::optional<ProgressBar> progress_bar(const QString &percent, const QString &status)
{
    const QString number = percent.trimmed();
    if (!number.endsWith(u'%'))
        return std::nullopt;
    bool ok = false;
    const double value = number.chopped(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const QString lower = status.toLower();
    return ProgressBar{int(qBound(0.0, value, 100.0) * 10 + 0.5), percent,
                       lower.contains(u"error") || lower.contains(u"fail")};
}

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const std::optional<ProgressBar> bar = progress_bar(
        index.data().toString(), index.siblingAtColumn(TaskTable::status_column).data().toString());
    if (!bar) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar style_option;
    style_option.rect = option.rect.adjusted(1, 1, -1, -1);
    style_option.state = option.state | QStyle::State_Horizontal;
    style_option.direction = option.direction;
    style_option.fontMetrics = option.fontMetrics;
    style_option.palette = option.palette;
    style_option.minimum = 0;
    style_option.maximum = 1000;
    style_option.progress = bar->permille;
    style_option.text = bar->text.trimmed();
    style_option.textVisible = true;
    style_option.textAlignment = Qt::AlignCenter;
    if (bar->error)
        style_option.palette.setColor(QPalette::Highlight, QColor(0xc0, 0x39, 0x2b));
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &style_option, painter, option.widget);
}

} // namespace tessel
