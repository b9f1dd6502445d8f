#include "devices/thermometer/Type7Model.h"

#include "devices/thermometer/ThermometerBcd.h"
#include "devices/thermometer/Type7Areas.h"
#include "devices/thermometer/Type7InfoCodec.h"
#include "devices/thermometer/Type7Upload.h"

#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/FileStream.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/ModuleFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace kx {

namespace {

// What a failed allocation of an exchange reports as its size, as the base's transfer requests do.
constexpr uint32_t kTransferRequestBytes = 336;

constexpr uint16_t kExpectedListFlag = 0x0002; // AddTransfer's first flag, on the expected replies
constexpr uint16_t kAllListFlag = 0x1000;      // its second flag, on all three buffers
constexpr uint32_t kDefaultRate = 9600;
constexpr uint8_t kDatabaseArea = 1;
constexpr uint8_t kReadingsArea = 2;
constexpr uint8_t kPasswordArea = 3;
constexpr uint16_t kDatabaseHeaderLength = 13;
constexpr uint32_t kMaxMemoryCount = 0xFFFF - 8; // a memory read's reply L is n + 8

// Access bit that lets any firmware version through.
constexpr uint32_t kAccessAnyFirmware = 0x0004;
// Access bit that takes any serial number bytes.
constexpr uint32_t kAccessAnySerial = 0x0001;

// Group numbers of the extended-information request.
constexpr uint32_t kGroupReadings = 2;
constexpr uint32_t kGroupUsers = 4;

enum class Width : uint8_t { U16, U32, Real };

struct FixedCapability {
    uint32_t id;
    Width width;
    double value;
};

// The answers that do not depend on the firmware; 45, 46, 48, 70 and 74 do.
constexpr FixedCapability kFixedCapabilities[] = {
    {42, Width::Real, 60.0},    {43, Width::Real, 1.0},   {44, Width::U16, 2000},   {47, Width::U16, 7},
    {49, Width::Real, 15300.0}, {50, Width::Real, 255.0}, {51, Width::Real, 255.0}, {52, Width::U16, 64},
    {53, Width::U16, 15},       {54, Width::U16, 65535},  {55, Width::U16, 200},    {56, Width::U16, 16},
    {57, Width::U16, 4},        {58, Width::U16, 15},     {59, Width::U16, 255},    {60, Width::U16, 200},
    {61, Width::U16, 255},      {62, Width::Real, 300.0}, {63, Width::U16, 20},     {64, Width::U16, 20},
    {65, Width::U16, 20},       {66, Width::U16, 15},     {67, Width::U16, 255},    {68, Width::U16, 200},
    {69, Width::Real, 0.0},     {71, Width::Real, -40.0}, {72, Width::U32, 14},     {73, Width::U32, 10},
    {75, Width::U16, 24},
};

constexpr uint32_t kReadingsReserved = 2500; // readings the instrument keeps at most

// Whether the areas a device reads whole (the database and password areas, and the stored readings: the
// smaller of the readings area and count x reading size) each fit in `held` bytes.
bool WholeReadsFit(const uint32_t (&sizes)[4], uint32_t readingCount, uint32_t readingSize, uint64_t held) {
    const uint64_t stored = std::min<uint64_t>(sizes[2], uint64_t{readingCount} * readingSize);
    return sizes[1] <= held && sizes[3] <= held && stored <= held;
}

template <typename T> void Answer(void* out, T value) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
}

bool AnswerWidth(void* out, Width width, double value) {
    switch (width) {
    case Width::U16:
        Answer<uint16_t>(out, static_cast<uint16_t>(value));
        break;
    case Width::U32:
        Answer<uint32_t>(out, static_cast<uint32_t>(value));
        break;
    case Width::Real:
        Answer<double>(out, value);
        break;
    }
    return true;
}

// One exchange of three buffers for a builder to fill.
struct ListExchange {
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    DeviceRequest record;
    ListExchange() { record.Init(&reply, &request, &expected); }
};

