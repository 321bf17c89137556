#pragma once

#include <QString>

namespace tessel {

// Whether a run that failed with `failure`, its engine's last error, may do better a moment
// later: the site refused for now (HTTP 403, 429) or failed on its side (5xx), or the
// connection timed out or was reset. A missing page, an address no extractor takes or a format
// the video lacks stays as it is.
bool is_passing_failure(const QString &failure);

// How long the try after `tries` passing failures (1 for the first) waits: 5 s, then twice as
// long each time.
int retry_pause_seconds(int tries);

// The Status of a download that waits `seconds` for its try `tries` of `allowed`:
// "Retrying (1 of 2) in 5 s".
QString retrying_text(int tries, int allowed, int seconds);

} // namespace tessel
