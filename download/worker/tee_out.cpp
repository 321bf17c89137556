/*
 * Forwards each write to a borrowed pipe, which must outlive it.
 */
#include "tee_out.h"

#include "message_pipe.h"

namespace tessel {

void TeeOut::write(const QString &text) const
{
    pipe_->send(text.trimmed());
}

} // namespace tessel
