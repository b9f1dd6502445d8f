#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/binding/LibraryRecords.h"
#include "app/shared/AppGlobals.h"
#include "framework/Application.h"
#include "platform/DynamicLibrary.h"
#include "tests/app/StandInKxapi.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects what the program writes to the debug output while it lives, and unbinds any table afterwards.
class BindingTest : public ::testing::Test {
protected:
    // The handler captures this fixture, so it must not stay installed after the fixture is gone;
    // the one it replaces is kept for the destructor to put back.
    BindingTest() {
        previous_ = fw::SetDebugOutputHandler([this](const std::string& text) { debugOutput_.push_back(text); });
    }
    // Runs after the test body has ended, when the module objects local to that body are already
    // destroyed. Unbinding here keeps the next test from starting with a table that points into
    // one of them.
    ~BindingTest() override {
        UnbindLibraryApi();
        fw::SetDebugOutputHandler(previous_);
    }

    // One element for each text handed to the handler, in the order written, so a test can check
    // both the number of messages and their wording.
    std::vector<std::string> debugOutput_;

private:
    fw::DebugOutputHandler previous_;
};

// A zeroed save record of the given kind and extra value.
SizedRecord<kSaveRecordSize> SaveRecord(uint32_t kind, uint32_t extra = 0) {
    // Only the kind and the extra value are filled in. With the default extra of 0, callers that
    // don't care about it leave that field as it was.
    SizedRecord<kSaveRecordSize> record;
    SetRecordU32(record.Data(), kSaveRecordKindOffset, kind);
    SetRecordU32(record.Data(), kSaveRecordExtraOffset, extra);
    return record;
}

TEST_F(BindingTest, RealLibraryBindsByNameAndAnswersThroughTheWrappers) {
    platform::DynamicLibrary module;
    ASSERT_TRUE(module.Open("libKXAPI32A.so")) << module.Error();
    // The library was opened by its bare name, so an absolute path here shows that FilePath
    // reports where the loader found the file, not the text passed to Open.
    const std::string filePath = module.FilePath();
    EXPECT_TRUE(std::filesystem::path(filePath).is_absolute()) << filePath;
    EXPECT_EQ(std::filesystem::path(filePath).filename(), "libKXAPI32A.so");
    EXPECT_TRUE(std::filesystem::exists(filePath));

    ASSERT_TRUE(BindLibraryApi(&module));
    ASSERT_NE(LibraryApi(), nullptr);
    EXPECT_NE(LibraryApi()->SaveFileEx, nullptr);
    EXPECT_TRUE(HasDeriveTemplate());
    // A bind that finds what it needs is silent; the debug output is written to when a required
    // name is missing.
    EXPECT_THAT(debugOutput_, IsEmpty());

    DeviceHandle* device = LibCreateDeviceEx(nullptr);
    ASSERT_NE(device, nullptr);
    // The library answers 0 for a close, done or not; the program never looks at the answer.
    static_cast<void>(LibCloseDevice(device));

    // Declared after the module, so at the end of the test the holder closes the template first,
    // while the table is still bound and the module object still exists.
    DeviceHandleHolder templateOwner(LibCreateTemplate(nullptr));
    ASSERT_NE(templateOwner.Handle(), nullptr);
    SizedRecord<kVersionRecordSize> version;
    ASSERT_NE(LibGetVersionInfo(templateOwner.Handle(), version.Data()), 0);
    // A template is reached through the same handle type as a device; the device type in the
    // version record is what tells the two apart.
    EXPECT_EQ(RecordU32(version.Data(), kVersionDeviceTypeOffset), kDeviceTypeTemplate);

    // A short about record is refused before the device is asked.
    SizedRecord<kAboutRecordSize> about;
    // Offset 0 holds the record's own size. Lowering it by one makes the record count as too
    // short, although the buffer behind it keeps its full length.
    SetRecordU32(about.Data(), 0, kAboutRecordSize - 1);
    EXPECT_EQ(LibGetAboutInfo(templateOwner.Handle(), about.Data(), 0), 0);
    EXPECT_EQ(LibGetLastError(templateOwner.Handle()), 0x20000013u);
}

