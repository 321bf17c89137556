#include "choice_box.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

namespace tessel {

ChoiceBox::ChoiceBox(QWidget *parent, const QStringList &choices) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // What the user types is used as typed: no completion, and Enter does not swap it for a
    // list entry that differs in case.
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
    addItems(choices);
    setCurrentIndex(-1);
    setMinimumContentsLength(12);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(this, &QComboBox::activated, this, [this] {
        if (!committing_typed_text_)
            emit chosen();
    });
}

// The box is its line edit's focus proxy: the keys and the leaving that commit a typed text
// come here first.
void ChoiceBox::keyPressEvent(QKeyEvent *event)
{
    const bool commits = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QScopedValueRollback committing(committing_typed_text_,
                                          committing_typed_text_ || commits);
    QComboBox::keyPressEvent(event);
}

void ChoiceBox::focusOutEvent(QFocusEvent *event)
{
    const QScopedValueRollback committing(committing_typed_text_, true);
    QComboBox::focusOutEvent(event);
}

} // namespace tessel