// The blocks the information and settings records come from; the first reading is copied into `reading`.
Type7InfoImage InfoImageOf(const DeviceMemory& image, uint8_t (&reading)[type7::kReadingSize2]) {
    const auto keyed = [&image](uint32_t code) -> std::span<const uint8_t> {
        const KeyedEntry* entry = image.Keyed().Find(code);
        if (entry == nullptr || entry->data == nullptr) {
            return {};
        }
        return {entry->data.get(), entry->length};
    };
    Type7InfoImage view;
    view.identity = keyed(0xA1);
    view.configuration = keyed(0xA3);
    view.nameLimits = keyed(0xB1);
    view.clock = keyed(0xB5);
    view.areaTable = keyed(0xC3);
    view.writtenSettings = keyed(kThermometerWriteConfiguration);
    view.writtenAreaSizes = keyed(kThermometerWriteAreaSizes);
    view.holdsSetClock = !keyed(kThermometerSetClock).empty();
    // As many bytes of the first reading as are loaded, up to the larger reading size.
    if (const MemoryArea* area = image.Area(kType7ReadingsKind); area != nullptr) {
        for (uint32_t n = sizeof reading; n > 0; --n) {
            if (area->IsCovered({0, n})) {
                if (area->Read(reading, {0, n}, false)) {
                    view.firstReading = std::span<const uint8_t>(reading, n);
                }
                break;
            }
        }
    }
    return view;
}

// An address inside this library, to find the file it was loaded from.
void ModuleFileAnchor() {}

// The model codes by variant.
constexpr const char* kModelNames[] = {"KX-01", "HY-01", "ROQ-01"};

} // namespace

// Appends exchanges to a list set: each one built by a command builder, given the list's flags, copied
// into the three lists. A failure records its code (the builder's, or 0x20000041 with 336 when a copy
// cannot be made) and ends the list.
class Type7ListBuilder {
public:
    Type7ListBuilder(Type7Model& model, BlockListSet& lists, uint16_t allFlags = 0, uint16_t expectedFlags = 0)
        : model_(model), lists_(lists), commands_(model.Connection()), allFlags_(allFlags),
          expectedFlags_(expectedFlags) {}

    template <typename Build> bool Add(Build build, uint16_t flags = 0) {
        ListExchange exchange;
        if (!build(commands_, exchange.record)) {
            return false;
        }
        exchange.reply.flags |= flags | allFlags_;
        exchange.request.flags |= flags | allFlags_;
        exchange.expected.flags |= flags | allFlags_ | expectedFlags_;
        if (!lists_.Add(exchange.record)) {
            ReportError(model_.Connection(), kErrorOutOfMemory, kTransferRequestBytes);
            return false;
        }
        return true;
    }

    // The speed prefix: a fill-in speed request and a 9600 baud one, both given up quietly when they fail,
    // then the command.
    template <typename Build> bool AddWithPrefix(Build build) { return SpeedPrefix() && Add(build); }

    bool SpeedPrefix() {
        return Add([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestSetSpeed(e, 0, 1); },
                   kBlockGiveUpQuietly) &&
               Add([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestSetSpeed(e, kDefaultRate, 0); },
                   kBlockGiveUpQuietly);
    }

    // [0xBA 9600 when the speed level is not 0], 0xA0.
    bool Identify() {
        if (model_.SpeedLevel() != 0 &&
            !Add([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestSetSpeed(e, kDefaultRate, 0); })) {
            return false;
        }
        return Add([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestIdentity(e); });
    }

    bool LinkStatus() {
        return Add([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestLinkStatus(e); });
    }

    // Reads of `size` bytes of an area from address 0, in chunks of the transfer size less the 8 parameter
    // bytes (8 bytes when the instrument's transfer size leaves no room for more), each with speed prefix.
    bool AreaReads(uint8_t area, uint32_t size) {
        if (!model_.AreaFitsFile(size)) {
            return false;
        }
        const uint32_t chunk = std::min(MemoryChunkSize(model_.TransferSize()), kMaxMemoryCount);
        for (uint32_t address = 0; address < size;) {
            const uint32_t n = std::min(chunk, size - address);
            if (!AddWithPrefix([&](ThermometerCommands& c, DeviceRequest& e) {
                    return c.ReadMemory(e, area, address, static_cast<uint16_t>(n));
                })) {
                return false;
            }
            address += n;
        }
        return true;
    }

    // The stored readings: the smaller of the readings area and reading count x reading size.
    bool ReadingsRead() {
        const uint64_t stored = uint64_t{model_.ReadingCount()} * model_.ReadingSize();
        const uint32_t total = static_cast<uint32_t>(std::min<uint64_t>(model_.AreaSize(kReadingsArea), stored));
        return AreaReads(kReadingsArea, total);
    }