// Each entry of the table holds the export of its own name, in the order the table declares them.
TEST_F(BindingTest, EveryEntryHoldsTheExportOfItsName) {
    // The position matters as much as the name: SaveFileEx stands at index 23 here and must be the
    // entry at index 23 of the table. The array is sized by the table's count, so an extra name
    // does not compile, while a forgotten one leaves a null pointer at the end. The four parameter
    // functions are exported without the common prefix.
    static const char* const kNames[kLibraryFunctionCount] = {
        "Kestralogix_GetAboutInfo",
        "Kestralogix_GetCurrentReadings",
        "Kestralogix_GetCustomData",
        "Kestralogix_GetExtendedInfo",
        "Kestralogix_GetInfo",
        "Kestralogix_GetReadings",
        "Kestralogix_GetRecentReadings",
        "Kestralogix_GetVersionInfo",
        "Kestralogix_SetCustomData",
        "Kestralogix_SetExtendedInfo",
        "Kestralogix_SetInfo",
        "Kestralogix_ConfirmPassword",
        "Kestralogix_GetPassword",
        "Kestralogix_HasPassword",
        "Kestralogix_LogOn",
        "Kestralogix_PasswordCount",
        "Kestralogix_PasswordProtection",
        "Kestralogix_SetPassword",
        "Kestralogix_SetPasswordState",
        "Kestralogix_DeleteLogCycle",
        "Kestralogix_GetFileAttributes",
        "Kestralogix_LoadFile",
        "Kestralogix_SaveFile",
        "Kestralogix_SaveFileEx",
        "Kestralogix_SetFilePassword",
        "Kestralogix_CreateDeviceEx",
        "Kestralogix_CloseDevice",
        "Kestralogix_ResetDevice",
        "Kestralogix_InitCallback",
        "Kestralogix_InitSerialConnection",
        "Kestralogix_SetIdentifyOrder",
        "Kestralogix_GetLastError",
        "Kestralogix_GetLastErrorContext",
        "Kestralogix_GetLastErrorEx",
        "GetApiParams",
        "SetApiParams",
        "GetLibParams",
        "SetLibParams",
        "Kestralogix_CreateTemplate",
        "Kestralogix_DeriveTemplate",
        "Kestralogix_ApplyTemplate",
        "Kestralogix_GetTemplateInfo",
        "Kestralogix_SetTemplateInfo",
    };
    platform::DynamicLibrary module;
    ASSERT_TRUE(module.Open("libKXAPI32A.so")) << module.Error();
    ASSERT_TRUE(BindLibraryApi(&module));
    void* entries[kLibraryFunctionCount];
    // Holds only while the table is made of pointer-sized entries and nothing else. A field of
    // another kind or a forgotten count update stops the build here, before the copy below could
    // read the wrong number of bytes.
    static_assert(sizeof(entries) == sizeof(LibraryFunctionTable));
    // Copying the bytes gives an indexable array without reading the struct through a pointer of
    // another type.
    std::memcpy(entries, LibraryApi(), sizeof(entries));
    // The comparison does not stop at the first mismatch, so swapped entries show up as a pair,
    // each with its index and name.
    for (int index = 0; index < kLibraryFunctionCount; ++index) {
        EXPECT_EQ(entries[index], module.Symbol(kNames[index])) << index << " " << kNames[index];
    }
}

TEST_F(BindingTest, ClosedOrMissingModuleIsRefused) {
    EXPECT_FALSE(BindLibraryApi(nullptr));
    EXPECT_EQ(LibraryApi(), nullptr);
    platform::DynamicLibrary closed;
    // A module object that was never opened is treated like no module at all: the bind answers
    // false and leaves no table.
    EXPECT_FALSE(BindLibraryApi(&closed));
    EXPECT_EQ(LibraryApi(), nullptr);
    EXPECT_FALSE(HasDeriveTemplate());
}

TEST_F(BindingTest, LibraryWithoutAnEntryThatIsNeverCalledIsStillRefused) {
    test::StandInKxapi standIn(KX_STAND_IN_KXAPI_NO_IDENTIFY_ORDER);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    // A table bound before is dropped by the failed bind, not left behind.
    test::StandInKxapi whole(KX_STAND_IN_KXAPI);
    ASSERT_TRUE(BindLibraryApi(&whole.Module()));

    EXPECT_FALSE(BindLibraryApi(&standIn.Module()));
    EXPECT_EQ(LibraryApi(), nullptr);
    // The earlier successful bind wrote nothing, so this single message comes from the refused
    // one. The size is asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(debugOutput_.size(), 1u);
    EXPECT_NE(debugOutput_[0].find("Kestralogix_SetIdentifyOrder"), std::string::npos) << debugOutput_[0];
    // The bind only looks names up: nothing of the library ran.
    EXPECT_THAT(standIn.TakeCalls(), IsEmpty());
}

