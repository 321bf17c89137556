#include "accessible_names.h"

namespace tessel {

// Qt's own names a combo box by its accessible name, else by its label.
void name_combo_boxes_by_their_labels() {}

} // namespace tessel
