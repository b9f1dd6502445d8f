// The device library's exports as the program calls them, checked against the real library through the program's
// own binding: the version check of start-up, the record sizes the library insists on, the refusals the program's
// error messages rely on, and the template and file calls.
#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/binding/LibraryRecords.h"
#include "app/shared/AppGlobals.h"
#include "platform/DynamicLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kx::app {
namespace {

// Runs every library call except the version lookup through the binding that the fixture sets up
// before each test and removes after it. Most tests create a handle without any instrument
// attached, make a call, then read the error kept for that same handle, so a code is only
// meaningful if it is fetched from the handle that failed. Records carry their own size in the
// first four bytes, and the refusal tests falsify that field or a single argument. The last test
// needs no library and checks text reading on a record filled by hand.
constexpr uint32_t kErrorShortRecord = 0x20000013;
constexpr uint32_t kErrorInvalidItem = 0x20000019;
constexpr uint32_t kErrorNotSupported = 0x20000036;

// The binding refers to module_, so the module is a member: it outlives the test body and is
// destroyed only after TearDown has unbound it.
class LibraryServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but GoogleTest still calls TearDown, so
        // unbinding also has to cope with a bind that never happened.
        ASSERT_TRUE(module_.Open("libKXAPI32A.so")) << module_.Error();
        ASSERT_TRUE(BindLibraryApi(&module_));
    }
    void TearDown() override { UnbindLibraryApi(); }

    platform::DynamicLibrary module_;
};

TEST_F(LibraryServicesTest, VersionIsTwoFiveFromBuild44AndOnlyForARecordOf20) {
    auto dllGetVersion = module_.SymbolAs<decltype(&DllGetVersion)>("DllGetVersion");
    ASSERT_NE(dllGetVersion, nullptr);
    KxDllVersionInfo version{sizeof(KxDllVersionInfo), 0, 0, 0, 0};
    ASSERT_EQ(dllGetVersion(&version), 0);
    EXPECT_EQ(version.major, 2u);
    EXPECT_EQ(version.minor, 5u);
    EXPECT_GE(version.build, 44u);
    EXPECT_EQ(version.platform, 1u);
    // 19 and 21 sit on either side of 20, so the size must match exactly; a larger record is
    // refused too. The major number staying 0 shows that a refused record is not filled in.
    for (uint32_t size : {0u, 19u, 21u, 24u}) {
        KxDllVersionInfo other{size, 0, 0, 0, 0};
        EXPECT_NE(dllGetVersion(&other), 0) << size;
        EXPECT_EQ(other.major, 0u) << size;
    }
}

TEST_F(LibraryServicesTest, ShortRecordsAreRefusedBeforeAnythingIsWritten) {
    DeviceHandleHolder owner(LibCreateTemplate(nullptr));
    ASSERT_NE(owner.Handle(), nullptr);

    SizedRecord<kAboutRecordSize> about;
    // Overwrites the size the record already carries, making it one byte too small while the
    // buffer keeps its full length.
    SetRecordU32(about.Data(), 0, kAboutRecordSize - 1);
    EXPECT_EQ(LibGetAboutInfo(owner.Handle(), about.Data(), 0), 0);
    EXPECT_EQ(LibGetLastError(owner.Handle()), kErrorShortRecord);
    EXPECT_EQ(RecordText(about.Data(), kAboutSerialOffset, kAboutSerialWidth), "");

    SizedRecord<kVersionRecordSize> version;
    SetRecordU32(version.Data(), 0, kVersionRecordSize - 1);
    EXPECT_EQ(LibGetVersionInfo(owner.Handle(), version.Data()), 0);
    EXPECT_EQ(LibGetLastError(owner.Handle()), kErrorShortRecord);
    EXPECT_EQ(RecordU32(version.Data(), kVersionDeviceTypeOffset), 0u);

    // The save record of the extended save is 148 bytes or more.
    test::TempDir folder("services");
    SizedRecord<kSaveRecordSize> save;
    SetRecordU32(save.Data(), 0, kSaveRecordSize - 1);
    // The kind is the one used by the successful save further down, which leaves the size as the
    // deliberate error. This call reports it with a different code from the two above.
    SetRecordU32(save.Data(), kSaveRecordKindOffset, kSaveDataFile);
    const std::string path = folder.File("short.kxt");
    EXPECT_EQ(LibraryApi()->SaveFileEx(owner.Handle(), path.c_str(), nullptr, save.Data()), 0);
    EXPECT_EQ(LibGetLastError(owner.Handle()), kErrorInvalidItem);
}

TEST_F(LibraryServicesTest, ExtendedInfoRefusesKindZeroAndKindsFromTwoToThe24th) {
    DeviceHandleHolder owner(LibCreateTemplate(nullptr));
    ASSERT_NE(owner.Handle(), nullptr);
    // 0x1000000 is 2 to the 24th, the first refused value above the accepted range, and 0xFFFFFFFF
    // is the largest a uint32_t can hold.
    for (uint32_t kind : {0u, 0x1000000u, 0xFFFFFFFFu}) {
        uint32_t size = 0;
        uint32_t count = 0;
        EXPECT_EQ(LibGetExtendedInfo(owner.Handle(), kDeviceTypeThermometer, 1, kind, nullptr, 0, &size, &count, 0), 0)
            << kind;
        EXPECT_EQ(LibGetLastError(owner.Handle()), kErrorNotSupported) << kind;
    }
}

