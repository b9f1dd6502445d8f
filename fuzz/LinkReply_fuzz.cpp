// A reply as the transaction engine receives it, over arbitrary bytes: the start-byte scan, fixed and
// variable lengths, the announced length, the trailing checksum and the expected leading bytes.
// Input: flags (bit 0 variable length, bit 1 little-endian length field), the length descriptor (2 bytes,
// little-endian), the checksum type, the nominal reply length, the start byte, the number of expected
// bytes k, the size of the pieces the line delivers, then k expected bytes and the bytes on the line.
// Runs under a fake clock, so that the engine's waits cost nothing.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ReplyLength.h"
#include "link/CommLink.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "tests/library/link/MemoryLink.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 8;

kx::CommProfile FuzzProfile() {
    kx::CommProfile profile{};
    profile.portKind = 1;
    profile.retryCount = 1;
    profile.rxDelay = 5;
    profile.rxMultiplier = 2;
    profile.tx2RxDelayCount = 1;
    profile.tx2RxDelay[0] = 40;
    profile.rxMaxIdlePeriod = 20;
    return profile;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || size > 2 * kx::kMaxReplyLength) {
        return 0;
    }
    const bool variable = (data[0] & 1) != 0;
    const bool littleEndian = (data[0] & 2) != 0;
    const uint16_t descriptor = kx::platform::LoadLE16(data + 1);
    const uint16_t checksumType = data[3] % 11;
    const uint32_t nominal = data[4];
    const uint8_t startByte = data[5];
    const size_t expectedCount = std::min<size_t>(data[6], size - kHeaderBytes);
    const size_t chunk = data[7];
    const uint8_t* expectedBytes = data + kHeaderBytes;
    const uint8_t* wire = expectedBytes + expectedCount;
    const size_t wireSize = size - kHeaderBytes - expectedCount;

    kx::platform::FakeClock clock;
    kx::platform::ScopedClock installed(clock);
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    {
        kx::test::MemoryLink link(record, FuzzProfile());
        link.Open();
        link.Deliver(std::vector<uint8_t>(wire, wire + wireSize), chunk);

        kx::ByteBuffer reply;
        reply.flags = static_cast<uint16_t>((variable ? kx::kBlockVariableLength : 0) |
                                            (littleEndian ? kx::kBlockLengthLittleEndian : 0));
        reply.replyLengthDescriptor = descriptor;
        reply.replyChecksumType = checksumType;
        reply.AddItem(0, 1);
        reply.SetLength(nominal);
        kx::ByteBuffer expected;
        expected.Append(expectedBytes, static_cast<uint32_t>(expectedCount));

        if (link.Receive(&reply, startByte)) {
            // What was kept is the line's bytes from the first start byte on, at least the nominal length
            // and, when variable, never beyond the size cap.
            const uint8_t* first =
                startByte == 0 ? wire : static_cast<const uint8_t*>(std::memchr(wire, startByte, wireSize));
            const size_t offered = first == nullptr ? 0 : wireSize - static_cast<size_t>(first - wire);
            if (reply.Length() < nominal || reply.Length() > offered ||
                (variable && reply.Length() > kx::kMaxReplyLength) ||
                (reply.Length() > 0 && std::memcmp(reply.Data(), first, reply.Length()) != 0)) {
                std::abort();
            }
            const bool matches = link.CompareReply({&reply, nullptr, &expected});
            const bool prefix = expectedCount <= reply.Length() &&
                                (expectedCount == 0 || std::memcmp(reply.Data(), expectedBytes, expectedCount) == 0);
            if (matches != prefix) {
                std::abort();
            }
            kx::TrailingChecksumMatches(reply.Data(), reply.Length(), checksumType);
        } else if (record->errorCode != kx::kErrorNoResponse && record->errorCode != kx::kErrorReplySize) {
            std::abort();
        }
    }
    kx::ConnectionRecord::Destroy(record);
    return 0;
}
