// A template that holds what the simulated thermometer answered answers the same records: the database and
// users read from the instrument over a pseudo-terminal are written into a template device, saved in a
// template file and loaded back, and every layout is read from both and compared.
#include "core/base/ConnectionRecord.h"
#include "core/base/ExtendedInfoRequest.h"
#include "devices/DeviceFactories.h"
#include "files/DataFile.h"
#include "files/FileDevice.h"
#include "kxapi32a.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThermometerSerialProfile.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

// The same number is used for the settings value that holds the peer's device path, in the literal
// "COM43" and in SetPort, so these have to change together.
constexpr uint16_t kPort = 43;

// Leaves the terminator out, so Text("") is an empty byte sequence, as for Bert's password.
tools::Bytes Text(const char* text) {
    return tools::Bytes(text, text + std::strlen(text));
}

// The data mixes the cases a record can take: entries with two, one and no sub-entries, action
// lists of two, one and no texts, and users with and without a password.
tools::ThermometerScenario Kitchen() {
    tools::ThermometerScenario scenario;
    // Takes the upper limit before the lower one, while Read prints the lower first.
    const auto sub = [](const char* name, int16_t upper, int16_t lower, uint8_t alarms, uint8_t delay,
                        std::vector<const char*> actions) {
        tools::ThermometerSubEntry entry{Text(name), upper, lower, alarms, delay, {}};
        for (const char* action : actions) {
            entry.actions.push_back(Text(action));
        }
        return entry;
    };
    scenario.entries.push_back(
        {Text("Chicken"),
         {sub("Oven", 1650, 1400, 1, 10, {"Cook on", "Throw away"}), sub("Fridge", 410, 330, 2, 0, {})}});
    // The delay of 255 is the largest its uint8_t can hold; the fridge above has the smallest, 0.
    scenario.entries.push_back({Text("Soup"), {sub("Pot", 2120, 1350, 3, 255, {"Stir"})}});
    scenario.entries.push_back({Text("Salad"), {}});
    scenario.users.push_back({Text("Anna"), "1234", Text("secret"), 0x0100});
    scenario.users.push_back({Text("Bert"), "87654321", Text(""), 0x0003});
    return scenario;
}

// Building a std::string from a null pointer is undefined, so null gets a text of its own, which
// also keeps it apart from an empty text in the comparison.
std::string TextOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string("(null)");
}

// A group's answer as a caller sees it: the count, and each record with its texts, one line each.
struct Answer {
    uint32_t count = 0;
    // Holds copies of the texts rather than pointers, so answers read into different buffers can
    // be compared after those buffers are gone.
    std::vector<std::string> lines;
    // Compares the lines in order, so the same records in another sequence count as a difference.
    bool operator==(const Answer&) const = default;
};

// GoogleTest prints both answers through this when EXPECT_EQ fails, which shows the records that
// differ.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    out << answer.count << " records";
    for (const std::string& line : answer.lines) {
        out << "\n  " << line;
    }
    return out;
}

// A size query, then the group into a buffer of that size, as a caller reads it.
Answer Read(DeviceBase& device, uint32_t part, uint32_t layout, Bytes* raw = nullptr) {
    Answer answer;
    ExtendedInfoRequest sizing;
    sizing.modelId = 7;
    sizing.selector = part;
    sizing.kind = layout;
    EXPECT_EQ(device.GetExtendedInfo(&sizing, 0), 1);
    EXPECT_EQ(sizing.entryCount, 0u) << "a size query gives no records";
    // The filler is not zero, so bytes the device leaves unwritten don't pass for empty fields.
    Bytes buffer(sizing.sizeNeeded, 0xEE);
    // The copy keeps the model, part and layout of the size query, so both calls ask for the same
    // thing.
    ExtendedInfoRequest read = sizing;
    read.buffer = buffer.data();
    read.bufferSize = static_cast<uint32_t>(buffer.size());
    EXPECT_EQ(device.GetExtendedInfo(&read, 0), 1);
    EXPECT_EQ(read.sizeNeeded, buffer.size());
    answer.count = read.entryCount;
    std::ostringstream line;
    if (part == 4) {
        for (uint32_t i = 0; i < answer.count; ++i) {
            KxUserRecord user;
            // Copying the record out avoids reading a struct in place from a byte buffer. The text
            // pointers are copied as they stand and are followed while the buffer still exists.
            std::memcpy(&user, buffer.data() + i * sizeof user, sizeof user);
            line.str("");
            line << user.flags << " " << TextOf(user.name) << " " << TextOf(user.pin) << " " << TextOf(user.password);
            answer.lines.push_back(line.str());
        }
    } else {
        size_t at = 0;
        // Layouts 2 and 3 start with a header, and the records follow right behind it; layout 1
        // has records alone.
        if (layout != 1) {
            KxDatabaseHeader head;
            std::memcpy(&head, buffer.data(), sizeof head);
            // The address differs from one buffer to the next, so only whether it points just past
            // the header is recorded, as 1 or 0.
            line << "head " << head.size << " " << head.flags << " " << head.supportedFlags << " "
                 << (head.firstRecord == buffer.data() + sizeof head);
            answer.lines.push_back(line.str());
            at = sizeof head;
        }
        const size_t stride = layout == 3 ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
        for (uint32_t i = 0; i < answer.count; ++i) {
            // Zeroed first because layouts 1 and 2 fill only the leading plain record. The actions
            // pointer then stays null and the loop below adds nothing.
            KxDatabaseRecordEx r{};
            std::memcpy(&r, buffer.data() + at + i * stride, stride);
            line.str("");
            line << r.record.flags << " " << r.record.readingDelay << " " << r.record.scale << " "
                 << r.record.lowerLimit << " " << r.record.upperLimit << " " << TextOf(r.record.processName) << " "
                 << TextOf(r.record.productName);
            // The actions lie one after another, each with its terminator, and an empty text ends
            // the list. "Cook on" moves the pointer on by 8 bytes to "Throw away", giving " [Cook
            // on] [Throw away]".
            for (const char* action = r.correctiveActions; action != nullptr && *action != '\0';
                 action += std::strlen(action) + 1) {
                line << " [" << action << "]";
            }
            answer.lines.push_back(line.str());
        }
    }
    // Moving hands over the same storage, so pointers inside the records that lead into the buffer
    // stay valid for the caller. A copy would leave them pointing at memory about to be freed.
    if (raw != nullptr) {
        *raw = std::move(buffer);
    }
    return answer;
}

