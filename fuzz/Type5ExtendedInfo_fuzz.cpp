// The type-5 and type-9 channel group (Type5SeriesModel::DecodeExtendedInfo) over arbitrary status replies and
// configurations: the status reply to the model's TakeIdentity, the configuration block to OnReply and
// CompleteIdentity, both kept in the image, then the group read as a caller reads it, once for its size and
// once into a buffer of that size with a guard behind it. What a logger answers, or a data file holds, is
// outside input.
//
// Input: the header, status reply and configuration of the Type5Image target (fuzz/Type5Image_fuzz.cpp); what
// follows them (the log) is not read. Missing bytes count as zeros.
//   0   bit 0 type 9 (else type 5)
//   1   hardware major, 2 hardware minor, 3 model id (the model is made with them)
//   6   the status reply's length (more than 10 counts as 10)
//   7   the request's status word (only 0 is served)
//
// Seeds (fuzz/corpus/Type5ExtendedInfo): the simulated logger's status reply and configuration of each sample
// scenario, written by tests/library/devices/loggers/type5series/Type5BadInput_test.cpp.
//
// Invariants: the size answered holds the descriptors and the texts they name, and a read into a buffer of
// that size writes nothing past it; each descriptor names a text inside the buffer, ended inside it.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "devices/loggers/type5series/Type5SeriesRecords.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include "fuzz/GuardedImageInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using kx::Type5SeriesModel;
namespace channel = kx::type5records::channel;

constexpr size_t kHeaderBytes = 8;
constexpr size_t kStatusAt = kHeaderBytes;
constexpr size_t kConfigAt = kStatusAt + Type5SeriesModel::kStatusLength;
constexpr size_t kInputBytes = kConfigAt + Type5SeriesModel::kConfigLength;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kLargestBuffer = 1u << 20;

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
    if (data == nullptr) {
        return 0;
    }
    std::vector<uint8_t> input(data, data + std::min(size, kInputBytes));
    input.resize(kInputBytes, 0);
    const uint8_t* h = input.data();
    const bool type9 = (h[0] & 1u) != 0;
    const uint32_t statusLength = std::min<uint32_t>(h[6], Type5SeriesModel::kStatusLength);

    Connection connection;
    std::unique_ptr<kx::DeviceBase> device = kx::DeviceBaseFactory(connection.record, type9 ? 9 : 5);
    Check(device != nullptr);
    std::unique_ptr<kx::Type5ProductModel> model;
    if (type9) {
        model = std::make_unique<kx::Type9Model>(connection.record, h[1], h[2], h[3]);
    } else {
        model = std::make_unique<kx::Type5Model>(connection.record, h[1], h[2], h[3]);
    }

    // The status reply and the configuration as the device hands them to the model and keeps them.
    kx::DeviceMemory image;
    if (statusLength != 0) {
        kx::ByteBuffer status = kx::imageinput::Block(kx::kAreaKeyed, Type5SeriesModel::kCommandStatus,
                                                      input.data() + kStatusAt, statusLength, 0);
        kx::ByteBuffer copy = status;
        model->TakeIdentity(copy);
        image.StoreBlock(status);
    }
    kx::ByteBuffer config = kx::imageinput::Block(Type5SeriesModel::kAreaConfig, 0, input.data() + kConfigAt,
                                                  Type5SeriesModel::kConfigLength, 0);
    model->OnReply(config, nullptr);
    {
        kx::ByteBuffer copy = config;
        model->CompleteIdentity(copy);
    }
    image.StoreBlock(config);

    // The group's size, then the group itself into a buffer of that size.
    kx::Type5DeviceState state(connection.record);
    kx::ExtendedInfoRequest request;
    request.modelId = type9 ? 9 : 5;
    request.selector = 1;
    request.kind = 1;
    request.statusWord = h[7];
    request.state = &state;
    if (!model->DecodeExtendedInfo(&request, image, device.get())) {
        return 0;
    }
    const uint32_t needed = request.sizeNeeded;
    Check(needed >= uint64_t{request.entryCount} * channel::kSize);
    if (needed == 0 || needed > kLargestBuffer) {
        return 0;
    }
    std::vector<uint8_t> buffer(needed + kGuardBytes, kGuard);
    request.buffer = buffer.data();
    request.bufferSize = needed;
    if (!model->DecodeExtendedInfo(&request, image, device.get())) {
        return 0;
    }
    Check(std::all_of(buffer.begin() + needed, buffer.end(), [](uint8_t b) { return b == kGuard; }));
    Check(uint64_t{request.entryCount} * channel::kSize <= needed);
    for (uint32_t i = 0; i < request.entryCount; ++i) {
        const uint32_t name = kx::platform::LoadLE32(buffer.data() + i * channel::kSize + channel::kName);
        Check(name < needed && std::memchr(buffer.data() + name, 0, needed - name) != nullptr);
    }
    return 0;
}
