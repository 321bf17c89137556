/*
 * Maps between Quality values and labels by scanning quality_choices; the lookup by value
 * dereferences its result unchecked, so each enumerator needs a row in that table.
 */
#include "quality.h"

#include <algorithm>

namespace tessel {

const QualityChoice &quality_choice(Quality quality)
{
    return *std::find_if(
        std::begin(quality_choices), std::end(quality_choices),
        [quality](const QualityChoice &choice) { return choice.quality == quality; });
}

std::optional<Quality> quality_of_label(const QString &label)
{
    for (const QualityChoice &choice : quality_choices) {
        if (label == choice.label)
            return choice.quality;
    }
    return std::nullopt;
}

} // namespace tessel