using kx::test::ScopedConnection;

TEST(FileDeviceFromThermometer, ATemplateAnswersTheRecordsTheInstrumentAnswered) {
    ASSERT_TRUE(test::StoreThermometerSerialProfile());

    // Declared before the connection and the instrument, so it is destroyed after them and the far
    // end of the line outlasts its users.
    tools::ThermometerPeer peer(Kitchen());
    peer.Start();
    ASSERT_TRUE(
        platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort), peer.DevicePath()));
    ScopedConnection line;
    line->parameters.kind = kConnectionKindSerial;
    std::unique_ptr<DeviceBase> instrument = DeviceBaseFactory(line.get(), 7);
    ASSERT_NE(instrument, nullptr);
    ASSERT_TRUE(instrument->AttachConnection(kConnectionTypeSerial, "COM43"));
    CommLink* link = instrument->Holder()->Link();
    link->SetPort(kPort);
    ASSERT_TRUE(link->SelectProfile(7, 0));
    ASSERT_TRUE(instrument->Holder()->Open()) << line->errorContext;
    ASSERT_EQ(instrument->GetVersionInfo(nullptr, 0), 1) << std::hex << line->errorCode;

    // The template takes the database in layout 3 and the users in layout 1, as they were read.
    ScopedConnection own;
    // The factory returns the base type; ownership moves to a FileDevice pointer, and the check
    // below catches a device of another type.
    std::unique_ptr<DeviceBase> made = DeviceBaseFactory(own.get(), kFileDeviceType);
    std::unique_ptr<FileDevice> device(dynamic_cast<FileDevice*>(made.release()));
    ASSERT_NE(device, nullptr);
    for (const auto& [part, layout] : {std::pair{1u, 3u}, std::pair{4u, 1u}}) {
        Bytes buffer;
        const Answer read = Read(*instrument, part, layout, &buffer);
        // An empty answer would let the comparison at the end succeed without comparing a record.
        ASSERT_GT(read.count, 0u) << std::hex << line->errorCode;
        ExtendedInfoRequest write;
        write.modelId = 7;
        write.selector = part;
        write.kind = layout;
        write.buffer = buffer.data();
        write.bufferSize = static_cast<uint32_t>(buffer.size());
        write.entryCount = read.count;
        ASSERT_EQ(device->SetExtendedInfo(&write, 0), 1) << std::hex << own->errorCode;
    }
    test::TempDir folder{"template-thermometer"};
    const std::string path = folder.File("kitchen.kxt");
    {
        // The inner block destroys this stream after the commit, before the same path is opened
        // for reading.
        std::unique_ptr<FileStream> file = DataFileFactory(own.get(), kKindTemplateDataFile, path.c_str(),
                                                           FileStream::kOpenRead | FileStream::kOpenWrite, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->SaveFromDevice(device.get()), 1) << std::hex << own->errorCode;
        ASSERT_TRUE(file->Commit());
    }
    // The first template goes away before loading, so the records compared below have to come from
    // the file.
    device.reset();
    std::unique_ptr<FileStream> file = OpenDataFile(own.get(), path.c_str(), FileStream::kOpenRead);
    ASSERT_NE(file, nullptr);
    DeviceBase* loaded = nullptr;
    ASSERT_EQ(file->LoadIntoDevice(&loaded, 0), 1) << std::hex << own->errorCode;
    // The device comes back through a raw pointer, and the test takes over deleting it.
    std::unique_ptr<DeviceBase> templateDevice(loaded);

    // Only layout 3 of the database was stored, so the template has to answer layouts 1 and 2 from
    // those records.
    for (const auto& [part, layout] : {std::pair{1u, 1u}, std::pair{1u, 2u}, std::pair{1u, 3u}, std::pair{4u, 1u}}) {
        SCOPED_TRACE(testing::Message() << "part " << part << " layout " << layout);
        // The instrument is still open and is read afresh in each layout, so the expected answer
        // doesn't come from the data written earlier.
        const Answer expected = Read(*instrument, part, layout);
        EXPECT_GT(expected.count, 0u);
        EXPECT_EQ(Read(*templateDevice, part, layout), expected);
    }
}

} // namespace
} // namespace kx
