/*
 * Decides whether connection settings are complete enough to use, and normalizes null texts and
 * list counts as they are stored.
 */
#include "core/base/ConnectionParameters.h"

namespace kx {

bool ConnectionParameters::IsUsable() const {
    if ((kind & kConnectionClassSerial) == 0) {
        return true;
    }
    const bool needsPort = (kind & 0x4u) == 0 && (kind & 0x8u) == 0;
    return !(needsPort && port == 0) && mode != 0;
}

void ConnectionParameters::SetText(std::string& field, const char* text) {
    if (text == nullptr) {
        field.clear();
    } else {
        field.assign(text);
    }
}

void ConnectionParameters::SetIdentifyOrder(const uint32_t* list, uint32_t count) {
    // The mask applies before the zero test: a count of 0x10002 keeps 2 entries, and 0x10000
    // clears the list.
    const uint32_t kept = count & 0xFFFFu;
    if (list == nullptr || kept == 0) {
        identifyOrder.clear();
        return;
    }
    identifyOrder.assign(list, list + kept);
}

} // namespace kx
