// The "STR0" string resource, which a translation may replace: any bytes are refused with the component
// set's exception, or give a reader whose lookups stay inside the image.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/Zivsrmgr.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::widgets::TZivStringResource;
    try {
        const TZivStringResource resource(std::span<const uint8_t>(data, size));
        // Every entry takes 12 bytes after the 8-byte header.
        if (size < 8 || resource.Count() > (size - 8) / 12) {
            std::abort();
        }
        for (size_t i = 0; i < resource.Count() && i < 512; ++i) {
            const uint32_t id = kx::platform::LoadLE32(data + 8 + 12 * i);
            resource.GetString(id);
            resource.GetString(id + 1);
        }
        resource.GetString(0);
        resource.GetString(0xFFFFFFFF);
    } catch (const kx::widgets::EZivException&) {
    }
    return 0;
}
