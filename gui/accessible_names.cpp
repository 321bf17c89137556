#include "accessible_names.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>

namespace tessel {

void describe_combo_boxes(QWidget *window)
{
    for (QComboBox *box : window->findChildren<QComboBox *>()) {
        const QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box);
        const QString name = face ? face->text(QAccessible::Name) : QString();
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
