#include "core/channels/Channel.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"

// Stand-in until this file is written: every operation fails.
namespace kx {

bool Type1Model::BuildChannels(Type1DeviceState&, ByteBuffer&, ByteBuffer*) {
    return false;
}
std::unique_ptr<Channel> Type1Model::MakeChannel(ByteBuffer&, uint32_t, Channel*, bool, ByteBuffer*) {
    return nullptr;
}

} // namespace kx
