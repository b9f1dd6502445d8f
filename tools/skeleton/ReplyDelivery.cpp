/*
 * Turns a scenario rule's fault into changes to one reply's delivery; Refuse and Unreversed leave
 * the delivery as it is.
 */
#include "tools/skeleton/ReplyDelivery.h"

namespace kx::tools {

void ReplyDelivery::Take(const ReplyFault& fault, uint32_t waitMs, size_t replyBytes) {
    switch (fault.kind) {
    case ReplyFaultKind::Line:
        lineFault = fault.line;
        break;
    case ReplyFaultKind::Refuse:
    case ReplyFaultKind::Unreversed:
        break;
    case ReplyFaultKind::HangUpAfter:
        hangUpAfter = fault.bytes;
        break;
    case ReplyFaultKind::LateBeyondWait:
        // Added to a delay already set, not put in its place.
        delayMs += LateBeyondWaitMs(waitMs, replyBytes);
        break;
    }
}

} // namespace kx::tools
