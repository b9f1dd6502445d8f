// The factories by device type, the stand-ins of the families not built yet, asked through a real line to
// the simulated instrument, and identification over them.
#include "devices/DeviceFactories.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "devices/FrameFormats.h"
#include "devices/ProductIdentification.h"
#include "devices/TemplateExtraBlocks.h"
#include "devices/loggers/Type1Family.h"
#include "devices/loggers/Type2Family.h"
#include "devices/loggers/Type5Family.h"
#include "devices/thermometer/Type7Device.h"
#include "devices/thermometer/Type7Model.h"
#include "files/FileDevice.h"
#include "platform/LastError.h"
#include "tests/library/link/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <typeinfo>

// Every allocation of this program goes through malloc, so a test can make the next ones fail.
namespace {
thread_local int allocationsBeforeFailure = -1; // -1: none fails

void* Allocate(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace kx::test {
namespace {

constexpr uint32_t kStaleCode = 0x20000001;

struct FrameValues {
    uint16_t headerLength;
    uint8_t leadByte;
};

// What the three factories make of one device type.
struct TypeCase {
    const char* name;
    uint32_t type;
    const std::type_info* device; // null: none is made
    const std::type_info* model;
    std::optional<FrameValues> frame;
    uint32_t refusedWith; // the code all three record when they make nothing; 0: nothing recorded
    uint32_t templateExtraBlock;
};

const TypeCase kTypeCases[] = {
    {"type 0 is no device type", 0, nullptr, nullptr, std::nullopt, kErrorDeviceTypeNotSupported, 0},
    {"type 1", 1, &typeid(Type1Device), &typeid(Type1Model), FrameValues{1, 0xA5}, 0, 0},
    {"type 2", 2, &typeid(Type2Device), &typeid(Type2Model), FrameValues{2, 0x02}, 0, 38},
    {"type 3 frames as type 1", 3, &typeid(Type3Device), &typeid(Type3Model), FrameValues{1, 0xA5}, 0, 0},
    {"type 4", 4, &typeid(Type4Device), &typeid(Type4Model), FrameValues{1, 0xB3}, 0, 6},
    {"type 5", 5, &typeid(Type5Device), &typeid(Type5Model), FrameValues{1, 0x15}, 0, 24},
    {"type 6 has no classes", 6, nullptr, nullptr, std::nullopt, kErrorDeviceTypeNotSupported, 0},
    {"type 7", 7, &typeid(Type7Device), &typeid(Type7Model), FrameValues{3, 0x5A}, 0, 6},
    {"type 8 is unknown", 8, nullptr, nullptr, std::nullopt, kErrorDeviceTypeNotSupported, 0},
    {"type 9", 9, &typeid(Type9Device), &typeid(Type9Model), FrameValues{1, 0x51}, 0, 0},
    {"type 10", 10, &typeid(Type10Device), &typeid(Type10Model), FrameValues{2, 0x82}, 0, 0},
    {"type 11", 11, &typeid(Type11Device), &typeid(Type11Model), FrameValues{1, 0xAB}, 0, 0},
    {"type 12 has no classes", 12, nullptr, nullptr, std::nullopt, kErrorDeviceTypeNotSupported, 0},
    {"type 13", 13, &typeid(Type13Device), &typeid(Type13Model), FrameValues{1, 0xA3}, 0, 0},
    {"type 14 is type 13 told 14", 14, &typeid(Type13Device), &typeid(Type13Model), FrameValues{1, 0xA3}, 0, 0},
    {"type 15 is unknown", 15, nullptr, nullptr, std::nullopt, kErrorDeviceTypeNotSupported, 0},
    {"type 0xEFFF is unknown", 0xEFFF, nullptr, nullptr, std::nullopt, kErrorDeviceTypeNotSupported, 0},
    {"a data file is a device without model or frame", 0xF000, &typeid(FileDevice), nullptr, std::nullopt, 0, 0},
    {"type 0xF001 is unknown", 0xF001, nullptr, nullptr, std::nullopt, kErrorDeviceTypeNotSupported, 0},
    {"the largest number is unknown", 0xFFFFFFFF, nullptr, nullptr, std::nullopt, kErrorDeviceTypeNotSupported, 0},
};

// A record with a code, an extended value and a context left from before.
void MakeStale(ConnectionRecord* record) {
    record->errorCode = kStaleCode;
    record->extendedError = 7;
    SetConnectionErrorContext(record, "stale");
}

// A refused type leaves exactly the code: extended value 0, no context. A type that was made, or a
// refusal that records nothing, leaves the record as it was.
void ExpectRecorded(ConnectionRecord* record, bool made, uint32_t refusedWith) {
    if (made || refusedWith == 0) {
        EXPECT_EQ(record->errorCode, kStaleCode);
        EXPECT_EQ(record->extendedError, 7u);
        EXPECT_STREQ(record->errorContext, "stale");
    } else {
        EXPECT_EQ(record->errorCode, refusedWith);
        EXPECT_EQ(record->extendedError, 0u);
        EXPECT_STREQ(record->errorContext, "");
    }
}

TEST(DeviceFactories, EachTypeGetsItsClassesOrIsRefused) {
    ScopedConnection record;
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TemplateExtraBlockSize(c.type), c.templateExtraBlock);

        MakeStale(record.get());
        std::unique_ptr<FrameFormat> frame = PacketFormatFactory(record.get(), c.type);
        ExpectRecorded(record.get(), frame != nullptr, c.refusedWith);
        ASSERT_EQ(frame != nullptr, c.frame.has_value());
        if (frame) {
            EXPECT_EQ(frame->GetReplyHeaderLength(), c.frame->headerLength);
            EXPECT_EQ(frame->GetLeadByte(), c.frame->leadByte);
            EXPECT_EQ(frame->DeviceType(), c.type);
            EXPECT_EQ(frame->Connection(), record.get());
        }

        MakeStale(record.get());
        std::unique_ptr<DeviceModel> model = DeviceModelFactory(record.get(), c.type);
        ExpectRecorded(record.get(), model != nullptr, c.refusedWith);
        ASSERT_EQ(model != nullptr, c.model != nullptr);
        if (model) {
            const DeviceModel& made = *model;
            EXPECT_EQ(typeid(made), *c.model);
            // A type-14 model is a type-13 one until the logger's memory gives it a variant.
            EXPECT_EQ(model->GetFamilyCode(), c.type == 14 ? 13u : c.type);
            EXPECT_EQ(model->VersionMajor() + model->VersionMinor() + model->IdWord(), 0);
            EXPECT_EQ(model->Part().VersionMajor() + model->Part().VersionMinor() + model->Part().IdWord(), 0);
            if (auto* series = dynamic_cast<Type5SeriesModel*>(model.get())) {
                // The series initialisation ran: a fresh walk over the data groups, for no group. The three
                // products start it at their log start (8736 on the oldest hardware, as with identity words 0).
                EXPECT_EQ(series->WantedGroup(), 0u);
                EXPECT_EQ(series->GroupsPassed(), 0u);
                EXPECT_EQ(series->SkipOffset(), Type5SeriesModel::kNone);
                EXPECT_EQ(series->TailLength(), Type5SeriesModel::kTailLength);
                EXPECT_EQ(series->GroupLength(), 0u);
                EXPECT_EQ(series->HeaderAddress(), Type5SeriesModel::kLogStartOld);
            }
            if (auto* type1 = dynamic_cast<Type1Model*>(model.get())) {
                EXPECT_EQ(type1->ExtraHeader().Connection(), record.get());
                EXPECT_EQ(type1->ExtraHeader().VersionMajor() + type1->ExtraHeader().IdWord(), 0);
            }
        }

        MakeStale(record.get());
        std::unique_ptr<DeviceBase> device = DeviceBaseFactory(record.get(), c.type);
        ExpectRecorded(record.get(), device != nullptr, c.refusedWith);
        ASSERT_EQ(device != nullptr, c.device != nullptr);
        if (!device) {
            continue;
        }
        const DeviceBase& made = *device;
        EXPECT_EQ(typeid(made), *c.device);
        EXPECT_EQ(device->Owner(), record.get());
        ASSERT_NE(device->State(), nullptr) << "every device makes its state";
        // The thermometer, the type-1, type-2, type-3, type-4, type-5, type-9, type-10 and type-13/14 loggers and
        // the type-11 collector are built; every other family is still a stand-in.
        const bool built = c.type == 7 || c.type == 2 || c.type == 1 || c.type == 3 || c.type == 4 || c.type == 5 ||
                           c.type == 9 || c.type == 10 || c.type == 11 || c.type == 13 || c.type == 14;
        auto* standIn = dynamic_cast<StandInDevice*>(device.get());
        ASSERT_EQ(standIn != nullptr, !built);
        if (standIn != nullptr) {
            EXPECT_EQ(standIn->DeviceType(), c.type);
        }
        EXPECT_EQ(device->DeviceFlags(), c.type == 7 ? 3u
                                         : built     ? (3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes)
                                                     : 0u);

        // The device makes its frame format and, through the model factory it was handed, its model.
        EXPECT_EQ(device->CreateInfoObject(), 1);
        EXPECT_EQ(device->CreateModel(), 1);
        EXPECT_EQ(device->Format() != nullptr, c.frame.has_value());
        ASSERT_EQ(device->Model() != nullptr, c.model != nullptr);
        if (const DeviceModel* model = device->Model(); model != nullptr) {
            EXPECT_EQ(typeid(*model), *c.model);
            EXPECT_EQ(device->Model()->GetFamilyCode(), c.type == 14 ? 13u : c.type);
        }
        EXPECT_EQ(record->errorCode, kStaleCode);
    }
}

TEST(DeviceFactories, WithoutAConnectionRecordNothingIsMadeAndNothingRecorded) {
    for (uint32_t type : {1u, 6u, 7u, 8u, 14u, 0xF000u}) {
        SCOPED_TRACE(type);
        platform::SetThreadLastError(kStaleCode);
        EXPECT_EQ(DeviceBaseFactory(nullptr, type), nullptr);
        EXPECT_EQ(DeviceModelFactory(nullptr, type), nullptr);
        EXPECT_EQ(PacketFormatFactory(nullptr, type), nullptr);
        EXPECT_EQ(platform::GetThreadLastError(), kStaleCode);
    }
}

TEST(DeviceFactories, MemoryThatCannotBeHadIsRecordedWithTheSizeAsked) {
    ScopedConnection record;
    struct Case {
        const char* name;
        std::function<bool()> make; // true when something was made
        int allocationsBefore;
    };
    const Case cases[] = {
        {"device object", [&] { return DeviceBaseFactory(record.get(), 5) != nullptr; }, 0},
        {"the device's state", [&] { return DeviceBaseFactory(record.get(), 5) != nullptr; }, 1},
        {"the thermometer", [&] { return DeviceBaseFactory(record.get(), 7) != nullptr; }, 0},
        {"the data file device", [&] { return DeviceBaseFactory(record.get(), 0xF000) != nullptr; }, 0},
        {"model", [&] { return DeviceModelFactory(record.get(), 14) != nullptr; }, 0},
        {"series model", [&] { return DeviceModelFactory(record.get(), 11) != nullptr; }, 0},
        {"frame format", [&] { return PacketFormatFactory(record.get(), 3) != nullptr; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStale(record.get());
        allocationsBeforeFailure = c.allocationsBefore;
        const bool made = c.make();
        allocationsBeforeFailure = -1;
        EXPECT_FALSE(made);
        EXPECT_EQ(record->errorCode, kErrorOutOfMemory);
        EXPECT_GT(record->extendedError, 0u) << "the size asked";
        EXPECT_TRUE(c.make()) << "with memory to be had it is made";
    }
}

// Every device type stands on a stand-in that answers without touching the line: the version query
// records "device type not supported", the family's operations "not supported", and the simulated
// instrument at the far end of the open line receives nothing.
TEST(DeviceStandIns, AnswerWithoutWritingToTheLine) {
    StoreTestProfile();
    std::unique_ptr<tools::LinkPeer> peer = StartPeer({});
    MapPort(kTestPort, peer->DevicePath());
    ScopedConnection record;
    record->parameters.kind = kConnectionKindSerial;

    for (const TypeCase& c : kTypeCases) {
        // The thermometer, the type-1, type-2, type-3, type-4, type-5, type-9, type-10 and type-13/14 loggers and the
        // type-11 collector are built and talk to their line; their own tests run them against simulated ones. The
        // template device is built too and answers from memory (its tests are with the template file's).
        if (c.device == nullptr || c.type == 7 || c.type == 2 || c.type == 1 || c.type == 3 || c.type == 4 ||
            c.type == 5 || c.type == 9 || c.type == 10 || c.type == 11 || c.type == 13 || c.type == 14 ||
            c.type == kFileDeviceType) {
            continue;
        }
        SCOPED_TRACE(c.name);
        std::unique_ptr<DeviceBase> device = DeviceBaseFactory(record.get(), c.type);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->AttachConnection(kConnectionTypeSerial, "COM7"));
        CommLink* link = device->Holder()->Link();
        link->SetPort(kTestPort);
        ASSERT_TRUE(link->SelectProfile(kTestModel, 0));
        ASSERT_TRUE(device->Holder()->Open()) << record->errorContext;
        EXPECT_TRUE(device->IsLinkReady());

        uint8_t version[22] = {22};
        record->errorCode = 0;
        EXPECT_EQ(device->GetVersionInfo(version, 0), 0);
        EXPECT_EQ(record->errorCode, kErrorDeviceTypeNotSupported);
        record->errorCode = 0;
        EXPECT_EQ(device->GetVersionInfo(nullptr, 0), 0) << "the presence ping";
        EXPECT_EQ(record->errorCode, kErrorDeviceTypeNotSupported);

        ByteBuffer reply;
        uint32_t flags = 0;
        const uint8_t startSettings[36] = {36}; // two start times, a year word and option flags
        const std::pair<const char*, std::function<int32_t()>> operations[] = {
            {"RunOperation", [&] { return device->RunOperation(&reply, 0); }},
            {"ReadModelBlocks", [&] { return device->ReadModelBlocks(&reply, 0); }},
            {"GetCurrentReadings", [&] { return device->GetCurrentReadings(nullptr, &flags); }},
            {"GetReadings", [&] { return device->GetReadings(2, nullptr, 0, 0, 10, 10, 0); }},
            {"SetPassword", [&] { return device->SetPassword("secret", -1, 1, 1); }},
            {"GetChecksumType", [&] { return static_cast<int32_t>(device->GetChecksumType()); }},
            {"QueueStartCommand", [&] { return device->QueueStartCommand(startSettings); }},
        };
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            record->errorCode = 0;
            EXPECT_EQ(operation(), 0);
            EXPECT_EQ(record->errorCode, kErrorNotSupported);
        }
        // So does the model the device makes.
        ASSERT_EQ(device->CreateInfoObject(), 1);
        ASSERT_EQ(device->CreateModel(), 1);
        if (device->Model() != nullptr) {
            record->errorCode = 0;
            EXPECT_FALSE(device->Model()->TakeIdentity(reply));
            // The models of the thermometer and of types 2, 4, 10, 13 and 14 are built: they tell an empty block is
            // no identity reply.
            const bool builtModel =
                c.type == 7 || c.type == 2 || c.type == 4 || c.type == 10 || c.type == 13 || c.type == 14;
            EXPECT_EQ(record->errorCode, builtModel ? kErrorObjectMissing : kErrorNotSupported);
            // A family setting handed to it (the start time of a logger file, id 37) is refused, not dropped;
            // the type-2 and type-4 models keep it.
            const uint8_t startTime[16] = {0xD0, 0x07, 1, 0, 0, 0, 1};
            record->errorCode = 0;
            const bool keeps = c.type == 2 || c.type == 4;
            EXPECT_EQ(device->Model()->SetCapability(37, startTime), keeps);
            EXPECT_EQ(record->errorCode, keeps ? 0u : kErrorNotSupported);
        }
        // Destroying the device closes the line for the next one.
    }
    EXPECT_FALSE(peer->WaitForReceivedBytes(1, 300)) << "a stand-in wrote to the line";
}

// Identification tries the device types in turn and moves on while a type is refused or answers
// "device type not supported".
TEST(DeviceStandIns, IdentificationEndsWithDeviceTypeNotSupported) {
    ScopedConnection record;
    record->parameters.kind = kConnectionKindSerial;
    for (uint32_t type = 0; type < 14; ++type) {
        // The thermometer, the type-1, type-2, type-3, type-4, type-5, type-9, type-10 and type-13 loggers and the
        // type-11 collector are no stand-ins: without a line they find their link missing.
        if (type == 7 || type == 2 || type == 1 || type == 3 || type == 4 || type == 5 || type == 9 || type == 10 ||
            type == 11 || type == 13) {
            continue;
        }
        SCOPED_TRACE(type);
        MakeStale(record.get());
        std::unique_ptr<DeviceBase> device = DeviceBaseFactory(record.get(), type);
        if (device) {
            EXPECT_EQ(device->GetVersionInfo(nullptr, 0), 0);
        }
        EXPECT_EQ(record->errorCode, kErrorDeviceTypeNotSupported) << "every probe ends with a code to move on by";
    }

    // The search ends with the last probe's code: type 13, the last of the default order, is built and finds
    // no line.
    MakeStale(record.get());
    EXPECT_EQ(ProductIdentify(record.get()), nullptr);
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

} // namespace
} // namespace kx::test
