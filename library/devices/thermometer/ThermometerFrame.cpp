/*
 * Puts the link front and checksum around thermometer messages and takes them off again, in place
 * in the caller's buffer. Requests gain both parts, expected replies the front alone, and each
 * form has its matching remover. No state is kept here: the caller supplies the link word, and
 * tests a received reply's checksum before unframing it, because removal checks only the length.
 */
#include "devices/thermometer/ThermometerFrame.h"

#include "core/base/Checksum.h"
#include "platform/ByteOrder.h"

#include <cstring>

namespace kx {

namespace {

void MakeFront(uint8_t (&front)[kThermometerFrontLength], uint16_t linkWord) {
    front[0] = kThermometerLeadByte;
    platform::StoreLE16(front + 1, linkWord);
}

} // namespace

bool AddRequestFrame(ByteBuffer& request, uint16_t linkWord) {
    if (request.Length() == 0 || request.Data() == nullptr) {
        return false;
    }
    // Summed in 64 bits: in 32 bits a length of 0xFFFFFFFE plus 5 would wrap to 3 and pass the
    // capacity test.
    const uint64_t framed = uint64_t{request.Length()} + kThermometerFrameAddition;
    if (framed > 0xFFFFFFFFu) {
        return false;
    }
    // With the whole room there, neither the insertion nor the append below can fail half-way.
    if (request.Capacity() < framed && !request.Reserve(static_cast<uint32_t>(framed))) {
        return false;
    }
    // Must precede the insertion, which moves the code from byte 0 to byte 3.
    if (request.Data()[0] == kThermometerIdentityCommand) {
        linkWord = 0;
    }
    uint8_t front[kThermometerFrontLength];
    MakeFront(front, linkWord);
    if (!request.InsertBytes(front, kThermometerFrontLength, 0)) {
        return false;
    }
    // Compute leaves the finished checksum in its stored byte order in the value bytes.
    Checksum crc(kThermometerChecksumType);
    // Runs after the insertion because the checksum covers the front too.
    crc.Compute(request.Data(), request.Length());
    return request.Append(crc.ValueBytes(), kThermometerChecksumLength);
}

bool AddExpectedFront(ByteBuffer& expected, uint16_t linkWord) {
    // An empty buffer is accepted here and keeps the given link word.
    if (expected.Length() > 0 && expected.Data() != nullptr && expected.Data()[0] == kThermometerIdentityCommand + 1) {
        linkWord = 0;
    }
    uint8_t front[kThermometerFrontLength];
    MakeFront(front, linkWord);
    return expected.InsertBytes(front, kThermometerFrontLength, 0);
}

bool RemoveFrame(ByteBuffer& message) {
    // Exactly 5 bytes pass and leave an empty buffer.
    if (message.Length() < kThermometerFrameAddition) {
        return false;
    }
    message.SetLength(message.Length() - kThermometerChecksumLength); // shrinking never fails
    message.Remove(0, kThermometerFrontLength);
    return true;
}

bool RemoveFront(ByteBuffer& message) {
    if (message.Length() < kThermometerFrontLength) {
        return false;
    }
    message.Remove(0, kThermometerFrontLength);
    return true;
}

bool FrameChecksumMatches(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kThermometerFrameOverhead) {
        return false;
    }
    Checksum crc(kThermometerChecksumType);
    // For 8 bytes, bytes 0 to 5 are summed and compared with bytes 6 and 7.
    crc.Compute(message, length - kThermometerChecksumLength);
    return std::memcmp(crc.ValueBytes(), message + length - kThermometerChecksumLength, kThermometerChecksumLength) ==
           0;
}

} // namespace kx
