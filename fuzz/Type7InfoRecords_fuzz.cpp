// The thermometer's information records decoded from arbitrary replies, and its settings planned from them:
// the replies are outside input, and so is a memory image read back from a file.
//
// Input: a 10-byte header, then up to eight blocks, each a length (u16, low byte first) and that many bytes
// (fewer when the input ends), in this order: replies 0xA1, 0xA3, 0xB1, 0xB5, 0xC3, requests 0xA4 and
// 0xC0, the first reading.
//   0      bit 0: any serial bytes taken; bit 1: first-generation readings; bit 2: the library in
//          Fahrenheit; bit 3: a set-clock request in the image
//   1-2    the information record's size (u16, low byte first; at most 300)
//   3      the display record's size
//   4      the timing record's size (at most 120)
//   5      the status record's layout (0 to 3); 6 its size
//   7      the memory record's flags byte
//   8      the information record's status word, bits 4-5 the clock mode
//   9      unused
//
// Invariants: no record is written past the size its first u32 gives; the text planned holds at most 64
// characters, each a line feed, a form feed or 32 to 127; the settings payload is that text behind seven
// bytes.
#include "devices/thermometer/Type7InfoCodec.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 10;
constexpr size_t kBlocks = 8;
constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// A caller record of the given size with guard bytes behind it.
struct GuardedRecord {
    explicit GuardedRecord(uint32_t size) : size(std::max<uint32_t>(size, 4)), bytes(this->size + kGuard, 0) {
        std::fill(bytes.begin() + this->size, bytes.end(), kGuardByte);
        kx::platform::StoreLE32(bytes.data(), this->size);
    }
    uint8_t* get() { return bytes.data(); }
    void CheckGuard() const {
        Check(kx::platform::LoadLE32(bytes.data()) == size);
        for (uint32_t i = size; i < bytes.size(); ++i) {
            Check(bytes[i] == kGuardByte);
        }
    }
    uint32_t size;
    std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    const uint8_t options = data[0];
    const uint32_t informationSize = std::min<uint32_t>(kx::platform::LoadLE16(data + 1), 300);

    std::vector<std::vector<uint8_t>> blocks(kBlocks);
    size_t at = kHeaderBytes;
    for (size_t i = 0; i < kBlocks && at + 2 <= size; ++i) {
        const size_t length = std::min<size_t>(kx::platform::LoadLE16(data + at), size - at - 2);
        blocks[i].assign(data + at + 2, data + at + 2 + length);
        at += 2 + length;
    }
    kx::Type7InfoImage image;
    image.identity = blocks[0];
    image.configuration = blocks[1];
    image.nameLimits = blocks[2];
    image.clock = blocks[3];
    image.areaTable = blocks[4];
    image.writtenSettings = blocks[5];
    image.writtenAreaSizes = blocks[6];
    image.firstReading = blocks[7];
    image.holdsSetClock = (options & 0x08) != 0;

    GuardedRecord about(kx::kAboutRecordSize);
    GuardedRecord information(informationSize);
    GuardedRecord memory(kx::kMemoryRecordSize);
    GuardedRecord download(kx::kDownloadRecordSize);
    GuardedRecord channel(kx::kChannelRecordSize);
    void* channels[] = {channel.get()};
    GuardedRecord timing(std::min<uint32_t>(data[4], 120));
    GuardedRecord display(data[3]);
    GuardedRecord status(data[6]);
    GuardedRecord probe(24);

    kx::InformationRequest request;
    request.about = about.get();
    request.information = information.get();
    request.memory = memory.get();
    request.download = download.get();
    request.channels = channels;
    request.channelCount = 1;
    request.timing = timing.get();
    request.display = display.get();
    request.status = status.get();
    request.statusLayout = data[5] & 3;
    request.probe = probe.get();

    kx::Type7DecodeContext context;
    context.anySerial = (options & 0x01) != 0;
    context.readingSize = (options & 0x02) != 0 ? 9 : 10;
    context.libraryScale = (options & 0x04) != 0 ? 2 : 1;
    context.modelName = "KX-01";
    context.clockReference.year = 2024;
    context.clockReference.month = 1;
    context.clockReference.day = 1;
    context.now = context.clockReference;
    context.now.AddSeconds(static_cast<int32_t>(data[9]) - 128);
    kx::DecodeType7Information(image, context, request);
    for (const GuardedRecord* record :
         {&about, &information, &memory, &download, &channel, &timing, &display, &status, &probe}) {
        record->CheckGuard();
    }

    // The settings SetInfo would write for the records as decoded, with the request's own flags and mode.
    if (memory.size >= 30) {
        memory.bytes[28] = data[7];
    }
    if (information.size >= 26) {
        information.bytes[24] = data[8];
    }
    kx::Type7EncodeContext encode;
    encode.libraryScale = context.libraryScale;
    encode.utcNow = context.now;
    encode.localNow = context.now;
    const kx::Type7SettingsPlan plan = kx::PlanType7Settings(request, image, encode);
    Check(plan.text.size() <= 64);
    for (const char c : plan.text) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte == '\n' || byte == '\f' || (byte >= 32 && byte <= 127));
    }
    const std::vector<uint8_t> payload = kx::Type7SettingsPayload(plan.settings, plan.text);
    Check(payload.size() == 7 + plan.text.size());
    return 0;
}
