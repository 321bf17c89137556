#pragma once

#include <QComboBox>

namespace tessel {

// An editable box whose text is used as typed, with a list to choose from. Qt reports a typed
// text that Enter or leaving the box commits as `activated` too, when it equals an entry;
// `chosen` is only for a choice from the list (its popup, the arrow keys, the wheel).
class ChoiceBox final : public QComboBox
{
    Q_OBJECT

public:
    ChoiceBox(QWidget *parent, const QStringList &choices);

signals:
    void chosen();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool committing_typed_text_ = false;
};

} // namespace tessel
