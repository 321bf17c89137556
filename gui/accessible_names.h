#pragma once

class QWidget;

namespace tessel {

// Has screen readers name every combo box by its label, as every other field: Qt on Linux gives
// a combo box the choice it shows for a name, and its label only as a relation, so "Quality"
// read "Best, Best". Once, with a QApplication; on Windows Qt names it so already.
void name_combo_boxes_by_their_labels();

// Gives each combo box in `window` its name's parts: its list and an editable one's text field
// take the box's name, which a screen reader says as they take the focus, and the list keeps
// its choice selected while closed, where a screen reader looks for the choice of a closed box.
// Once its fields have their labels.
void describe_combo_boxes(QWidget *window);

} // namespace tessel
