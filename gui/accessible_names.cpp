#include "accessible_names.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>

namespace tessel {

void describe_combo_boxes(QWidget *window)
{
    // The box's name as a screen reader hears it: its own, else its label's. Read off the
    // labels, not asked of the accessibility layer, which would load it at every start.
    QHash<const QWidget *, QString> labels;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->buddy())
            labels.insert(label->buddy(), label->text());
    }
    for (QComboBox *box : window->findChildren<QComboBox *>()) {
        const QString name =
            box->accessibleName().isEmpty() ? labels.value(box) : box->accessibleName();
        box->view()->setAccessibleName(name);
        if (box->lineEdit())
            box->lineEdit()->setAccessibleName(name);
        const auto select_choice = [box] {
            const QModelIndex choice = box->model()->index(box->currentIndex(), 0);
            box->view()->selectionModel()->setCurrentIndex(choice,
                                                           QItemSelectionModel::ClearAndSelect);
        };
        select_choice();
        QObject::connect(box, &QComboBox::currentIndexChanged, box, select_choice);
    }
}

} // namespace tessel