TEST_F(BindingTest, LibraryWithoutSaveFileExBindsAndAnotherBindReplacesTheTable) {
    test::StandInKxapi whole(KX_STAND_IN_KXAPI);
    test::StandInKxapi withoutSaveEx(KX_STAND_IN_KXAPI_NO_SAVE_EX);
    ASSERT_TRUE(whole.IsLoaded()) << whole.LoadError();
    ASSERT_TRUE(withoutSaveEx.IsLoaded()) << withoutSaveEx.LoadError();

    ASSERT_TRUE(BindLibraryApi(&whole.Module()));
    EXPECT_NE(LibraryApi()->SaveFileEx, nullptr);
    ASSERT_TRUE(BindLibraryApi(&withoutSaveEx.Module()));
    // SaveFileEx is optional: its absence leaves a null entry, with no refusal and no message, so
    // code that saves must test the entry and fall back to SaveFile. The null also proves that the
    // pointer from the first library was not carried over.
    EXPECT_EQ(LibraryApi()->SaveFileEx, nullptr);
    EXPECT_NE(LibraryApi()->SaveFile, nullptr);
    EXPECT_THAT(debugOutput_, IsEmpty());

    // The calls go to the library bound last.
    DeviceHandleHolder owner(LibCreateDeviceEx(nullptr));
    EXPECT_THAT(whole.TakeCalls(), IsEmpty());
    EXPECT_THAT(withoutSaveEx.TakeCalls(), ElementsAre("CreateDeviceEx handle=1"));

    UnbindLibraryApi();
    EXPECT_EQ(LibraryApi(), nullptr);
    // Unbinding with nothing bound is allowed, which lets the fixture's destructor unbind without
    // asking first.
    UnbindLibraryApi();
    // Gives the handle up so that the holder does not try to close it at the end of the scope,
    // when no table is bound.
    owner.Release();
}

TEST_F(BindingTest, HandleHolderClosesThroughTheBoundLibraryOnly) {
    test::StandInKxapi standIn(KX_STAND_IN_KXAPI);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    ASSERT_TRUE(BindLibraryApi(&standIn.Module()));
    DeviceHandle* first = LibCreateDeviceEx(nullptr);
    DeviceHandle* second = LibCreateDeviceEx(nullptr);
    DeviceHandle* third = LibCreateDeviceEx(nullptr);
    // Drops the three create lines, so the lists below hold only what the holders cause.
    standIn.TakeCalls();
    // The close answering failure changes nothing: the holder lets the handle go all the same.
    standIn.SetCallResult(0);
    {
        DeviceHandleHolder owner(first);
        owner.Reset(second);
        EXPECT_EQ(owner.Handle(), second);
        // Resetting to the handle already held must do nothing. Closing it would leave the holder
        // with a dead handle, and the end of the scope would close it a second time. The log
        // therefore shows only handle 1, closed when the second replaced it.
        owner.Reset(second);
        EXPECT_THAT(standIn.TakeCalls(), ElementsAre("CloseDevice handle=1"));
    }
    EXPECT_THAT(standIn.TakeCalls(), ElementsAre("CloseDevice handle=2"));
    // A closed handle is not the stand-in's any more: asked about it, the stand-in writes nothing.
    standIn.SetCallResult(1);
    SizedRecord<kVersionRecordSize> version;
    EXPECT_NE(LibGetVersionInfo(second, version.Data()), 0);
    EXPECT_EQ(RecordU32(version.Data(), kVersionDeviceTypeOffset), 0u);
    EXPECT_THAT(standIn.TakeCalls(), ElementsAre("GetVersionInfo handle=(unknown) size=22"));
    standIn.SetCallResult(0);
    {
        DeviceHandleHolder owner(third);
        // Release returns the handle and leaves the holder empty, so the end of this scope logs no
        // close and the third handle stays open for the next block.
        EXPECT_EQ(owner.Release(), third);
    }
    EXPECT_THAT(standIn.TakeCalls(), IsEmpty());
    {
        // Once the library is unbound there is nothing left to close with.
        DeviceHandleHolder owner(third);
        // Unbinding inside the scope makes the holder's destructor run without a table; it has to
        // skip the close, not call through a null table.
        UnbindLibraryApi();
    }
    EXPECT_THAT(standIn.TakeCalls(), IsEmpty());
    // The third handle has outlived both holders above, so the library is bound again to close it
    // by hand.
    ASSERT_TRUE(BindLibraryApi(&standIn.Module()));
    standIn.SetCallResult(1);
    EXPECT_NE(LibCloseDevice(third), 0);
}

