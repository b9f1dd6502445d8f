#include "files/TemplateInformation.h"

#include "core/settings/OptionsSettings.h"
#include "devices/thermometer/Type7InfoCodec.h"
#include "devices/thermometer/Type7Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx {

namespace {

constexpr uint32_t kThermometerType = 7;
// The fixed parts of the thermometer's timing record: [from, to) byte ranges.
constexpr uint32_t kFixedRanges[][2] = {{4, 10}, {52, 100}};
// A typed information record's size and type words, which stay the caller's.
constexpr uint32_t kTypedHead = 8;
// The longest typed information record the thermometer's decoding writes fields into.
constexpr uint32_t kThermometerTypedReach = 46;

void CompleteThermometer(InformationRequest& request) {
    if (request.timing == nullptr) {
        return;
    }
    auto* timing = static_cast<uint8_t*>(request.timing);
    const uint32_t size = platform::LoadLE32(timing);
    if (size <= 10) {
        return;
    }
    // The record an instrument that told nothing yet would give: only its fixed fields are set.
    const uint32_t reach = std::min(size, kFixedRanges[1][1]);
    std::vector<uint8_t> fixed(reach);
    platform::StoreLE32(fixed.data(), reach);
    InformationRequest scratch;
    scratch.timing = fixed.data();
    DecodeType7Information(Type7InfoImage{}, Type7DecodeContext{}, scratch);
    for (const auto& [from, to] : kFixedRanges) {
        const uint32_t end = std::min(to, reach);
        if (from < end) {
            std::memcpy(timing + from, fixed.data() + from, end - from);
        }
    }
}

void FillThermometerDefaults(ConnectionRecord* connection, InformationRequest& missing) {
    // The model as it stands before any instrument answered: its default name limits and capabilities.
    Type7Model model(connection);
    Type7DecodeContext context;
    context.libraryScale = GetOptionsSettings().api.temperatureScale;
    for (uint32_t i = 0; i < 4; ++i) {
        context.nameLimits[i] = model.NameLimit(i);
    }

    // The limits record: decoded from an image that holds nothing, as far as the caller's record reaches;
    // the decoding clears the type word, which stays the caller's.
    std::vector<uint8_t> limits;
    uint32_t limitsSize = 0;
    if (missing.display != nullptr) {
        limitsSize = platform::LoadLE32(static_cast<const uint8_t*>(missing.display));
        limits.assign(std::min(limitsSize, kThermometerTypedReach), 0);
        if (limits.size() >= 4) {
            platform::StoreLE32(limits.data(), static_cast<uint32_t>(limits.size()));
        }
    }
    // The one channel: cleared but for the scale each entry asks for.
    void* channel = missing.channels != nullptr && missing.channelCount != 0 ? missing.channels[0] : nullptr;
    InformationRequest decoded;
    decoded.display = limits.size() > kTypedHead ? limits.data() : nullptr;
    decoded.channels = channel != nullptr ? &channel : nullptr;
    decoded.channelCount = channel != nullptr ? 1 : 0;
    DecodeType7Information(Type7InfoImage{}, context, decoded);
    if (decoded.display != nullptr) {
        std::memcpy(static_cast<uint8_t*>(missing.display) + kTypedHead, limits.data() + kTypedHead,
                    limits.size() - kTypedHead);
    }

    // Then the probe's channel in it, with the family's specification range as its limits.
    if (channel != nullptr) {
        InformationRequest probe;
        probe.channels = &channel;
        probe.channelCount = 1;
        model.FillDefaults(probe);
    }
    for (uint16_t i = 1; missing.channels != nullptr && i < missing.channelCount; ++i) {
        if (missing.channels[i] != nullptr) {
            auto* bytes = static_cast<uint8_t*>(missing.channels[i]);
            std::memset(bytes + 4, 0, kChannelRecordSize - 4);
        }
    }
}

} // namespace

void CompleteTemplateInformation(uint32_t deviceType, InformationRequest& request) {
    if (deviceType == kThermometerType) {
        CompleteThermometer(request);
    }
}

bool HasTemplateDefaults(uint32_t deviceType) {
    return deviceType == kThermometerType;
}

void FillTemplateDefaults(ConnectionRecord* connection, uint32_t deviceType, InformationRequest& missing) {
    if (deviceType == kThermometerType) {
        FillThermometerDefaults(connection, missing);
    }
}

} // namespace kx
