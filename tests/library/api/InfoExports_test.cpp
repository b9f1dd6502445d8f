// The information, readings and password exports from the inside: a scripted device object in a handle
// records which of its operations each export calls, and with what, so the tests see the frame run first,
// the caller's record checked before the device is asked, and the arguments packed as the device takes
// them.
#include "api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/EntryTable.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "link/DeviceBase.h"
#include "platform/LastError.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kx::ConnectionRecord;
using kx::DeviceBase;

// One call of a device operation: its name and its arguments, pointers as numbers.
struct Call {
    std::string operation;
    std::vector<uintptr_t> arguments;
    // Equality compares the name and then the arguments by count, order and value, so a whole list
    // of calls can be checked with one EXPECT_EQ.
    bool operator==(const Call&) const = default;
};

// Lets a failed comparison print the calls in readable form, such as about(0x1000, 0x9). The
// stream goes back to decimal after each argument, so that whatever is printed next is not left in
// hexadecimal.
std::ostream& operator<<(std::ostream& out, const Call& call) {
    out << call.operation << "(";
    for (size_t i = 0; i < call.arguments.size(); ++i) {
        out << (i == 0 ? "" : ", ") << std::hex << "0x" << call.arguments[i] << std::dec;
    }
    return out << ")";
}

// Turns a pointer into a number so that it can be logged and compared without being read through.
// A null pointer comes out as 0, which is why the expected calls below write a plain 0 for a
// missing record or text.
uintptr_t P(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

// What the scripted device answers.
struct Script {
    // Some cases set 5, 7 or 9 here to show that the front under test turns a nonzero answer into
    // 1 and does not pass the number through.
    int32_t answer = 1;        // the answer of every int32_t operation
    uint32_t failWith = 0;     // recorded in the device's connection when set
    uint32_t hasPassword = 0;  // HasPassword's answer
    uint32_t logOn = 0;        // LogOn's answer
    uint32_t extendedSize = 0; // what GetExtendedInfo answers in the request
    uint32_t extendedCount = 0;
    uint16_t versionType = 7;   // the device type a version record gets
    bool versionAnswers = true; // a version query with a record
    uint16_t groupModelId = 3;  // GetDataGroup makes a group only for this model id (its second argument)
    // Differs from versionType, so a test can tell whether a type came from the group's device
    // object or from the caller's.
    uint16_t groupVersionType = 11;
    bool groupVersionAnswers = true;
    // Runs last inside an operation, as the caller's progress callback would; it may close the handle and
    // with it the device, so nothing of the device is touched after it.
    std::function<void()> during;
};

// The script, the log and the counter live outside the device objects. One call can involve two
// devices, the caller's and a group's, and the log must still be readable after a callback has
// destroyed the device that wrote to it.
Script script;
std::vector<Call> calls;
// Raised by the constructor and lowered by the destructor of ScriptedDevice, so it shows both a
// device that leaked and one that was destroyed too early.
int devicesAlive = 0;

// A model that answers the password count and the family code the tests set.
class ScriptedModel final : public kx::DeviceModel {
public:
    ScriptedModel(ConnectionRecord* connection, uint16_t passwords, uint32_t family)
        : DeviceModel(connection), passwords_(passwords), family_(family) {}

    // Only id 33 is scripted, and the remaining ids go to the base class. The answer is copied as
    // two bytes, the width of passwords_, so the caller's variable behind out must have room for a
    // uint16_t.
    bool QueryCapability(uint32_t id, void* out) override {
        if (id == 33) {
            std::memcpy(out, &passwords_, sizeof passwords_);
            return true;
        }
        return DeviceModel::QueryCapability(id, out);
    }
    uint32_t GetFamilyCode() override { return family_; }

    // The operations from here on do no work. They leave their arguments untouched and answer
    // false, apart from GetModelName, which answers true without writing a name.
    bool FormatFirmwareVersion(void*) override { return false; }
    bool DecodeImage(void*, kx::DeviceMemory&) override { return false; }
    bool BuildReadList(kx::BlockListSet&, void*) override { return false; }
    bool EncodeConfiguration(kx::BlockListSet&, void*, kx::DeviceMemory&) override { return false; }
    bool TakeIdentity(kx::ByteBuffer&) override { return false; }
    bool CompleteIdentity(kx::ByteBuffer&) override { return false; }
    bool GetItem(kx::InfoItem&, uint32_t, uint32_t) override { return false; }
    bool GetModelName(char*, uint32_t) override { return true; }

private:
    uint16_t passwords_;
    uint32_t family_;
};

class ScriptedDevice : public DeviceBase {
public:
    // The same class plays the caller's device and the device of a data group. The flag only
    // affects the version query: which name it is logged under and which fields of the script
    // answer it.
    explicit ScriptedDevice(ConnectionRecord* connection, bool isGroup = false)
        : DeviceBase(connection, 0), isGroup_(isGroup) {
        ++devicesAlive;
    }
    ~ScriptedDevice() override { --devicesAlive; }

    // The model is built on the device's own connection, so the device must already have one.
    // Without this call model_ stays empty, which is the state the cases without a model rely on.
    void UseModel(uint16_t passwords, uint32_t family) {
        model_ = std::make_unique<ScriptedModel>(connection_, passwords, family);
    }
    void DropModel() { model_.reset(); }

    int32_t CreateInfoObject() override { return 0; }
    int32_t RunOperation(kx::ByteBuffer*, uint32_t) override { return 0; }
    uint16_t GetChecksumType() override { return 0; }
    int32_t ReadModelBlocks(kx::ByteBuffer*, uint32_t) override { return 0; }

    // The frame's presence ping is a version query without a record; it always answers.
    int32_t GetVersionInfo(void* record, uint32_t flags) override {
        // The ping returns before the script is consulted, so neither failWith nor versionAnswers
        // can make the frame fail. A case that scripts a failure therefore still reaches the
        // operation it is about.
        if (record == nullptr) {
            calls.push_back({"ping", {flags}});
            return 1;
        }
        // The word at offset 4 is read before the answer overwrites it, so the log shows what the
        // front had put there: 0 in the case without a model, 0x2A when the model gives that
        // family code.
        uint32_t typeWord = 0;
        std::memcpy(&typeWord, static_cast<uint8_t*>(record) + 4, sizeof typeWord);
        calls.push_back({isGroup_ ? "group version" : "version", {P(record), flags, typeWord}});
        const uint16_t type = isGroup_ ? script.groupVersionType : script.versionType;
        // Only two bytes are written, so the upper half of the word at offset 4 keeps what was
        // there before the query.
        std::memcpy(static_cast<uint8_t*>(record) + 4, &type, sizeof type);
        const bool answers = isGroup_ ? script.groupVersionAnswers : script.versionAnswers;
        // The reason is recorded on this object's own connection. For a group that is the record
        // passed to GetDataGroup and not the caller's, so the front has to carry it over to the
        // caller's handle, as DataGroupFailures checks.
        if (!answers) {
            kx::ReportError(connection_, kx::kErrorNoResponse);
        }
        return answers ? 1 : 0;
    }
    int32_t GetAboutInfo(void* record, uint32_t flags) override { return Answer("about", {P(record), flags}); }
    int32_t GetInfo(kx::InformationRequest* r, uint32_t flags) override { return Answer("info", Packed(r, flags)); }
    int32_t SetInfo(kx::InformationRequest* r, uint32_t flags) override { return Answer("set info", Packed(r, flags)); }
    int32_t GetExtendedInfo(void* request, uint32_t flags) override {
        auto* r = static_cast<kx::ExtendedInfoRequest*>(request);
        // The request is packed into the log before the two answers are stored in it, so the
        // logged values are the ones the front sent. Answer may also run a callback that destroys
        // this device; the writes that follow touch only the request and the global script, so the
        // request must not belong to the device.
        const int32_t answer = Answer("extended", Packed(r, flags));
        r->sizeNeeded = script.extendedSize;
        r->entryCount = script.extendedCount;
        return answer;
    }
    int32_t SetExtendedInfo(void* request, uint32_t flags) override {
        return Answer("set extended", Packed(static_cast<kx::ExtendedInfoRequest*>(request), flags));
    }
    int32_t GetReadings(uint32_t layout, void* record, uint32_t flags, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t argument) override {
        return Answer("readings", {layout, P(record), flags, first, last, count, argument});
    }
    int32_t GetCurrentReadings(void* out, uint32_t* flags) override {
        return Answer("current readings", {P(out), P(flags)});
    }
    std::unique_ptr<DeviceBase> GetDataGroup(ConnectionRecord* record, uint32_t group, uint32_t second,
                                             uint32_t third) override {
        // Logged before the model id is checked, so a refused group appears in the log as well.
        calls.push_back({"data group", {P(record), group, second, third}});
        if (second != script.groupModelId) {
            // A group of another model is refused on the record the group would have used.
            kx::ReportError(record, kx::kErrorBadArgument);
            // Runs after the error is recorded and directly before the return, because the
            // callback may destroy this device. The accepted path below does not run it.
            if (script.during) {
                script.during();
            }
            return nullptr;
        }
        // The new object works on the record it was given, so its errors and its version query use
        // the group's connection. The flag makes it log "group version" and answer from the group
        // fields of the script.
        return std::make_unique<ScriptedDevice>(record, true);
    }
    int32_t ConfirmPassword(const char* text, int32_t length, uint32_t levels) override {
        // The length is logged as an unsigned number, so a -1 that the front passed on would show
        // up as 0xFFFFFFFF instead of the text's real length.
        return Answer("confirm password", {P(text), static_cast<uint32_t>(length), levels});
    }
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override {
        return Answer("set password", {P(text), static_cast<uint32_t>(length), which, level});
    }
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override {
        return Answer("get password", {P(text), level, capacity, flags});
    }
    // HasPassword and LogOn do not go through Answer: failWith, answer and during have no effect
    // on them, and their scripted values are returned in full, including the bits above 16.
    uint32_t HasPassword() override {
        calls.push_back({"has password", {}});
        return script.hasPassword;
    }
    uint32_t LogOn(const char* name, const char* password) override {
        calls.push_back({"log on", {P(name), P(password)}});
        return script.logOn;
    }
    int32_t PasswordProtection(void* record, uint32_t index) override {
        return Answer("password protection", {P(record), index});
    }

private:
    // Common path of the scripted operations that answer int32_t. The order matters: the call is
    // logged and the error reported while the connection is still there, the answer is copied to a
    // local, and the callback comes last because it may destroy this object. After it only the
    // local is used.
    int32_t Answer(const char* operation, std::vector<uintptr_t> arguments) {
        calls.push_back({operation, std::move(arguments)});
        if (script.failWith != 0) {
            kx::ReportError(connection_, script.failWith);
        }
        const int32_t answer = script.answer;
        if (script.during) {
            script.during();
        }
        return answer;
    }
    // Twelve numbers in a fixed order: the nine pointers, then the channel count, the status
    // layout and the flags. The expected lists must follow this order and not the argument order
    // of the exports. In the "info" case the channel count 16 is the fourth argument after the
    // handle but the tenth number here.
    static std::vector<uintptr_t> Packed(const kx::InformationRequest* r, uint32_t flags) {
        return {P(r->about),   P(r->information), P(r->memory), P(r->download),  P(r->channels),  P(r->timing),
                P(r->display), P(r->status),      P(r->probe),  r->channelCount, r->statusLayout, flags};
    }
    // Eight numbers, with sizeNeeded sixth and entryCount seventh. A read is expected to send both
    // as 0, since they are answers. A write uses the second as input, so a count of 2 is logged as
    // 0, 2 in those places.
    static std::vector<uintptr_t> Packed(const kx::ExtendedInfoRequest* r, uint32_t flags) {
        return {r->modelId, r->selector, r->kind, P(r->buffer), r->bufferSize, r->sizeNeeded, r->entryCount, flags};
    }

    bool isGroup_;
};

// A caller's record with its size field set; room for more than the size says.
struct CallerRecord {
    // The buffer is larger than any size the tests announce, so a record that claims 47 bytes is
    // short only by its size field, and a write through it stays inside the array.
    alignas(8) uint8_t bytes[256] = {};
    explicit CallerRecord(uint32_t size) { std::memcpy(bytes, &size, sizeof size); }
    void* get() { return bytes; }
};

// Gives each test a handle on a callback connection with a scripted device put in by hand, so no
// search for a device and no line is involved. The handle owns the device and the member named
// device is only a borrowed pointer, which is dead once the handle is closed.
class DeviceExports : public testing::Test {
protected:
    void SetUp() override {
        // The globals outlive a test, so they are reset before the first device is built.
        // Resetting the counter later would lose that device and leave the count at -1 after
        // TearDown.
        script = Script{};
        calls.clear();
        devicesAlive = 0;
        // The user pointer is a recognisable number that is only compared: the data group test
        // looks for it in the new handle and in its connection.
        handle = kx::NewDeviceHandle(reinterpret_cast<void*>(0x5A5A));
        // The connection has to exist before the next step, because the device is constructed on
        // handle->connection. A failure must stop the test here.
        ASSERT_EQ(Kestralogix_InitCallback(handle, nullptr, 0), 1);
        device = new ScriptedDevice(handle->connection);
        handle->device = device;
    }
    void TearDown() override {
        // Closing the handle destroys the device it owns, so the counter must be back at zero. A
        // test that creates further handles has to close them itself before it ends.
        Kestralogix_CloseDevice(handle);
        EXPECT_EQ(devicesAlive, 0) << "a device object leaked";
    }

    DeviceHandle* handle = nullptr;
    ScriptedDevice* device = nullptr;
};

// Stand-ins for the caller's records the device is handed; the scripted device never reads through them.
void* const kInformation = reinterpret_cast<void*>(0x1004);
// Each address is different, so two pointers packed in each other's place make the logged call
// differ from the expected one.
void* const kMemory = reinterpret_cast<void*>(0x1008);
void* const kDownload = reinterpret_cast<void*>(0x100C);
void* const kChannels = reinterpret_cast<void*>(0x1010);
void* const kTiming = reinterpret_cast<void*>(0x1014);
void* const kDisplay = reinterpret_cast<void*>(0x1018);
void* const kBuffer = reinterpret_cast<void*>(0x2000);

// A table of calls run one after another on the same handle. Each case names the arrangement, the
// call, its result, the device operations expected after the ping and the error left on the
// handle.
TEST_F(DeviceExports, EachFrontChecksThenCallsOneOperation) {
    // The sizes come in pairs on either side of a limit: 151 is refused and 152 accepted for the
    // about record, 21 and 22 for the version record, 47 and 48 for the readings record.
    CallerRecord about151(151), about152(152), version21(21), version22(22), readings47(47), readings48(48);
    // The start values differ from the scripted answers 160 and 4, so the case that checks them
    // passes only if the front has stored both.
    uint32_t outSize = 0xEEEE, outCount = 0xEEEE;
    // Six characters, so a length of -1 has to reach the device as 6, while a given length of 3 is
    // passed on unchanged.
    char text[] = "sesame";
    const char user[] = "ann";
    const char userPassword[] = "pw";
    char passwordOut[32] = {};
    uint8_t protection[12] = {};
    uint32_t currentFlags = 0;
    // Fills the part of a readings call that the chosen export does not use. Reading from first to
    // last carries it as the count; reading the 10 most recent carries it as both first and last.
    const uint32_t all = 0xFFFFFFFFu;
    const Call ping{"ping", {0}};
    // Does nothing, because the loop has already dropped the model of the case before.
    const auto noModel = [](ScriptedDevice&) {};

    struct Case {
        const char* name;
        std::function<void(ScriptedDevice&)> arrange;
        std::function<int32_t()> call;
        int32_t result;
        std::vector<Call> calls; // after the frame's ping
        uint32_t error;          // the handle's last error afterwards
    };
    const Case cases[] = {
        {"about record of 151 bytes",
         noModel,
         [&] { return Kestralogix_GetAboutInfo(handle, about151.get(), 9); },
         0,
         {},
         kx::kErrorBadArgument},
        {"about record of 152 bytes",
         noModel,
         [&] { return Kestralogix_GetAboutInfo(handle, about152.get(), 9); },
         1,
         {{"about", {P(about152.get()), 9}}},
         0},
        {"no about record",
         noModel,
         [&] { return Kestralogix_GetAboutInfo(handle, nullptr, 0); },
         1,
         {{"about", {0, 0}}},
         0},

        {"version record of 21 bytes",
         noModel,
         [&] { return Kestralogix_GetVersionInfo(handle, version21.get()); },
         0,
         {},
         kx::kErrorBadArgument},
        {"version record, no model",
         noModel,
         [&] { return Kestralogix_GetVersionInfo(handle, version22.get()); },
         1,
         {{"version", {P(version22.get()), 0, 0}}},
         0},
        {"version record, the model's family code put in first",
         [](ScriptedDevice& d) { d.UseModel(2, 0x2A); },
         [&] {
             // Overwrites the type the case before left in this shared record, and sets the upper
             // two bytes as well. The logged 0x2A then shows that the front wrote the whole word
             // and not just its lower half. The size field in the first four bytes stays as it
             // was.
             std::memset(version22.bytes + 4, 0xFF, 4);
             return Kestralogix_GetVersionInfo(handle, version22.get());
         },
         1,
         {{"version", {P(version22.get()), 0, 0x2A}}},
         0},
        {"no version record is handed on",
         noModel,
         [&] { return Kestralogix_GetVersionInfo(handle, nullptr); },
         1,
         {ping},
         0},

        {"information request packed",
         noModel,
         [&] {
             // The export takes no about or status record, so the first slot and the status slots
             // of the expected request are 0.
             return Kestralogix_GetInfo(handle, kInformation, kMemory, kDownload, 16, kChannels, kTiming, kDisplay,
                                        0x11);
         },
         1,
         {{"info",
           {0, P(kInformation), P(kMemory), P(kDownload), P(kChannels), P(kTiming), P(kDisplay), 0, 0, 16, 0, 0x11}}},
         0},
        {"set information request packed",
         noModel,
         [&] { return Kestralogix_SetInfo(handle, nullptr, kMemory, nullptr, 1, nullptr, nullptr, kDisplay, 1); },
         1,
         {{"set info", {0, 0, P(kMemory), 0, 0, 0, P(kDisplay), 0, 0, 1, 0, 1}}},
         0},

        {"extended kind 0 refused",
         noModel,
         [&] { return Kestralogix_GetExtendedInfo(handle, 7, 1, 0, nullptr, 0, &outSize, &outCount, 0); },
         0,
         {},
         kx::kErrorNotSupported},
        {"extended kind 0x1000000 refused",
         noModel,
         [&] { return Kestralogix_GetExtendedInfo(handle, 7, 1, 0x1000000, nullptr, 0, &outSize, &outCount, 0); },
         0,
         {},
         kx::kErrorNotSupported},
        {"extended read answers into both out pointers",
         [](ScriptedDevice&) {
             // The scripted size of 160 exceeds the 64 bytes offered on purpose: the size needed
             // must reach the caller even when the buffer is too small. The kind 0xFFFFFF in this
             // case is the highest one accepted, since 0x1000000 is refused.
             script.extendedSize = 160;
             script.extendedCount = 4;
         },
         [&] {
             // The table has no place for a check of the out variables, so it is made here: if
             // either is wrong the case returns -99, which cannot match the expected 1.
             const int32_t answer =
                 Kestralogix_GetExtendedInfo(handle, 7, 1, 0xFFFFFF, kBuffer, 64, &outSize, &outCount, 2);
             return outSize == 160 && outCount == 4 ? answer : -99;
         },
         1,
         {{"extended", {7, 1, 0xFFFFFF, P(kBuffer), 64, 0, 0, 2}}},
         0},
        {"extended read with no out pointers",
         [](ScriptedDevice&) { script.extendedSize = 8; },
         [&] { return Kestralogix_GetExtendedInfo(handle, 7, 4, 1, nullptr, 0, nullptr, nullptr, 0); },
         1,
         {{"extended", {7, 4, 1, 0, 0, 0, 0, 0}}},
         0},
        {"extended write of kind 0 goes to the device",
         noModel,
         [&] { return Kestralogix_SetExtendedInfo(handle, 7, 0, 0, nullptr, 0, 1, 0); },
         1,
         {{"set extended", {7, 0, 0, 0, 0, 0, 1, 0}}},
         0},
        {"extended write of kind 0x1000000 refused",
         noModel,
         [&] { return Kestralogix_SetExtendedInfo(handle, 7, 1, 0x1000000, kBuffer, 36, 1, 0); },
         0,
         {},
         kx::kErrorNotSupported},
        {"extended write packs the count",
         noModel,
         [&] { return Kestralogix_SetExtendedInfo(handle, 7, 1, 3, kBuffer, 72, 2, 5); },
         1,
         {{"set extended", {7, 1, 3, P(kBuffer), 72, 0, 2, 5}}},
         0},

        {"readings record of 47 bytes",
         noModel,
         [&] { return Kestralogix_GetReadings(handle, readings47.get(), 1, 2, 3, 4); },
         0,
         {},
         kx::kErrorBadArgument},
        {"readings from first to last",
         noModel,
         [&] { return Kestralogix_GetReadings(handle, readings48.get(), 1, 2, 3, 4); },
         1,
         {{"readings", {0, P(readings48.get()), 1, 2, 3, all, 4}}},
         0},
        {"readings with no record still go to the device",
         noModel,
         [&] { return Kestralogix_GetReadings(handle, nullptr, 1, 2, 3, 4); },
         1,
         {{"readings", {0, 0, 1, 2, 3, all, 4}}},
         0},
        {"readings of a layout: no size check, answer 1 or 0",
         [](ScriptedDevice&) { script.answer = 5; },
         [&] { return Kestralogix_GetReadingsEx(handle, 2, readings47.get(), 1, 2, 3, 4); },
         1,
         {{"readings", {2, P(readings47.get()), 1, 2, 3, all, 4}}},
         0},
        {"recent readings record of 47 bytes",
         noModel,
         [&] { return Kestralogix_GetRecentReadings(handle, readings47.get(), 1, 10, 4); },
         0,
         {},
         kx::kErrorBadArgument},
        {"recent readings",
         noModel,
         [&] { return Kestralogix_GetRecentReadings(handle, readings48.get(), 1, 10, 4); },
         1,
         {{"readings", {0, P(readings48.get()), 1, all, all, 10, 4}}},
         0},
        {"recent readings of a layout",
         [](ScriptedDevice&) { script.answer = 7; },
         [&] { return Kestralogix_GetRecentReadingsEx(handle, 1, readings47.get(), 1, 10, 4); },
         1,
         {{"readings", {1, P(readings47.get()), 1, all, all, 10, 4}}},
         0},
        {"current readings, answer 1 or 0",
         [](ScriptedDevice&) { script.answer = 9; },
         [&] { return Kestralogix_GetCurrentReadings(handle, kBuffer, &currentFlags); },
         1,
         {{"current readings", {P(kBuffer), P(&currentFlags)}}},
         0},
        {"a device failure keeps the device's reason",
         [](ScriptedDevice&) {
             // Both settings are needed. The answer of 0 makes the front report failure, and
             // failWith puts the reason on the connection, where the handle's last error is
             // expected to find it.
             script.answer = 0;
             script.failWith = kx::kErrorChecksum;
         },
         [&] { return Kestralogix_GetReadings(handle, readings48.get(), 1, 2, 3, 4); },
         0,
         {{"readings", {0, P(readings48.get()), 1, 2, 3, all, 4}}},
         kx::kErrorChecksum},

        {"confirm password with the text's own length",
         noModel,
         [&] { return Kestralogix_ConfirmPassword(handle, text, -1, 0x3); },
         1,
         {{"confirm password", {P(text), 6, 0x3}}},
         0},
        {"confirm password with no text",
         noModel,
         [&] { return Kestralogix_ConfirmPassword(handle, nullptr, -1, 0x1); },
         1,
         {{"confirm password", {0, 0, 0x1}}},
         0},
        {"confirm password with a given length",
         noModel,
         [&] { return Kestralogix_ConfirmPassword(handle, text, 3, 0x1); },
         1,
         {{"confirm password", {P(text), 3, 0x1}}},
         0},
        {"confirm password with a negative length",
         noModel,
         [&] { return Kestralogix_ConfirmPassword(handle, text, -2, 0x1); },
         0,
         {},
         kx::kErrorBadArgument},
        {"confirm password with a length and no text",
         noModel,
         [&] { return Kestralogix_ConfirmPassword(handle, nullptr, 4, 0x1); },
         0,
         {},
         kx::kErrorBadArgument},
        {"set password",
         noModel,
         [&] { return Kestralogix_SetPassword(handle, text, -1, 2, 0x10); },
         1,
         {{"set password", {P(text), 6, 2, 0x10}}},
         0},
        {"get password",
         noModel,
         [&] { return Kestralogix_GetPassword(handle, passwordOut, 0xFFFF, sizeof passwordOut); },
         1,
         {{"get password", {P(passwordOut), 0xFFFF, 32, 0}}},
         0},
        {"has password: the low 16 bits",
         [](ScriptedDevice&) { script.hasPassword = 0x10002; },
         [&] { return Kestralogix_HasPassword(handle); },
         2,
         {{"has password", {}}},
         0},
        {"log on: the low 16 bits",
         [](ScriptedDevice&) { script.logOn = 0x30007; },
         [&] { return Kestralogix_LogOn(handle, user, userPassword); },
         7,
         {{"log on", {P(user), P(userPassword)}}},
         0},
        {"two passwords",
         [](ScriptedDevice& d) { d.UseModel(2, 7); },
         [&] { return Kestralogix_PasswordCount(handle); },
         1,
         {},
         0},
        {"no passwords",
         [](ScriptedDevice& d) { d.UseModel(0, 7); },
         [&] { return Kestralogix_PasswordCount(handle); },
         0,
         {},
         0},
        {"no model: the count is unknown",
         noModel,
         [&] { return Kestralogix_PasswordCount(handle); },
         0,
         {},
         kx::kErrorObjectMissing},
        {"password protection without a record",
         noModel,
         [&] { return Kestralogix_PasswordProtection(handle, nullptr, 0); },
         0,
         {},
         kx::kErrorBadArgument},
        {"password protection",
         noModel,
         [&] { return Kestralogix_PasswordProtection(handle, protection, 1); },
         1,
         {{"password protection", {P(protection), 1}}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        // The model is dropped before arrange runs, so one that an earlier case installed cannot
        // decide the password count or the family code of this one.
        device->DropModel();
        c.arrange(*device);
        // The log is emptied after arrange and directly before the call, so it holds just what the
        // export caused.
        calls.clear();
        // Cases that succeed expect 0 here, so the reason left by a refused case before them has
        // to be removed.
        handle->connection->errorCode = 0;

        EXPECT_EQ(c.call(), c.result);
        // The frame's ping is expected even where the front refuses the arguments, which fixes the
        // order: frame first, checks second. The version query without a record lists a ping of
        // its own, so that case expects two, one from the frame and one from the query handed on.
        std::vector<Call> expected{ping};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(Kestralogix_GetLastError(handle), c.error);
    }
}

// A device call that fails in the frame: the front gives its failure value and asks the device nothing.
TEST_F(DeviceExports, FrameFailureAsksTheDeviceNothing) {
    Kestralogix_CloseConnection(handle);
    handle->connection->parameters.kind = kx::kConnectionKindSerial; // serial, but port 0: not usable
    calls.clear();
    // Failure is -1 here and not 0, because 0 is also what a device without a password can answer.
    // GetAboutInfo on the next line uses 0 for failure.
    EXPECT_EQ(Kestralogix_HasPassword(handle), -1);
    EXPECT_EQ(Kestralogix_GetAboutInfo(handle, nullptr, 0), 0);
    // The reason is read from the thread's last error and not from the handle.
    EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kErrorInvalidHandle);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DeviceExports, CustomDataGoesInAndComesBackWhole) {
    uint8_t out[8];
    // The filler 0xEE tells a byte the export left alone from one it set to zero.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Kestralogix_GetCustomData(handle, out, sizeof out), 4) << "none set: four zero bytes";
    // Only four bytes are reported, yet the whole buffer of eight is zero: the space behind the
    // data is cleared too.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));

    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Kestralogix_SetCustomData(handle, data, sizeof data), 1);
    EXPECT_EQ(Kestralogix_GetCustomData(handle, nullptr, 0), 6) << "without a buffer: the length";
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Kestralogix_GetCustomData(handle, out, 4), 4) << "cut to the buffer";
    // The fifth byte still holds the filler, so nothing was written past the four bytes the caller
    // offered.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 3, 4, 0xEE}));
    EXPECT_EQ(Kestralogix_GetCustomData(handle, out, sizeof out), 6);
    // With room for eight, the six bytes set are followed by two zeros, and the result counts only
    // the six.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));

    EXPECT_EQ(Kestralogix_SetCustomData(handle, nullptr, 0), 1) << "no data clears it";
    EXPECT_EQ(Kestralogix_GetCustomData(handle, nullptr, 0), 4);
    // Closing the handle destroys the fixture's device with it. The handle created next has no
    // device, and TearDown closes that one instead.
    Kestralogix_CloseDevice(handle);
    handle = Kestralogix_CreateDevice();
    EXPECT_EQ(Kestralogix_GetCustomData(handle, out, sizeof out), 0) << "no device: the frame refuses";
}