TEST_F(BindingTest, MissingDeriveTemplateIsNeverCalled) {
    // The stand-in has every name; the table is changed by hand to what a library without the derivation
    // leaves, which the bind accepts.
    test::StandInKxapi standIn(KX_STAND_IN_KXAPI);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    ASSERT_TRUE(BindLibraryApi(&standIn.Module()));
    ASSERT_TRUE(HasDeriveTemplate());
    DeviceHandleHolder derived(LibDeriveTemplate(nullptr, nullptr));
    EXPECT_NE(derived.Handle(), nullptr);
    // LibraryApi gives a const view of the bound table. The cast writes to that table itself, so
    // HasDeriveTemplate and the wrapper both see the null entry.
    const_cast<LibraryFunctionTable*>(LibraryApi())->DeriveTemplate = nullptr;
    EXPECT_FALSE(HasDeriveTemplate());
    EXPECT_EQ(LibDeriveTemplate(nullptr, derived.Handle()), nullptr);
    // Two derivations were requested and one was logged: the second was answered with null by the
    // wrapper and never reached the library.
    EXPECT_THAT(standIn.TakeCalls(), ElementsAre("DeriveTemplate handle=1 source=(null)"));
}

struct VersionCase {
    const char* name;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    // What DllGetVersion answers (0 success).
    int32_t answer;
    // The verdict for a library that does have the version function; a library without one is
    // tested separately, since it gives a different status.
    LibraryVersionStatus expected;
    // The major and minor the check reports, for the refusal's message.
    uint32_t reportedMajor;
    // Differs from the configured minor when the answer is a failure: a row set to 2.5 with answer
    // 1 must report 0.0.
    uint32_t reportedMinor;
};

// Takes the parameter interface beside BindingTest, which is already a test fixture, so each row
// also gets the debug output capture and the unbinding.
class VersionCheckTest : public BindingTest, public ::testing::WithParamInterface<VersionCase> {};

// Major and minor must match exactly, while the build is a lower limit. So 2.5.43 is refused and
// 2.5.44 accepted, but 2.6.90 is refused although its build is higher.
TEST_P(VersionCheckTest, OnlyTwoFiveFromBuild44IsAcceptedAndNothingElseIsCalled) {
    const VersionCase& c = GetParam();
    test::StandInKxapi standIn(KX_STAND_IN_KXAPI);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    standIn.SetVersion(c.major, c.minor, c.build);
    standIn.SetVersionAnswer(c.answer);

    // The check takes the module directly and needs no bound table, so a library can be judged
    // before it is bound.
    const LibraryVersionCheck check = CheckLibraryVersion(&standIn.Module());
    EXPECT_EQ(check.status, c.expected);
    // The size is filled in before the library is asked, as the logged size=20 shows, and it stays
    // in the record even when the answer is a failure.
    EXPECT_EQ(check.version.size, sizeof(KxDllVersionInfo));
    EXPECT_EQ(check.version.major, c.reportedMajor);
    EXPECT_EQ(check.version.minor, c.reportedMinor);
    // The library is asked for its version and nothing else: no table, no device.
    EXPECT_THAT(standIn.TakeCalls(), ElementsAre("DllGetVersion size=20"));
    EXPECT_EQ(LibraryApi(), nullptr);
}

