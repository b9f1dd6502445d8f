// The device-level handling of what an instrument answers, before any model sees it, in the families whose
// device frames its own messages: the bit-reversed frames of types 1, 3 and 4 (ReversedFrameLogger), the
// CRC-checked frames of types 5 and 9 (Type5SeriesDevice, with its OnReply), the thermometer's frames
// (Type7Device over ThermometerFrame) and the sum-checked replies of types 13 and 14 (Type13Device). Each
// exchange runs as the block engine runs it on a line (fuzz/DeviceReplyRun.h): the model's hooks, the frames put
// on and taken off, the link's check of the reply's start, the device's checksum check, and a reply that passes
// trimmed, handed to the model and kept on both sides; the identification's reply identifies the instrument and
// the read list is built anew. What an instrument answers is outside input.
//
// Input: fuzz/DeviceReplyInput.h (the device type, then each exchange's index and the bytes the line brought).
// Seeds (fuzz/corpus/DeviceReplies): each family's simulated instrument answering the device's own requests,
// written by tests/library/devices/DeviceReplies_test.cpp.
//
// Invariants: a request's frame comes off as it went on; a reply the device takes is no longer than what the
// line brought; nothing is read or written outside a buffer.
#include "core/base/ConnectionRecord.h"
#include "fuzz/DeviceReplyFamilies.h"
#include "fuzz/DeviceReplyInput.h"
#include "fuzz/DeviceReplyRun.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>

namespace {

constexpr uint32_t kTypes[] = {1, 3, 4, 5, 7, 9, 13, 14};

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || data == nullptr) {
        return 0;
    }
    const bool served = std::find(std::begin(kTypes), std::end(kTypes), data[0]) != std::end(kTypes);
    const uint32_t type = served ? data[0] : kTypes[data[0] % std::size(kTypes)];
    Connection connection;
    kx::fuzz::DeviceReplyRun run(connection.record, type, *kx::fuzz::IdentificationOf(type));
    Check(run.Device() != nullptr);
    kx::fuzz::DeviceReplyInput::ForEach(std::span(data, size),
                                        [&run](uint16_t exchange, std::span<const uint8_t> heard) {
                                            if (run.Send(exchange).empty()) {
                                                return;
                                            }
                                            Check(run.RequestUnframed());
                                            if (run.Hear(heard)) {
                                                Check(run.Reply().Length() <= heard.size());
                                            }
                                        });
    return 0;
}