TEST_F(DeviceExports, DataGroupMakesAHandleOfItsOwn) {
    DeviceHandle* group = reinterpret_cast<DeviceHandle*>(0x1);
    // The group number 4 is expected at the device as 5, while the model id 3 and the last
    // argument 9 are passed on unchanged.
    ASSERT_EQ(Kestralogix_GetDataGroup(handle, &group, 4, script.groupModelId, 9), 1);
    ASSERT_NE(group, nullptr);
    // Stops the test before calls[1] and calls[2] are read. The entry before them is the frame's
    // ping on the caller's device.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1], (Call{"data group", {P(group->connection), 5, script.groupModelId, 9}}))
        << "group n is asked for as n + 1, on the record the new handle keeps";
    // The new device is asked for its version before the handle is handed out, and the type in
    // that answer, 11, is what becomes the handle's deviceType.
    EXPECT_EQ(calls[2].operation, "group version");

    EXPECT_FALSE(kx::IsBadDeviceHandle(group));
    EXPECT_EQ(group->deviceType, script.groupVersionType);
    EXPECT_EQ(group->userPointer, handle->userPointer);
    ASSERT_NE(group->connection, nullptr);
    EXPECT_EQ(group->connection->userPointer, handle->userPointer);
    EXPECT_EQ(group->connection->parameters.kind, uint32_t{KX_CONNECTION_KIND_DATA_GROUP});
    EXPECT_EQ(group->connection->parameters.port, 0u);
    EXPECT_EQ(group->connection->parameters.mode, 0);
    EXPECT_EQ(group->connection->callback, nullptr);
    // The caller's device and the group's device exist side by side, each owned by its own handle,
    // so closing the group's handle below must bring the count down to 1 and leave the caller's
    // device in place.
    EXPECT_EQ(devicesAlive, 2);

    // The new handle is a device handle like any other: its calls go to the group's device object.
    calls.clear();
    EXPECT_EQ(Kestralogix_GetAboutInfo(group, nullptr, 0), 1);
    EXPECT_EQ(calls, (std::vector<Call>{{"ping", {0}}, {"about", {0, 0}}}));
    // CloseDevice answers 0 here, whereas the other exports in these tests answer 1 when they
    // succeed.
    EXPECT_EQ(Kestralogix_CloseDevice(group), 0);
    EXPECT_EQ(devicesAlive, 1);
}

