#include "devices/loggers/type1/Type1Model.h"

// Stand-in until this file is written: every operation fails.
namespace kx {

bool Type1Model::GetItem(InfoItem&, uint32_t, uint32_t) {
    return false;
}
uint32_t Type1Model::HasItem(ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}

} // namespace kx
