#include "files/TemplateInformation.h"

#include "devices/thermometer/Type7InfoCodec.h"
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

} // namespace

void CompleteTemplateInformation(uint32_t deviceType, InformationRequest& request) {
    if (deviceType == kThermometerType) {
        CompleteThermometer(request);
    }
}

} // namespace kx