    // Whether the requests already hold a block of the image kind.
    bool Holds(uint32_t kind) const { return lists_.Requests().IndexOf(kind, 0) >= 0; }

private:
    Type7Model& model_;
    BlockListSet& lists_;
    ThermometerCommands commands_;
    uint16_t allFlags_;
    uint16_t expectedFlags_;
};

Type7Model::Type7Model(ConnectionRecord* connection) : DeviceModel(connection), furtherHeader_(connection) {}

bool Type7Model::IsGeneration2() const {
    return versionMajor_ > 1 || (versionMajor_ == 1 && versionMinor_ > 19);
}

bool Type7Model::QueryCapability(uint32_t id, void* out) {
    for (const FixedCapability& capability : kFixedCapabilities) {
        if (capability.id == id) {
            return AnswerWidth(out, capability.width, capability.value);
        }
    }
    const bool generation2 = IsGeneration2();
    switch (id) {
    case 45:
        Fail(kErrorNotSupported);
        return false;
    case 46:
        // Database orientation and ordering flags came after the first firmware.
        if (versionMajor_ > 1 || versionMinor_ != 0) {
            return true;
        }
        Fail(kErrorNotSupported);
        return false;
    case 48:
        Answer<uint16_t>(out, generation2 ? 16 : 12);
        return true;
    case 70:
        Answer<uint32_t>(out, kReadingsReserved * (generation2 ? 10u : 9u));
        return true;
    case 74:
        Answer<uint16_t>(out, static_cast<uint16_t>(ReadingSize()));
        return true;
    default:
        return DeviceModel::QueryCapability(id, out);
    }
}

bool Type7Model::SetCapability(uint32_t, const void*) {
    Fail(kErrorNotSupported);
    return false;
}

bool Type7Model::ReadFrom(FileStream& stream) {
    if (!DeviceModel::ReadFrom(stream)) {
        return false;
    }
    clockReference_.Read(stream); // leaves the reference as it was when it fails
    if (!furtherHeader_.Read(stream)) {
        return false;
    }
    uint16_t protocol = 0;
    uint32_t numbers[8] = {};
    const uint64_t start = stream.Position();
    stream.ReadU16(&protocol);
    for (uint32_t& number : numbers) {
        stream.ReadU32(&number);
    }
    if (stream.Position() == start + sizeof protocol + sizeof numbers) {
        // The sizes come from a file and size the reads of a loaded device's areas: each area within the
        // memory capacity (the instrument's table never gives a larger one), and each area a loaded device
        // reads whole (the database and password areas, and the stored readings) within what the file still
        // holds behind the state, where its image lies.
        const uint32_t capacity = numbers[2];
        const uint32_t sizes[4] = {numbers[4], numbers[5], numbers[6], numbers[7]};
        uint64_t fileSize = 0;
        const uint64_t held = stream.Size(fileSize) && fileSize > stream.Position() ? fileSize - stream.Position() : 0;
        const bool sound =
            std::all_of(std::begin(sizes), std::end(sizes), [capacity](uint32_t size) { return size <= capacity; }) &&
            WholeReadsFit(sizes, numbers[3], ReadingSize(), held);
        if (!sound) {
            stream.SetError(kErrorFileCorrupt, 0, stream.Path());
            return false;
        }
        // The replies the image keeps are the file's too: the area table a loaded device reads from them
        // stays within the same bound.
        fileHolds_ = held;
        filePath_ = stream.Path() != nullptr ? stream.Path() : "";
        protocolWord_ = protocol;
        speedLevel_ = numbers[0];
        linkSpeed_ = numbers[1];
        memoryCapacity_ = numbers[2];
        readingCount_ = numbers[3];
        std::copy(numbers + 4, numbers + 8, areaSizes_);
    }
    return true;
}

bool Type7Model::WriteTo(FileStream& stream) {
    if (!DeviceModel::WriteTo(stream)) {
        return false;
    }
    clockReference_.Write(stream);
    if (!furtherHeader_.Write(stream)) {
        return false;
    }
    stream.WriteU16(protocolWord_)
        .WriteU32(speedLevel_)
        .WriteU32(linkSpeed_)
        .WriteU32(memoryCapacity_)
        .WriteU32(readingCount_);
    for (uint32_t size : areaSizes_) {
        stream.WriteU32(size);
    }
    return true;
}

