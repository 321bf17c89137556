#include "accessible_names.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace tessel {
namespace {

// A combo box as Qt describes it, but for its name: its accessible name, else the text of the
// label whose buddy it is. Its value stays the choice it shows or the text typed in it.
class NamedComboBox final : public QAccessibleWidget
{
public:
    explicit NamedComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Value)
            return QAccessibleWidget::text(kind);
        return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    }

    // Its list, and the field of an editable one.
    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child->object() == box()->view())
            return 0;
        return box()->isEditable() && child->object() == box()->lineEdit() ? 1 : -1;
    }
    // An editable box hands its focus to its field.
    QAccessibleInterface *focusChild() const override
    {
        return box()->isEditable() ? child(1) : nullptr;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(object()); }
};

QAccessibleInterface *named_combo_box(const QString &class_name, QObject *object)
{
    auto *box = qobject_cast<QComboBox *>(object);
    return box && class_name == u"QComboBox" ? new NamedComboBox(box) : nullptr;
}

} // namespace

void name_combo_boxes_by_their_labels()
{
    static const bool installed = [] {
        QAccessible::installFactory(named_combo_box);
        return true;
    }();
    (void)installed;
}

} // namespace tessel
