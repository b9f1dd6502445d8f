// The type-2 logger's device-level handling of what it answers, before any model sees it: its frames (a front of
// two bytes, the command and its length byte, and on later firmware a frame checksum), the status replies whose
// tag entries the device splits into one block each, and the status byte of a write's answer. Each exchange runs
// as the block engine runs it on a line (fuzz/DeviceReplyRun.h, as the DeviceReplies target runs the other
// families): the model's hooks, the frames put on and taken off, the link's check of the reply's start, the
// device's checksum check, and a reply that passes trimmed, handed to the model and kept on both sides; the
// version reply identifies the logger and the read list is built anew. What a logger answers is outside input.
//
// Input: fuzz/DeviceReplyInput.h (the device type, then each exchange's index and the bytes the line brought);
// the type byte is not read.
// Seeds (fuzz/corpus/DeviceRepliesType2): the simulated type-2 logger answering the device's own requests on two
// versions, written by tests/library/devices/DeviceReplies_test.cpp.
//
// Invariants: a request's frame comes off as it went on; a reply the device takes is no longer than what the
// line brought; nothing is read or written outside a buffer.
#include "core/base/ConnectionRecord.h"
#include "fuzz/DeviceReplyFamilies.h"
#include "fuzz/DeviceReplyInput.h"
#include "fuzz/DeviceReplyRun.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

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
    Connection connection;
    kx::fuzz::DeviceReplyRun run(connection.record, 2, *kx::fuzz::IdentificationOf(2));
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
