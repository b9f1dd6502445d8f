// The type-13/14 item table and item values. (Being built: nothing is an item yet.)
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type13/Type13Model.h"

namespace kx {

bool Type13Model::GetItem(InfoItem&, uint32_t, uint32_t) {
    return false;
}
uint32_t Type13Model::HasItem(ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}
uint32_t Type13Model::FormatItem(char*, ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}
uint32_t Type13Model::StoreItem(ByteBuffer&, const void*, uint32_t, uint32_t) {
    return 0;
}
std::string Type13Model::ItemText(ByteBuffer&, uint32_t) {
    return {};
}
std::string Type13Model::SerialText(const uint8_t*) {
    return {};
}
bool Type13Model::PasswordText(const uint8_t*, char* text, uint32_t capacity) {
    if (text != nullptr && capacity > 0) {
        text[0] = '\0';
    }
    return false;
}
bool Type13Model::PackPassword(const char*, uint8_t*) {
    return false;
}

} // namespace kx
