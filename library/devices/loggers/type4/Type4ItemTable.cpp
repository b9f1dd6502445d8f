#include "devices/loggers/type4/Type4Model.h"

#include "core/base/ErrorCodes.h"

// Stand-in until this file is written: no item exists.
namespace kx {

bool Type4Model::GetItem(InfoItem&, uint32_t, uint32_t) {
    Fail(kErrorNotSupported);
    return false;
}
uint32_t Type4Model::HasItem(ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}

} // namespace kx