uint32_t Type7Model::SelectedAccessWord() const {
    if (IsInvalidContext(connection_)) {
        return 0;
    }
    // The temporary word while it is selected, else the alternate word while that is, else the normal one.
    if ((connection_->accessSelector & kAccessSelectTemporary) != 0) {
        return connection_->accessWords[3];
    }
    if ((connection_->accessSelector & kAccessSelectAlternate) != 0) {
        return connection_->accessWords[1];
    }
    return connection_->accessWords[0];
}

bool Type7Model::CheckVersion(uint16_t major, uint16_t minor, uint16_t variantMajor, uint16_t variantMinor) {
    char context[32];
    if (variantMajor != variantMinor || variantMajor > 2) {
        Fail(kErrorDeviceTypeNotSupported);
        return false;
    }
    if (protocolWord_ != 0) {
        std::snprintf(context, sizeof context, "%hu", protocolWord_);
        ReportError(connection_, kErrorHardwareVersionUnsupported, 0, context);
        return false;
    }
    const bool knownFirmware = major == 1 && (minor < 2 || minor == 20);
    if (!knownFirmware && (SelectedAccessWord() & kAccessAnyFirmware) == 0) {
        std::snprintf(context, sizeof context, "%hu.%hu", major, minor);
        ReportError(connection_, kErrorHardwareVersion, 0, context);
        return false;
    }
    if (BothZero(initialisedVersion_[0], initialisedVersion_[1])) {
        ReportError(connection_, 0);
        return true;
    }
    // A database set up by other software: said, but not a reason to stop.
    std::snprintf(context, sizeof context, "%hu.%hu", initialisedVersion_[0], initialisedVersion_[1]);
    ReportError(connection_, kErrorInitialisedVersion, 0, context);
    return true;
}

bool Type7Model::FormatFirmwareVersion(void* record) {
    if (record == nullptr) {
        return CheckVersion(versionMajor_, versionMinor_, part_.VersionMajor(), part_.VersionMinor());
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (platform::LoadLE32(bytes) < kVersionInfoMinimumSize) {
        Fail(kErrorBadArgument);
        return false;
    }
    return CheckVersion(platform::LoadLE16(bytes + 8), platform::LoadLE16(bytes + 10), platform::LoadLE16(bytes + 13),
                        platform::LoadLE16(bytes + 15));
}

bool Type7Model::DecodeImage(void* request, DeviceMemory& image) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    uint8_t firstReading[type7::kReadingSize2] = {};
    const Type7InfoImage view = InfoImageOf(image, firstReading);

    Type7DecodeContext context;
    context.readingSize = IsGeneration2() ? type7::kReadingSize2 : type7::kReadingSize1;
    context.libraryScale = GetOptionsSettings().api.temperatureScale;
    std::copy(std::begin(nameLimits_), std::end(nameLimits_), context.nameLimits);
    char name[kType7ModelNameCapacity] = {};
    GetModelName(name, 1);
    context.modelName = name;
    context.anySerial = (SelectedAccessWord() & kAccessAnySerial) != 0;
    // The reference is the time the clock reply came in, which the block engine takes from the local clock.
    context.clockReference = clockReference_;
    context.now.SetFromLocalClock();

    const Type7DecodeResult result = DecodeType7Information(view, context, *info);
    if (result.nameLimitsRead) {
        std::copy(std::begin(result.nameLimits), std::end(result.nameLimits), nameLimits_);
    }
    // The first channel record describes the probe, with the family's range as its limits: no reply tells
    // them, and a caller holds the limits a user types to that range.
    if (info->channels != nullptr && info->channelCount != 0 && info->channels[0] != nullptr) {
        InformationRequest probe;
        probe.channels = info->channels;
        probe.channelCount = 1;
        FillDefaults(probe);
    }
    return true;
}

bool Type7Model::BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) {
    if (operation != kType7OperationIdentify) {
        Fail(kErrorNotSupported);
        return false;
    }
    return ThermometerCommands(connection_).RequestIdentity(transfer);
}