// The rows sit on both sides of each limit: builds 43 and 44, minors 4 and 6, majors 1 and 3. The
// answers 1 and -1 show that any nonzero sign counts as failure, not just a negative one.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionCheckTest,
    ::testing::Values(VersionCase{"Build43Refused", 2, 5, 43, 0, LibraryVersionStatus::kRefused, 2, 5},
                      VersionCase{"Build44Accepted", 2, 5, 44, 0, LibraryVersionStatus::kAccepted, 2, 5},
                      VersionCase{"Build53Accepted", 2, 5, 53, 0, LibraryVersionStatus::kAccepted, 2, 5},
                      VersionCase{"Minor6Refused", 2, 6, 0, 0, LibraryVersionStatus::kRefused, 2, 6},
                      VersionCase{"Minor6LaterBuildRefused", 2, 6, 90, 0, LibraryVersionStatus::kRefused, 2, 6},
                      VersionCase{"Minor4Refused", 2, 4, 99, 0, LibraryVersionStatus::kRefused, 2, 4},
                      VersionCase{"Major1Refused", 1, 5, 53, 0, LibraryVersionStatus::kRefused, 1, 5},
                      VersionCase{"Major3Refused", 3, 5, 53, 0, LibraryVersionStatus::kRefused, 3, 5},
                      // A failure answer refuses the library even though the version it would give is good; the record
                      // keeps the zeros it was handed.
                      VersionCase{"FailureAnswerRefused", 2, 5, 53, 1, LibraryVersionStatus::kRefused, 0, 0},
                      VersionCase{"NegativeAnswerRefused", 2, 5, 53, -1, LibraryVersionStatus::kRefused, 0, 0}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// Not being able to ask is kept apart from a version that is turned down: kMissing here, kRefused
// for a bad version or a failure answer.
TEST_F(BindingTest, VersionCheckTellsAMissingVersionFunction) {
    test::StandInKxapi standIn(KX_STAND_IN_KXAPI_NO_VERSION);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    const LibraryVersionCheck check = CheckLibraryVersion(&standIn.Module());
    EXPECT_EQ(check.status, LibraryVersionStatus::kMissing);
    EXPECT_EQ(check.version.major, 0u);
    EXPECT_THAT(standIn.TakeCalls(), IsEmpty());

    // A null or unopened module gives the same status as a missing function, so callers need no
    // check of their own first.
    EXPECT_EQ(CheckLibraryVersion(nullptr).status, LibraryVersionStatus::kMissing);
    platform::DynamicLibrary closed;
    EXPECT_EQ(CheckLibraryVersion(&closed).status, LibraryVersionStatus::kMissing);
}

TEST_F(BindingTest, RealLibraryVersionIsAccepted) {
    platform::DynamicLibrary module;
    ASSERT_TRUE(module.Open("libKXAPI32A.so")) << module.Error();
    const LibraryVersionCheck check = CheckLibraryVersion(&module);
    EXPECT_EQ(check.status, LibraryVersionStatus::kAccepted);
    EXPECT_EQ(check.version.major, kRequiredLibraryMajor);
    EXPECT_EQ(check.version.minor, kRequiredLibraryMinor);
    // The build is compared as a minimum, unlike the two exact checks above, so a later build of
    // the same major and minor still passes.
    EXPECT_GE(check.version.build, kMinimumLibraryBuild);
    EXPECT_EQ(check.version.platform, 1u);
}

// The path before the save and the path expected after it; the kind decides which extension is
// wanted.
struct ExtensionCase {
    const char* name;
    const char* path;
    uint32_t kind;
    const char* expected;
};

class SaveExtensionTest : public BindingTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(SaveExtensionTest, PathGetsTheKindsExtensionUnlessItHasIt) {
    const ExtensionCase& c = GetParam();
    test::StandInKxapi standIn(KX_STAND_IN_KXAPI);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    ASSERT_TRUE(BindLibraryApi(&standIn.Module()));
    DeviceHandleHolder owner(LibCreateDeviceEx(nullptr));
    standIn.TakeCalls();

    // Needs a string of its own because the save extends the path in place; the caller then holds
    // the name that was really used.
    std::string path = c.path;
    auto record = SaveRecord(c.kind, 9);
    EXPECT_EQ(SaveReadingsFile(owner, path, "pw", record.Data(), "kxd", kScaleCelsius), 1);
    EXPECT_EQ(path, c.expected);
    // One call is the whole log: when SaveFileEx is present, the library's parameters are neither
    // read nor written. The kind and extra values show that the record arrives unaltered, even for
    // a kind the program does not know.
    EXPECT_THAT(standIn.TakeCalls(), ElementsAre("SaveFileEx handle=1 path=" + std::string(c.expected) +
                                                 " password=pw size=148 kind=" + std::to_string(c.kind) + " extra=9"));
}

// A path longer than four characters that ends in the wanted extension, in any letter case, is
// kept. Otherwise a dot is added unless the path already ends in one, and then the extension:
// "/d/r." becomes "/d/r.csv", and "/d/r.txt" saved as SYLK becomes "/d/r.txt.slk".
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveExtensionTest,
    ::testing::Values(ExtensionCase{"UpperCaseKept", "/d/r.CSV", kSaveCommaDelimited, "/d/r.CSV"},
                      ExtensionCase{"NoExtension", "/d/r", kSaveCommaDelimited, "/d/r.csv"},
                      ExtensionCase{"EndsInDot", "/d/r.", kSaveCommaDelimited, "/d/r.csv"},
                      ExtensionCase{"OtherExtensionKept", "/d/r.txt", kSaveSylk, "/d/r.txt.slk"},
                      ExtensionCase{"FormattedText", "/d/r", kSaveFormattedText, "/d/r.txt"},
                      ExtensionCase{"TabDelimitedHasTxt", "/d/r.TXT", kSaveTabDelimited, "/d/r.TXT"},
                      ExtensionCase{"DataFileTakesTheCallersExtension", "/d/r", kSaveDataFile, "/d/r.kxd"},
                      ExtensionCase{"DataFileKeptInAnyCase", "/d/r.KxD", kSaveDataFile, "/d/r.KxD"},
                      // Four characters are not more than four: the name is its extension, and one is added.
                      ExtensionCase{"OnlyTheExtension", ".csv", kSaveCommaDelimited, ".csv.csv"},
                      ExtensionCase{"ShortName", "a.csv", kSaveCommaDelimited, "a.csv"},
                      ExtensionCase{"EmptyPath", "", kSaveCommaDelimited, ".csv"},
                      ExtensionCase{"DotInTheWrongPlace", "/d/r.cs", kSaveCommaDelimited, "/d/r.cs.csv"},
                      // A kind without an extension gets only the dot.
                      ExtensionCase{"UnknownKind", "/d/r", 9, "/d/r."},
                      ExtensionCase{"UnknownKindAfterDot", "/d/r.", 9, "/d/r."}),
    [](const ::testing::TestParamInfo<ExtensionCase>& info) { return std::string(info.param.name); });