TEST_F(LibraryServicesTest, ApiParamsTakeOnlyTheThreeScales) {
    KxApiParams params{kApiParamsSize, 0, 0};
    ASSERT_NE(LibGetApiParams(&params), 0);
    const KxApiParams original = params;
    EXPECT_EQ(params.size, kApiParamsSize);

    // Celsius must stay last: the final read expects it, which proves that none of the refused
    // calls below changed the setting.
    for (uint16_t scale : {kScaleFahrenheit, kScaleKelvin, kScaleCelsius}) {
        KxApiParams changed = original;
        changed.temperatureScale = scale;
        ASSERT_NE(LibSetApiParams(&changed), 0) << scale;
        KxApiParams read{kApiParamsSize, 0, 0};
        ASSERT_NE(LibGetApiParams(&read), 0);
        EXPECT_EQ(read.temperatureScale, scale);
    }
    for (uint16_t scale : {uint16_t{0}, uint16_t{3}, uint16_t{4}}) {
        KxApiParams refused = original;
        refused.temperatureScale = scale;
        EXPECT_EQ(LibSetApiParams(&refused), 0) << scale;
    }
    KxApiParams shortRecord = original;
    shortRecord.size = 7;
    // A valid scale other than the current one, so only the size can cause the refusal, and a
    // change that slipped through would read back as Fahrenheit.
    shortRecord.temperatureScale = kScaleFahrenheit;
    EXPECT_EQ(LibSetApiParams(&shortRecord), 0);
    KxApiParams read{kApiParamsSize, 0, 0};
    ASSERT_NE(LibGetApiParams(&read), 0);
    EXPECT_EQ(read.temperatureScale, kScaleCelsius);
    // The setting outlasts the record passed in, so the starting value is put back.
    ASSERT_NE(LibSetApiParams(&original), 0);
}

TEST_F(LibraryServicesTest, TemplateFileIsRecognisedAndLoadsAsATemplate) {
    test::TempDir folder("services");
    DeviceHandleHolder templateOwner(LibCreateTemplate(nullptr));
    ASSERT_NE(templateOwner.Handle(), nullptr);
    SizedRecord<kVersionRecordSize> version;
    ASSERT_NE(LibGetVersionInfo(templateOwner.Handle(), version.Data()), 0);
    EXPECT_EQ(RecordU32(version.Data(), kVersionDeviceTypeOffset), kDeviceTypeTemplate);

    SizedRecord<kSaveRecordSize> save;
    SetRecordU32(save.Data(), kSaveRecordKindOffset, kSaveDataFile);
    // Given without an extension; the same variable later opens the file, so after the save it
    // must name the file actually written.
    std::string path = folder.File("defaults");
    ASSERT_NE(SaveReadingsFile(templateOwner, path, nullptr, save.Data(), "kxt", kScaleCelsius), 0);

    // Not created as a template, so the template type read after loading comes from the file.
    DeviceHandleHolder loaded(LibCreateDeviceEx(nullptr));
    SizedRecord<kFileAttributesSize> attributes;
    ASSERT_NE(LibGetFileAttributes(loaded.Handle(), path.c_str(), attributes.Data()), 0);
    EXPECT_EQ(FileKindFormat(RecordU32(attributes.Data(), kFileAttributesKindOffset)), kFileFormatTemplateFile);
    ASSERT_NE(LibLoadFile(loaded.Handle(), path.c_str(), nullptr, 0), 0)
        << std::hex << LibGetLastError(loaded.Handle());
    SizedRecord<kVersionRecordSize> loadedVersion;
    ASSERT_NE(LibGetVersionInfo(loaded.Handle(), loadedVersion.Data()), 0);
    EXPECT_EQ(RecordU32(loadedVersion.Data(), kVersionDeviceTypeOffset), kDeviceTypeTemplate);

    // A file that is not there is refused with the system's code, naming it.
    const std::string missing = folder.File("missing.kxt");
    // A fresh handle, so the error cannot be left over from the load above.
    DeviceHandleHolder other(LibCreateDeviceEx(nullptr));
    EXPECT_EQ(LibLoadFile(other.Handle(), missing.c_str(), nullptr, 0), 0);
    EXPECT_EQ(LibGetLastError(other.Handle()), 2u);
    char context[128] = {};
    LibGetLastErrorContext(other.Handle(), context, sizeof context);
    EXPECT_NE(std::string(context).find("missing.kxt"), std::string::npos) << context;
}

TEST(LibraryRecordText, StopsAtTheFieldsEndWithoutATerminator) {
    SizedRecord<kAboutRecordSize> about;
    auto* bytes = static_cast<char*>(about.Data());
    std::memset(bytes + kAboutSerialOffset, 'S', kAboutSerialWidth);
    // 12 bytes are the 11 letters and their terminator, so this text ends before its field does.
    std::memcpy(bytes + kAboutDescriptionOffset, "Thermometer", 12);
    EXPECT_EQ(RecordText(about.Data(), kAboutSerialOffset, kAboutSerialWidth), std::string(kAboutSerialWidth, 'S'));
    EXPECT_EQ(RecordText(about.Data(), kAboutDescriptionOffset, kAboutDescriptionWidth), "Thermometer");
    std::memset(bytes + kAboutDescriptionOffset, 'D', kAboutDescriptionWidth);
    EXPECT_EQ(RecordText(about.Data(), kAboutDescriptionOffset, kAboutDescriptionWidth).size(), kAboutDescriptionWidth);
}

} // namespace
} // namespace kx::app
