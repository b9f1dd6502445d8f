// The readings decoder over a descriptor and an image taken from the input:
//   u16 flags, u16 bits per row, u16 bytes per row, u32 start, u32 image bits, u32 image bytes,
//   u32 reading index, u8 channel count (taken modulo 17), then per channel u16 bit offset and u16
//   width, then the image (all little-endian).
// The image is held in a block of exactly its size, so a read outside it is caught. Every channel, one
// beyond the list and a few indices around the one given are decoded. A sample that is not read yields
// 0 with the status bit set; one that is read keeps the status and is no wider than its channel allows.
#include "core/models/ReadingDecoder.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 23;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::platform::LoadLE16;
    using kx::platform::LoadLE32;
    if (size < kHeaderSize) {
        return 0;
    }
    kx::ReadingDescriptor descriptor;
    descriptor.flags = LoadLE16(data);
    descriptor.bitsPerRow = LoadLE16(data + 2);
    descriptor.bytesPerRow = LoadLE16(data + 4);
    descriptor.start = LoadLE32(data + 6);
    descriptor.imageBits = LoadLE32(data + 10);
    descriptor.imageBytes = LoadLE32(data + 14);
    const uint32_t index = LoadLE32(data + 18);
    const size_t channelCount = data[22] % 17;
    if (size < kHeaderSize + 4 * channelCount) {
        return 0;
    }
    std::vector<kx::ReadingChannelLayout> channels(channelCount);
    for (size_t c = 0; c < channelCount; ++c) {
        channels[c].bitOffset = LoadLE16(data + kHeaderSize + 4 * c);
        channels[c].width = LoadLE16(data + kHeaderSize + 4 * c + 2);
    }
    const size_t imageOffset = kHeaderSize + 4 * channelCount;
    const size_t imageSize = size - imageOffset;
    std::unique_ptr<uint8_t[]> image(new uint8_t[imageSize == 0 ? 1 : imageSize]);
    if (imageSize != 0) {
        std::memcpy(image.get(), data + imageOffset, imageSize);
    }
    descriptor.image = std::span<const uint8_t>(image.get(), imageSize);
    descriptor.channels = channels;

    const bool aligned = (descriptor.flags & kx::kReadingByteAligned) != 0;
    const bool nothingReadable = imageSize == 0 || descriptor.imageBytes == 0;
    const uint32_t indices[] = {index, index + 1, index - 1, 0, 0xFFFFFFFFu};
    for (const uint32_t at : indices) {
        for (uint32_t c = 0; c <= channelCount; ++c) {
            uint32_t value = 0xA5A5A5A5u;
            uint16_t status = 0x0101;
            const bool read = kx::ReadingDecoder::Decode(value, status, at, c, descriptor);
            if (!read) {
                Check(value == 0 && status == (0x0101 | kx::kReadingStatusNoSample));
                continue;
            }
            Check(status == 0x0101 && c < channelCount && !nothingReadable);
            const uint16_t width = channels[c].width;
            Check(width != 0);
            if (aligned) {
                Check(value <= (width > 8 ? 0xFFFFu : 0xFFu));
            } else {
                Check(width <= kx::ReadingDecoder::kMaxPackedWidth && descriptor.imageBits != 0);
                Check(width == 32 || value < (uint32_t{1} << width));
            }
        }
    }
    return 0;
}