bool Type7Model::AddTransfer(BlockListSet& lists, uint32_t operation, uint32_t, bool flag, bool secondFlag) {
    Type7ListBuilder build(*this, lists, secondFlag ? kAllListFlag : 0, flag ? kExpectedListFlag : 0);
    switch (operation) {
    case kType7OperationIdentify:
        return build.Identify();
    case kType7OperationPrepare:
    case kType7OperationReset:
        return build.LinkStatus() && build.SpeedPrefix() &&
               build.Add([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestAreaTable(e); }) &&
               build.Add([](ThermometerCommands& c, DeviceRequest& e) {
                   return c.ReadMemory(e, kDatabaseArea, 0, kDatabaseHeaderLength);
               });
    default:
        Fail(kErrorNotSupported);
        return false;
    }
}

bool Type7Model::BuildReadList(BlockListSet& lists, void* request) {
    const auto* info = static_cast<const InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    Type7ListBuilder build(*this, lists);
    if (!build.Identify() || !build.LinkStatus()) {
        return false;
    }
    if ((info->about != nullptr || info->information != nullptr) &&
        !build.AddWithPrefix([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestConfiguration(e); })) {
        return false;
    }
    if ((info->timing != nullptr || info->display != nullptr) &&
        !build.AddWithPrefix([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestNameLimits(e); })) {
        return false;
    }
    if (info->information != nullptr &&
        !build.AddWithPrefix([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestClock(e); })) {
        return false;
    }
    if ((info->memory != nullptr || info->download != nullptr || info->status != nullptr) &&
        !build.AddWithPrefix([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestAreaTable(e); })) {
        return false;
    }
    // The readings are read once, whatever the status record says of them: a second read would fetch the
    // same bytes again.
    if ((info->download != nullptr || info->status != nullptr) && !build.ReadingsRead()) {
        return false;
    }
    return true;
}

bool Type7Model::BuildExtendedInfoList(BlockListSet& lists, void* request) {
    auto* group = static_cast<ExtendedInfoRequest*>(request);
    if (group == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (group->kind == 0) {
        // An old caller's request layout: the context names this library, which is the part to update.
        const std::string file = platform::ModuleFileOf(reinterpret_cast<const void*>(&ModuleFileAnchor));
        ReportError(connection_, kErrorModuleOutOfDate, 0, file.c_str());
        return false;
    }
    Type7ListBuilder build(*this, lists);
    if (!build.Identify() || !build.LinkStatus() ||
        !build.AddWithPrefix([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestConfiguration(e); }) ||
        !build.AddWithPrefix([](ThermometerCommands& c, DeviceRequest& e) { return c.RequestAreaTable(e); })) {
        return false;
    }
    if (!build.Holds(kType7DatabaseKind) && !build.AreaReads(kDatabaseArea, areaSizes_[kDatabaseArea])) {
        return false;
    }
    if (group->selector == kGroupReadings && !build.Holds(kType7ReadingsKind) && !build.ReadingsRead()) {
        return false;
    }
    if (group->selector == kGroupUsers && !build.Holds(kType7PasswordKind) &&
        !build.AreaReads(kPasswordArea, areaSizes_[kPasswordArea])) {
        return false;
    }
    return true;
}

bool Type7Model::EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) {
    const auto* info = static_cast<const InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    uint8_t firstReading[type7::kReadingSize2] = {};
    const Type7InfoImage view = InfoImageOf(image, firstReading);
    Type7EncodeContext context;
    context.libraryScale = GetOptionsSettings().api.temperatureScale;
    context.utcNow.SetFromUtcClock();
    context.localNow.SetFromLocalClock();
    const Type7SettingsPlan plan = PlanType7Settings(*info, view, context);

    Type7ListBuilder build(*this, lists);
    // The readings go with the close of their area; the device counts them as gone once that is written.
    static constexpr uint8_t kOpenAll[] = {kDatabaseArea, kPasswordArea, kReadingsArea};
    static constexpr uint8_t kCloseAll[] = {kReadingsArea, kPasswordArea, kDatabaseArea};
    static constexpr uint8_t kReadingsOnly[] = {kReadingsArea};
    switch (plan.clear) {
    case Type7ReadingsClear::AreaTable: {
        uint32_t databaseSize = areaSizes_[kDatabaseArea];
        for (const ThermometerAreaSize& entry : plan.areaSizes) {
            if (entry.id == kDatabaseArea) {
                databaseSize = std::max(databaseSize, entry.size);
            }
        }
        if (plan.areaSizes.empty() || !build.AddWithPrefix([](ThermometerCommands& c, DeviceRequest& e) {
                return c.BeginAreaUpdate(e, kOpenAll);
            }) ||
            !build.AddWithPrefix(
                [&](ThermometerCommands& c, DeviceRequest& e) { return c.WriteAreaSizes(e, plan.areaSizes); }) ||
            !build.AddWithPrefix([&](ThermometerCommands& c, DeviceRequest& e) {
                return c.EndAreaUpdate(e, kCloseAll, databaseSize);
            })) {
            if (plan.areaSizes.empty()) {
                Fail(kErrorBadArgument);
            }
            return false;
        }
        break;
    }
    case Type7ReadingsClear::ReadingsArea: {
        const ThermometerAreaSize readings[] = {{kReadingsArea, areaSizes_[kReadingsArea]}};
        const uint32_t databaseSize = areaSizes_[kDatabaseArea];
        if (!build.AddWithPrefix(
                [](ThermometerCommands& c, DeviceRequest& e) { return c.BeginAreaUpdate(e, kReadingsOnly); }) ||
            !build.AddWithPrefix(
                [&](ThermometerCommands& c, DeviceRequest& e) { return c.WriteAreaSizes(e, readings); }) ||
            !build.AddWithPrefix([&](ThermometerCommands& c, DeviceRequest& e) {
                return c.EndAreaUpdate(e, kReadingsOnly, databaseSize);
            })) {
            return false;
        }
        break;
    }
    case Type7ReadingsClear::None:
        break;
    }
    if (plan.writeSettings && !build.AddWithPrefix([&](ThermometerCommands& c, DeviceRequest& e) {
            return c.WriteConfiguration(e, plan.settings, plan.text.c_str());
        })) {
        return false;
    }
    if (plan.clockOffset) {
        clockOffset_ = *plan.clockOffset;
    }
    // The clock is filled in just before each attempt, with the offset then in force.
    if (plan.setClock && !build.AddWithPrefix([](ThermometerCommands& c, DeviceRequest& e) { return c.SetClock(e); })) {
        return false;
    }
    return true;
}

