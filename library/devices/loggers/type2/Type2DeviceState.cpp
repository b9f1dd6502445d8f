/*
 * Owns the channel objects and clears or replaces the values the decode and the encoder share.
 * Lookups go through ChannelAt, so an empty or out-of-range index yields null or 0 instead of
 * failing. Filling a place leaves the channel count alone; the caller sets it with
 * SetChannelCount.
 */
#include "devices/loggers/type2/Type2DeviceState.h"

#include "core/channels/Channel.h"

#include <algorithm>
#include <cstring>

namespace kx {

Type2DeviceState::Type2DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}

Type2DeviceState::~Type2DeviceState() = default;

uint32_t Type2DeviceState::Reset() {
    DeviceState::Reset();
    std::fill(std::begin(batteryItems_), std::end(batteryItems_), uint16_t{0});
    memoryCount_ = 0;
    tag7Count_ = 0;
    readPosition_ = 0;
    bitOffset_ = 0;
    std::fill(std::begin(itemValues_), std::end(itemValues_), 0u);
    std::fill(std::begin(tag21_), std::end(tag21_), uint8_t{0});
    password_[0] = '\0';
    // Assigning the whole word also drops the pending mark, so a password not yet written is
    // forgotten along with its text.
    statusBits_ = kType2PasswordSecond;
    return 0;
}

void Type2DeviceState::Clear() {
    ClearFlags();
}

void Type2DeviceState::ClearFlags() {
    for (std::unique_ptr<Channel>& channel : channels_) {
        channel.reset();
    }
    channelCount_ = 0;
}

void* Type2DeviceState::GetOwned(uint32_t index) {
    return ChannelAt(index);
}

void Type2DeviceState::SetOwned(uint32_t index, void* object) {
    if (index >= kChannelSlots) {
        return;
    }
    // Handing back the object already held keeps it: releasing it first would delete what is taken.
    if (channels_[index].get() != object) {
        // The cast from void* holds only if the caller passed a Channel*; null empties the place.
        channels_[index].reset(static_cast<Channel*>(object));
    }
}

uint16_t Type2DeviceState::ChannelTypeCode(uint32_t index) const {
    const Channel* channel = ChannelAt(index);
    return channel != nullptr ? channel->TypeCode() : 0;
}

void Type2DeviceState::SetChannelTypeCode(uint32_t index, uint16_t code) {
    if (Channel* channel = ChannelAt(index)) {
        channel->SetTypeCode(code);
    }
}

void Type2DeviceState::SetPassword(const char* text) {
    if (text == nullptr) {
        password_[0] = '\0';
        return;
    }
    // The bound leaves room for the terminator: a 40-character text keeps 31, with the zero at
    // index 31.
    const size_t length = strnlen(text, kPasswordCapacity - 1);
    std::memcpy(password_, text, length);
    password_[length] = '\0';
}

} // namespace kx
