#pragma once

namespace tessel {

// Has screen readers name every combo box by its label, as every other field: Qt on Linux gives
// a combo box the choice it shows for a name, and its label only as a relation, so "Quality"
// read "Best, Best". Once, with a QApplication; on Windows Qt names it so already.
void name_combo_boxes_by_their_labels();

} // namespace tessel
