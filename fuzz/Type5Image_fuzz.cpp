// The type-5 and type-9 decode over arbitrary status replies, configurations and log memory: the status reply
// to the model's TakeIdentity, the configuration block to OnReply and CompleteIdentity, both to the decode of the
// configuration (DecodeImage with no group selected) into guarded records; the log memory to ParseDataGroup with
// a fresh embedded model (type 1 under type 5, type 4 under type 9), to the header walk as the read list reads
// it (PrepareRequest before each chunk, OnReply after it, the chunk behind its 5-byte echo), and to
// DecodeDataGroup from the whole log and from what the walk read. What a logger answers, or a data file holds,
// is outside input.
//
// Input: an 8-byte header, the status reply (10 bytes), the configuration (202 bytes), then the log memory from
// the log start (capability 42). Missing bytes count as zeros.
//   0   bit 0 type 9 (else type 5); bit 1 readings mode (the groups' checksums checked); bit 2 the log size
//       from the configuration's item 29 (else not known)
//   1   hardware major, 2 hardware minor, 3 model id (the model is made with them)
//   4   the wanted group
//   5   the walk's chunk length - 1 (1 to 256 bytes)
//   6   the status reply's length (more than 10 counts as 10)
//   7   unused
//
// Seeds (fuzz/corpus/Type5Image): the simulated logger's status reply, configuration and log of each sample
// scenario, and the lying groups of the bad-input table, written by
// tests/library/devices/loggers/type5series/Type5BadInput_test.cpp.
//
// Invariants: nothing is written past a caller's record; the walk ends (on every log) and never passes more
// than one group past the wanted one; the device's state is back in the request after a group's decode; in
// readings mode the decode of the wanted group from what the walk read gives the code the decode of the whole
// log gives (the walk skips nothing that group needs), and in either mode so does the parse.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "devices/loggers/type5series/Type5SeriesRecords.h"
#include "kxapi32a.h"

#include "fuzz/GuardedImageInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using kx::Type5SeriesModel;
using kx::imageinput::Block;
using kx::imageinput::GuardedRequest;

constexpr size_t kHeaderBytes = 8;
constexpr size_t kStatusAt = kHeaderBytes;
constexpr size_t kConfigAt = kStatusAt + Type5SeriesModel::kStatusLength;
constexpr size_t kLogAt = kConfigAt + Type5SeriesModel::kConfigLength;
constexpr uint32_t kType1Display = 36;
constexpr uint32_t kType4Display = 52;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
    uint32_t Take() const { return kx::imageinput::TakeCode(record); }
};

// The records of a decode: two channels and the timing record beside the typed record.
struct Records : GuardedRequest {
    explicit Records(uint32_t displaySize) : GuardedRequest(displaySize, 2, true) {}
    void CheckGuards() const { Check(Intact()); }
};

std::unique_ptr<kx::Type5ProductModel> MakeModel(kx::ConnectionRecord* connection, bool type9, const uint8_t* h) {
    if (type9) {
        return std::make_unique<kx::Type9Model>(connection, h[1], h[2], h[3]);
    }
    return std::make_unique<kx::Type5Model>(connection, h[1], h[2], h[3]);
}

// The parse of the group from the log: its code (0 when parsed).
uint32_t Parse(kx::Type5ProductModel& model, const Connection& connection, const std::vector<uint8_t>& log,
               uint32_t group) {
    std::unique_ptr<kx::DeviceModel> embedded = kx::DeviceModelFactory(connection.record, model.EmbeddedType());
    Check(embedded != nullptr);
    std::vector<kx::ByteBuffer> blocks;
    const bool parsed = model.ParseDataGroup(blocks, group, log.data(), static_cast<uint32_t>(log.size()), *embedded);
    const uint32_t code = connection.Take();
    Check(!parsed || !blocks.empty());
    Check(parsed == (code == 0));
    return code;
}

// The group's decode from the image into guarded records: its code (0 when decoded).
uint32_t Decode(kx::Type5ProductModel& model, const Connection& connection, kx::DeviceMemory& image, uint32_t group) {
    Records records(model.EmbeddedType() == 1 ? kType1Display : kType4Display);
    kx::Type5DeviceState own(connection.record);
    records.request.statusWord = group;
    records.request.state = &own;
    const bool decoded = model.DecodeDataGroup(records.request, image);
    records.CheckGuards();
    Check(records.request.state == &own);
    const uint32_t code = connection.Take();
    return decoded ? 0 : (code != 0 ? code : 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr) {
        return 0;
    }
    std::vector<uint8_t> input(data, data + size);
    if (input.size() < kLogAt) {
        input.resize(kLogAt, 0);
    }
    const uint8_t* h = input.data();
    const bool type9 = (h[0] & 1u) != 0;
    const bool checked = (h[0] & 2u) != 0;
    const bool sizeKnown = (h[0] & 4u) != 0;
    const uint32_t wanted = h[4];
    const uint32_t chunk = uint32_t{h[5]} + 1;
    const uint32_t statusLength = std::min<uint32_t>(h[6], Type5SeriesModel::kStatusLength);
    const std::vector<uint8_t> log(input.begin() + kLogAt, input.end());

    Connection connection;
    std::unique_ptr<kx::Type5ProductModel> model = MakeModel(connection.record, type9, h);

    // The status reply and the configuration as the device hands them to the model.
    kx::DeviceMemory image;
    kx::ByteBuffer status =
        Block(kx::kAreaKeyed, Type5SeriesModel::kCommandStatus, input.data() + kStatusAt, statusLength, 0);
    if (statusLength != 0) {
        kx::ByteBuffer copy = status;
        model->TakeIdentity(copy);
        image.StoreBlock(status);
    }
    kx::ByteBuffer config =
        Block(Type5SeriesModel::kAreaConfig, 0, input.data() + kConfigAt, Type5SeriesModel::kConfigLength, 0);
    model->OnReply(config, nullptr);
    {
        kx::ByteBuffer copy = config;
        model->CompleteIdentity(copy);
    }
    image.StoreBlock(config);
    connection.Take();

    // The configuration's decode.
    {
        Records records(kx::type5records::info::kSize);
        kx::Type5DeviceState state(connection.record);
        records.request.state = &state;
        model->DecodeImage(&records.request, image);
        records.CheckGuards();
        connection.Take();
    }
    if (!sizeKnown) {
        model->SetLogSize(Type5SeriesModel::kNone);
    }
    const uint8_t flags = checked ? Type5SeriesModel::kFlagCheckGroups : 0;

    // The parse and the decode from the whole log.
    model->SetFlags(flags);
    const uint32_t parsed = Parse(*model, connection, log, wanted);
    uint32_t logStart = 0;
    model->QueryCapability(42, &logStart);
    kx::DeviceMemory whole;
    if (!log.empty()) {
        whole.StoreBlock(Block(Type5SeriesModel::kAreaLog, logStart, log.data(), static_cast<uint32_t>(log.size()), 0));
    }
    const uint32_t fromWhole = Decode(*model, connection, whole, wanted);

    // The header walk over the log in chunks, then the same parse and decode from what it read.
    kx::imageinput::LogWalk walk = kx::imageinput::WalkLog(*model, log, logStart, chunk, wanted, flags);
    Check(walk.ended);
    connection.Take();
    model->SetFlags(flags);
    Check(Parse(*model, connection, walk.read, wanted) == parsed);
    const uint32_t fromWalk = Decode(*model, connection, walk.walked, wanted);
    if (checked) {
        Check(fromWalk == fromWhole);
    }
    return 0;
}