// One save through a library that lacks SaveFileEx, with the scale the library starts from and the
// scale the settings ask for.
struct FallbackCase {
    const char* name;
    uint32_t kind;
    uint16_t libraryScale;
    uint16_t settingsScale;
    // The complete log in order, so a parameter call too many or too few fails the row, as does a
    // scale set after the save.
    std::vector<std::string> calls;
    // What the library answers every call, the save's result with it.
    int32_t result = 1;
};

class SaveFallbackTest : public BindingTest, public ::testing::WithParamInterface<FallbackCase> {};

// SaveFile is given no scale, so the library's own parameter has to be brought in line with the
// settings before the file is written.
TEST_P(SaveFallbackTest, WithoutSaveFileExTheLibraryScaleFollowsTheSettings) {
    const FallbackCase& c = GetParam();
    test::StandInKxapi standIn(KX_STAND_IN_KXAPI_NO_SAVE_EX);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    ASSERT_TRUE(BindLibraryApi(&standIn.Module()));
    DeviceHandleHolder owner(LibCreateDeviceEx(nullptr));
    standIn.SetApiScale(c.libraryScale);
    // One result serves every call, so a row with 0 makes the reading of the parameters fail and
    // the save as well.
    standIn.SetCallResult(c.result);
    // Drops the line logged for creating the device, which the expected lists leave out.
    standIn.TakeCalls();

    std::string path = "/d/out";
    auto record = SaveRecord(c.kind, 4);
    EXPECT_EQ(SaveReadingsFile(owner, path, nullptr, record.Data(), "kxd", c.settingsScale), c.result);
    EXPECT_EQ(standIn.TakeCalls(), c.calls);
}