TEST_F(DeviceExports, DataGroupFailures) {
    struct Case {
        const char* name;
        void (*arrange)(Script&);
        // The model id to ask for. 4 does not match the scripted 3, so no group device is built; 3
        // does match, so a device is built first and must be destroyed again when its version
        // query fails.
        uint32_t second;
        uint32_t error;
    };
    const Case cases[] = {
        {"a group of another model id", [](Script&) {}, 4, kx::kErrorBadArgument},
        {"the group's version query fails", [](Script& s) { s.groupVersionAnswers = false; }, 3, kx::kErrorNoResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        c.arrange(script);
        handle->connection->errorCode = 0;
        // A value that is not null, so the check below shows that the front itself cleared the
        // caller's variable on failure.
        DeviceHandle* group = reinterpret_cast<DeviceHandle*>(0x1);
        EXPECT_EQ(Kestralogix_GetDataGroup(handle, &group, 0, c.second, 0), 0);
        EXPECT_EQ(group, nullptr);
        EXPECT_EQ(devicesAlive, 1) << "the group's device object is gone";
        EXPECT_EQ(Kestralogix_GetLastError(handle), c.error) << "the reason reaches the caller's handle";
    }

    calls.clear();
    EXPECT_EQ(Kestralogix_GetDataGroup(handle, nullptr, 0, 3, 0), 0);
    EXPECT_TRUE(calls.empty()) << "no out pointer: nothing is asked";
}

// A progress callback that closes the handle while the device works: the front answers what the device
// answered and touches neither the handle nor the device afterwards (ASan watches).
TEST_F(DeviceExports, CallbackThatClosesTheHandleDuringTheDeviceCall) {
    struct Case {
        const char* name;
        // Takes the handle as a parameter, because each round of the loop creates a handle that
        // does not survive the call.
        std::function<int32_t(DeviceHandle*)> call;
        int32_t result;
    };
    uint32_t size = 0, count = 0;
    const Case cases[] = {
        {"extended read",
         [&](DeviceHandle* h) { return Kestralogix_GetExtendedInfo(h, 7, 1, 2, nullptr, 0, &size, &count, 0); }, 1},
        {"readings", [&](DeviceHandle* h) { return Kestralogix_GetReadingsEx(h, 0, nullptr, 0, 0, 1, 0); }, 1},
        {"a refused data group",
         [&](DeviceHandle* h) {
             // Model id 99 does not match the scripted 3, so the device takes the refusing path,
             // the one in GetDataGroup that runs the callback.
             DeviceHandle* group = nullptr;
             return Kestralogix_GetDataGroup(h, &group, 0, 99, 0);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceHandle* doomed = kx::NewDeviceHandle(nullptr);
        ASSERT_EQ(Kestralogix_InitCallback(doomed, nullptr, 0), 1);
        doomed->device = new ScriptedDevice(doomed->connection);
        script = Script{};
        // Set after the script is reset and with the handle captured by value. The callback closes
        // the handle while the device's operation is still on the call stack, so the device is
        // destroyed before its own method has returned.
        script.during = [doomed] { Kestralogix_CloseDevice(doomed); };
        // The expected result must come from what the device returned, since by now there is no
        // handle or connection left to read it from.
        EXPECT_EQ(c.call(doomed), c.result);
        EXPECT_TRUE(kx::IsBadDeviceHandle(doomed));
        EXPECT_EQ(devicesAlive, 1) << "only the fixture's device is left";
    }
    // Drops the callback, which still holds the pointer to a handle that is already closed, so no
    // later operation can close it a second time.
    script = Script{};
}

// SetPasswordState works on the connection's password table alone: no frame, no device call.
TEST_F(DeviceExports, PasswordStateGrantsAndWithdrawsLevelsForEveryDevice) {
    // An entry for one particular device, made first so the checks below can tell it from the
    // entry that stands for every device.
    handle->connection->entries.Add(0x1, "S1", 5, "pw");
    // The entry just added is still expected further down, so closing the connection must leave
    // the password table in place.
    Kestralogix_CloseConnection(handle);
    handle->connection->parameters.kind = kx::kConnectionKindSerial; // a frame would fail here
    calls.clear();

    const kx::EntryTable& table = handle->connection->entries;
    // The levels are bits of a mask: 0x6 grants 0x2 and 0x4 together, and a name and type that
    // were never added must find them.
    EXPECT_EQ(Kestralogix_SetPasswordState(handle, 0x6, 1), 1);
    EXPECT_EQ(table.Lookup("any device", 9), 0x6u);
    EXPECT_EQ(table.Lookup("S1", 5), 0x1u) << "the device's own entry stays first for it";
    // Withdrawing clears only the bits named: 0x6 without 0x2 leaves 0x4, and the entry stays
    // because it still grants something.
    EXPECT_EQ(Kestralogix_SetPasswordState(handle, 0x2, 0), 1);
    EXPECT_EQ(table.Lookup("any device", 9), 0x4u);
    EXPECT_EQ(Kestralogix_SetPasswordState(handle, 0x4, 0), 1);
    // Withdrawing the last bit removes the entry itself, so the one left is that of S1.
    EXPECT_EQ(table.Count(), 1u) << "the emptied catch-all entry is gone";
    EXPECT_EQ(Kestralogix_SetPasswordState(handle, 0x4, 0), 0) << "nothing left to withdraw";
    EXPECT_TRUE(calls.empty());
}

} // namespace