bool Type7Model::CompleteIdentity(ByteBuffer& block) {
    if (!TakeDatabaseVersion(block)) {
        return false;
    }
    // A state read from a file is identified from the replies its image keeps: an area table there that
    // the file cannot stand behind fails the identification, as the same sizes in the state fail the read.
    if (!WholeReadsFit(areaSizes_, readingCount_, ReadingSize(), fileHolds_)) {
        ReportError(connection_, kErrorFileCorrupt, 0, filePath_.c_str());
        return false;
    }
    return true;
}

bool Type7Model::AreaFitsFile(uint64_t bytes) {
    if (bytes <= fileHolds_) {
        return true;
    }
    ReportError(connection_, kErrorFileCorrupt, 0, filePath_.c_str());
    return false;
}

bool Type7Model::GetModelName(char* buffer, uint32_t flag) {
    if (buffer == nullptr || flag == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint16_t variant = part_.VersionMajor();
    const char* name = variant < std::size(kModelNames) ? kModelNames[variant] : "";
    std::snprintf(buffer, kType7ModelNameCapacity, "%s", name);
    return true;
}

bool Type7Model::BuildResetRequest(ByteBuffer& out, uint32_t operation) {
    if (operation != kType7OperationReset) {
        return false;
    }
    // What a read of the first two bytes of area 1 answers for an empty database: code, L = 10, the
    // eight parameters echoed (area 1, address 0, two bytes), then the two bytes, both 0.
    static constexpr uint8_t kReply[] = {0xD5, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    out.ResetHeader();
    out.areaKind = kType7DatabaseKind;
    out.address = 0;
    out.regionLength = 2;
    out.prefixLengths = static_cast<uint16_t>(3 | 8 << 8);
    out.exchangeSelector = 7;
    out.replyChecksumType = 7;
    if (!out.Append(kReply, sizeof kReply)) {
        Fail(kErrorOutOfMemory, sizeof kReply);
        return false;
    }
    return true;
}

bool Type7Model::TakeIdentity(ByteBuffer& reply) {
    constexpr uint32_t kIdentityData = 64;
    if (reply.Data() == nullptr || reply.Length() <= kIdentityData || reply.Data()[0] != 0xA1) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint8_t* payload = reply.Data() + 3;
    uint16_t minor = 0;
    uint16_t major = 0;
    if (!DecodeBcd(payload[0], minor) || !DecodeBcd(payload[1], major)) {
        Fail(kErrorMemoryCorrupt);
        return false;
    }
    SetVersion(major, minor);
    SetIdWord(platform::LoadLE16(payload + 34));
    part_.SetVersion(payload[7], payload[6]);
    part_.SetIdWord(0);
    protocolWord_ = payload[8];
    memoryCapacity_ = platform::LoadLE32(payload + 12);
    std::fill(std::begin(initialisedVersion_), std::end(initialisedVersion_), uint16_t{0});
    return FormatFirmwareVersion(nullptr);
}

bool Type7Model::TakeDatabaseVersion(ByteBuffer& block) {
    const uint32_t payload = block.PayloadOffset();
    if (block.areaKind != kType7DatabaseKind || block.address != 0 || block.Data() == nullptr ||
        block.Length() <= payload) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint8_t version = block.Data()[payload];
    initialisedVersion_[0] = version >> 4;
    initialisedVersion_[1] = version & 0x0F;
    initialisedVersion_[2] = 0;
    return FormatFirmwareVersion(nullptr);
}

uint32_t Type7Model::DecodeSpeed(int32_t code) const {
    return DecodeSpeedCode(static_cast<uint8_t>(code < 0 ? speedLevel_ : static_cast<uint32_t>(code)));
}

bool Type7Model::IsPrintableText(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr uint32_t kGroupDatabase = 1;
constexpr uint32_t kLastDatabaseLayout = 3;

// The bytes of an area of the image from address 0 as far as they were loaded, at most `limit` of them.
std::vector<uint8_t> LoadedFromStart(const DeviceMemory& image, uint32_t areaKind, uint32_t limit) {
    const MemoryArea* area = image.Area(areaKind);
    if (area == nullptr || area->Ranges().empty() || area->Ranges().front().offset != 0) {
        return {};
    }
    std::vector<uint8_t> bytes(std::min(area->Ranges().front().length, limit));
    if (!bytes.empty() && !area->Read(bytes.data(), MemoryRange{0, static_cast<uint32_t>(bytes.size())}, false)) {
        return {};
    }
    return bytes;
}

} // namespace

bool Type7Model::EncodeExtendedInfo(BlockListSet& lists, void* request, DeviceMemory& image) {
    const auto* group = static_cast<const ExtendedInfoRequest*>(request);
    if (group == nullptr || group->modelId != GetFamilyCode()) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const bool database = group->selector == kGroupDatabase;
    const uint32_t lastLayout = database ? kLastDatabaseLayout : 1;
    if ((!database && group->selector != kGroupUsers) || group->kind == 0 || group->kind > lastLayout) {
        const std::string file = platform::ModuleFileOf(reinterpret_cast<const void*>(&ModuleFileAnchor));
        ReportError(connection_, kErrorModuleOutOfDate, 0, file.c_str());
        return false;
    }
    if (readingCount_ != 0) {
        Fail(kErrorResetRequired);
        return false;
    }

    // The sizes of the areas as last written, where the image holds an area-size request.
    uint32_t sizes[4];
    std::copy(std::begin(areaSizes_), std::end(areaSizes_), sizes);
    ByteBuffer written;
    written.areaKind = kType7ReplyKind;
    written.address = kThermometerWriteAreaSizes;
    if (image.ReadBlock(written)) {
        ParseAreaSizes(sizes, 4, written);
    }
    const std::vector<uint8_t> databaseArea = LoadedFromStart(image, kType7DatabaseKind, sizes[kDatabaseArea]);
    const std::vector<uint8_t> passwordArea = LoadedFromStart(image, kType7PasswordKind, sizes[kPasswordArea]);

    type7::UploadInstrument instrument;
    instrument.generation2 = IsGeneration2();
    // The orientation and ordering flags came after the first firmware (capability 46).
    instrument.orderingFlags = versionMajor_ > 1 || versionMinor_ != 0;
    instrument.entryNameLimit = nameLimits_[1];
    instrument.subNameLimit = nameLimits_[0];
    instrument.defaultScale = GetOptionsSettings().api.temperatureScale;
    instrument.databaseAreaSize = sizes[kDatabaseArea];
    instrument.databaseArea = databaseArea;
    instrument.passwordArea = passwordArea;

    type7::UploadResult result;
    std::optional<type7::UploadFailure> failure;
    if (database) {
        type7::CallerDatabase records;
        failure = type7::ReadCallerDatabase(group->kind, group->buffer, group->bufferSize, group->entryCount, records);
        if (!failure) {
            result = type7::EncodeDatabaseUpload(instrument, records.database);
        }
    } else {
        std::vector<type7::UploadUser> users;
        failure = type7::ReadCallerUsers(group->buffer, group->bufferSize, group->entryCount, users);
        if (!failure) {
            result = type7::EncodeUserUpload(instrument, users);
        }
    }
    type7::UploadPlan plan;
    if (!failure) {
        failure = result.failure;
    }
    if (!failure) {
        type7::UploadMemory memory;
        memory.transferSize = transferSize_;
        memory.capacity = memoryCapacity_;
        QueryCapability(70, &memory.readingsReserve);
        memory.databaseSize = areaSizes_[kDatabaseArea];
        memory.readingsSize = areaSizes_[kReadingsArea];
        memory.passwordSize = areaSizes_[kPasswordArea];
        failure = type7::PlanUpload(result.images, memory, plan);
    }
    if (failure) {
        ReportError(connection_, failure->code, failure->extended);
        return false;
    }
    return AddUploadList(lists, plan, result.images.database, result.images.passwords);
}

bool Type7Model::AddUploadList(BlockListSet& lists, const type7::UploadPlan& plan, const std::vector<uint8_t>& database,
                               const std::vector<uint8_t>& passwords) {
    Type7ListBuilder build(*this, lists);
    const auto begin = [&](std::span<const uint8_t> ids) {
        return build.AddWithPrefix([&](ThermometerCommands& c, DeviceRequest& e) { return c.BeginAreaUpdate(e, ids); });
    };
    const uint32_t closeWaitSize = plan.unchanged ? areaSizes_[kDatabaseArea] : plan.databaseSize;
    const auto end = [&](uint8_t id) {
        const uint8_t ids[] = {id};
        return build.AddWithPrefix(
            [&](ThermometerCommands& c, DeviceRequest& e) { return c.EndAreaUpdate(e, ids, closeWaitSize); });
    };
    // Memory writes of the whole image from address 0, in chunks of the transfer size less the parameters.
    const auto writes = [&](uint8_t area, const std::vector<uint8_t>& bytes) {
        const uint32_t chunk = std::min(MemoryChunkSize(transferSize_), kMaxMemoryCount);
        for (uint32_t address = 0; address < bytes.size();) {
            const uint32_t n = std::min<uint32_t>(chunk, static_cast<uint32_t>(bytes.size()) - address);
            if (!build.AddWithPrefix([&](ThermometerCommands& c, DeviceRequest& e) {
                    return c.WriteMemory(e, area, address, static_cast<uint16_t>(n), bytes.data() + address);
                })) {
                return false;
            }
            address += n;
        }
        return true;
    };

    static constexpr uint8_t kReadingsOnly[] = {kReadingsArea};
    static constexpr uint8_t kAllAreas[] = {kDatabaseArea, kPasswordArea, kReadingsArea};
    if (plan.unchanged) {
        return begin(kReadingsOnly) && end(kReadingsArea);
    }
    if (!build.Identify() || !build.LinkStatus() || !begin(kAllAreas)) {
        return false;
    }
    if (plan.writeSizes) {
        const ThermometerAreaSize entries[] = {
            {kDatabaseArea, plan.databaseSize}, {kReadingsArea, plan.readingsSize}, {kPasswordArea, plan.passwordSize}};
        if (!build.AddWithPrefix(
                [&](ThermometerCommands& c, DeviceRequest& e) { return c.WriteAreaSizes(e, entries); })) {
            return false;
        }
    }
    return end(kReadingsArea) && (!plan.writePasswords || writes(kPasswordArea, passwords)) && end(kPasswordArea) &&
           (!plan.writeDatabase || writes(kDatabaseArea, database)) && end(kDatabaseArea);
}

} // namespace kx