// With Celsius in the library and Fahrenheit in the settings, the parameters are read, written
// back with scale=2, and then the file is saved. Equal scales skip the write, and a data file
// skips the read too, although its scales differ. When the read fails, the save is still tried and
// its 0 is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFallbackTest,
    ::testing::Values(
        FallbackCase{"ScaleDiffers",
                     kSaveCommaDelimited,
                     kScaleCelsius,
                     kScaleFahrenheit,
                     {"GetApiParams size=8", "SetApiParams size=8 scale=2",
                      "SaveFile handle=1 path=/d/out.csv password=(null) kind=2 extra=4"}},
        FallbackCase{"ScaleAlreadyTheSame",
                     kSaveSylk,
                     kScaleKelvin,
                     kScaleKelvin,
                     {"GetApiParams size=8", "SaveFile handle=1 path=/d/out.slk password=(null) kind=4 extra=4"}},
        FallbackCase{"DataFileLeavesTheScale",
                     kSaveDataFile,
                     kScaleCelsius,
                     kScaleFahrenheit,
                     {"SaveFile handle=1 path=/d/out.kxd password=(null) kind=1 extra=4"}},
        // Parameters that could not be read are not written back: a blank record would reset the retry count.
        FallbackCase{"ParametersNotRead",
                     kSaveTabDelimited,
                     kScaleCelsius,
                     kScaleFahrenheit,
                     {"GetApiParams size=8", "SaveFile handle=1 path=/d/out.txt password=(null) kind=5 extra=4"},
                     0}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// Exercises the same save path against the real library, where the outcome is a file on disk and
// an error code instead of a log.
TEST_F(BindingTest, RealLibrarySavesThroughSaveFileEx) {
    platform::DynamicLibrary module;
    ASSERT_TRUE(module.Open("libKXAPI32A.so")) << module.Error();
    ASSERT_TRUE(BindLibraryApi(&module));
    test::TempDir folder("binding");

    // A device handle that never reached a device has nothing to save: the library's own code comes back.
    DeviceHandleHolder device(LibCreateDeviceEx(nullptr));
    std::string devicePath = folder.File("readings");
    auto record = SaveRecord(kSaveCommaDelimited);
    EXPECT_EQ(SaveReadingsFile(device, devicePath, nullptr, record.Data(), "kxd", kScaleCelsius), 0);
    EXPECT_EQ(LibGetLastError(device.Handle()), 0x2000000Du);
    // The path was extended in place by the failed save, so this looks for the name with .csv, the
    // file that a save would have produced.
    EXPECT_FALSE(std::filesystem::exists(devicePath));

    // A template is saveable: it is written as a template file whatever the kind, under the extended path, and
    // the library recognises the file it wrote.
    DeviceHandleHolder templateOwner(LibCreateTemplate(nullptr));
    std::string templatePath = folder.File("settings");
    auto dataRecord = SaveRecord(kSaveDataFile);
    // The data file kind takes the extension given by the caller, which is how "settings" becomes
    // "settings.kxt". The checks below read the written file, so a failure stops the test here and
    // shows the library's error in hexadecimal.
    ASSERT_NE(SaveReadingsFile(templateOwner, templatePath, nullptr, dataRecord.Data(), "kxt", kScaleCelsius), 0)
        << std::hex << LibGetLastError(templateOwner.Handle());
    EXPECT_EQ(templatePath, folder.File("settings.kxt"));
    ASSERT_TRUE(std::filesystem::exists(templatePath));
    SizedRecord<kFileAttributesSize> attributes;
    // The attributes are requested through the device handle, not the template that wrote the
    // file, so the answer has to come from the file itself.
    ASSERT_NE(LibGetFileAttributes(device.Handle(), templatePath.c_str(), attributes.Data()), 0);
    // One number carries two facts, whether the file was recognised and which format it has; the
    // two helpers take it apart.
    const uint32_t kindCode = RecordU32(attributes.Data(), kFileAttributesKindOffset);
    EXPECT_EQ(FileKindRecognition(kindCode), kFileKindRecognised);
    EXPECT_EQ(FileKindFormat(kindCode), kFileFormatTemplateFile);
}

} // namespace
} // namespace kx::app
