// The library's error codes turned into messages, through a stand-in library whose last error, extended
// value and context text each case sets, with every box the report shows recorded.
#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/binding/LibraryErrors.h"
#include "app/main/MainWindowLink.h"
#include "app/shared/AppGlobals.h"
#include "framework/Application.h"
#include "framework/Resources.h"
#include "tests/app/StandInKxapi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kx::app {
namespace {

using ::testing::IsEmpty;

constexpr const char* kCaption = "Morvil Kestralogix";
constexpr uint32_t kErrorBox = fw::MB_OK | fw::MB_ICONERROR;
constexpr uint32_t kQuestionBox = fw::MB_YESNO | fw::MB_ICONQUESTION;
constexpr const char* kTryAgain = " Do you want to try again?";

struct Box {
    std::string text;
    std::string caption;
    uint32_t flags;
};

class TestWindow : public MainWindowLink {
public:
    bool IsClosing() const override { return closing; }
    AppSettings& GetSettings() override { throw std::logic_error("the error report has no use for the settings"); }
    bool closing = false;
};

// The stand-in bound as the program's library, one device handle made through it, and the boxes shown
// recorded; a question is answered with `answer`.
class LibraryErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn_.IsLoaded()) << standIn_.LoadError();
        ASSERT_TRUE(BindLibraryApi(&standIn_.Module()));
        holder_.Reset(LibCreateDeviceEx(nullptr));
        ASSERT_NE(holder_.Handle(), nullptr);
        previousHandler_ =
            fw::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, uint32_t flags) {
                boxes.push_back(Box{text, caption, flags});
                return (flags & 0x0F) == fw::MB_YESNO ? answer : fw::IDOK;
            });
        standIn_.TakeCalls();
    }

    void TearDown() override {
        fw::SetMessageBoxHandler(previousHandler_);
        holder_.Reset();
        UnbindLibraryApi();
    }

    // Sets the library's last error and reports it; the library calls it made are in `calls` afterwards.
    int Report(uint32_t code, uint32_t extended = 0, const char* context = "", bool offerRetry = false,
               const MainWindowLink* form = nullptr) {
        standIn_.SetLastError(code, extended, context);
        standIn_.TakeCalls();
        const int result = ReportLibraryError(form, &holder_, offerRetry);
        calls = standIn_.TakeCalls();
        return result;
    }

    test::StandInKxapi standIn_{KX_STAND_IN_KXAPI};
    DeviceHandleHolder holder_;
    fw::MessageBoxHandler previousHandler_;
    std::vector<Box> boxes;
    std::vector<std::string> calls;
    int answer = fw::IDYES;
};

// One code with what the library holds beside it, and the one error box it gives.
struct ErrorCase {
    const char* name;
    uint32_t code;
    uint32_t extended;
    const char* context;
    std::string text;
};

const std::string kInternal = "An internal error has occurred, please report the error to your software provider ";

const ErrorCase kErrorCases[] = {
    // The code formatted in, as "%#lx" and as "0x%X" (upper-case digits).
    {"internal error", 0x20000003, 0, "", kInternal + "(Code 0x20000003)"},
    {"two codes share a row", 0x2000002B, 0, "", kInternal + "(Code 0x2000002b)"},
    {"password check", 0x20000023, 0, "",
     "The software attempted to perform a task that requires the verification of a password (error code "
     "0x20000023).  Please notify your software distributor."},
    {"unexpected task", 0x2000004C, 0, "",
     "The software attemted to perform an unexpected task (error code 0x2000004C).  Please notify your software "
     "distributor."},
    // The context text formatted in.
    {"port in use", 0x20000028, 0, "/dev/ttyUSB0",
     "Unable to use the communications port (/dev/ttyUSB0), it appears to be currently in use by another "
     "application or process."},
    {"hardware version, second code of its row", 0x20000044, 0, "3.1",
     "This version of the software does not support Kestralogixs with hardware version 3.1. Please contact your "
     "software provider for updated software."},
    {"system: file in use", 0x20, 0, "/home/u/readings.kxd",
     "The process cannot access the file /home/u/readings.kxd because it is being used by another process. Please "
     "contact your network administrator or computer support for further assistance."},
    {"system: access denied", 5, 0, "/dev/ttyS0 (join the dialout group)",
     "Access to the requested resource /dev/ttyS0 (join the dialout group) has been denied. Please contact your "
     "network administrator or computer support for further assistance."},
    // The extended value, then the context text.
    {"missing log cycle", 0x2000000A, 4000000000u, "/data/a.kxd",
     "The log cycle, number 4000000000, which does not exist within the file /data/a.kxd has attempted to be "
     "accessed.  Please check with your software provider for further assistance."},
    // Rows without inserts, and the first id without text before the second's.
    {"plain text", 0x20000035, 0, "",
     "The software was unable to detect a Kestralogix.  Please ensure that the docking station is firmly connected "
     "to your communication port and that the software is using the same port."},
    {"system: disk full", 0x70, 0, "ignored",
     "There is not enough space on the disk. Please contact your network administrator or computer support for "
     "further assistance."},
    {"second id of two", 0x20000010, 0, "",
     "An attempt was made to access the passwords protecting data within a file, when passwords are not supported "
     "by the file format. Please check with your software provider for further assistance."},
    {"second id of two, sensors", 0x2000001A, 0, "",
     "The Kestralogix has sensors that are not supported by this software or are configured incorrectly.  Unable "
     "to safely access the Kestralogix, please contact your local distributor for further assistance."},
    // Illegal names: the extended value picks the text added (2 the pin code, 3 the product).
    {"illegal location name", 0x20000019, 1, "", kInternal + "(Code 0x20000019) (Illegal location name)"},
    {"illegal user pin code", 0x20000019, 2, "", kInternal + "(Code 0x20000019) (Illegal user pin code)"},
    {"illegal product name", 0x20000019, 3, "", kInternal + "(Code 0x20000019) (Illegal product name)"},
    {"illegal user name", 0x20000019, 4, "", kInternal + "(Code 0x20000019) (Illegal user name)"},
    {"illegal name of another kind", 0x20000019, 5, "", kInternal + "(Code 0x20000019)"},
    {"illegal name of kind 0", 0x20000019, 0, "", kInternal + "(Code 0x20000019)"},
    // Ids without text, and codes without a row, end as text 8601 with the code.
    {"no text", 0x20000012, 0, "", "An error has occurred (Code 0x20000012)"},
    {"no text, shared row", 0x2000002D, 0, "", "An error has occurred (Code 0x2000002d)"},
    {"no text, context row", 0x20000032, 0, "/x", "An error has occurred (Code 0x20000032)"},
    {"no text, both ids", 0x20000025, 0, "", "An error has occurred (Code 0x20000025)"},
    {"no text, last of the rule", 0x2000003D, 0, "", "An error has occurred (Code 0x2000003d)"},
    {"library code without a row", 0x20000046, 0, "", "An error has occurred (Code 0x20000046)"},
    {"library code in the range without a row", 0x20000002, 0, "", "An error has occurred (Code 0x20000002)"},
    {"system code without a row", 0x57, 0, "/x", "An error has occurred (Code 0x57)"},
    {"code with the top bit set", 0x80000005, 0, "", "An error has occurred (Code 0x80000005)"},
};

TEST_F(LibraryErrorsTest, EachKindOfRowShowsItsTextInAnErrorBox) {
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EXPECT_EQ(Report(c.code, c.extended, c.context), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, kCaption);
        EXPECT_EQ(boxes[0].flags, kErrorBox);
    }
}

// Every row whose id(s) the string table leaves without text ends as the general text with the code.
TEST_F(LibraryErrorsTest, EveryRowWithoutTextShowsTheGeneralTextWithTheCode) {
    for (uint32_t code : {0x20000012u, 0x20000014u, 0x20000015u, 0x2000001Bu, 0x2000003Bu, 0x2000003Cu, 0x2000003Du,
                          0x20000025u, 0x2000002Cu, 0x2000002Du, 0x2000002Eu, 0x20000031u, 0x20000032u}) {
        SCOPED_TRACE(::testing::Message() << std::hex << code);
        boxes.clear();
        EXPECT_EQ(Report(code, 1, "ctx"), 0);
        ASSERT_EQ(boxes.size(), 1u);
        char expected[64];
        std::snprintf(expected, sizeof expected, "An error has occurred (Code %#lx)", static_cast<unsigned long>(code));
        EXPECT_EQ(boxes[0].text, expected);
        EXPECT_EQ(boxes[0].flags, kErrorBox);
    }
}

// The extended value and the context text are asked for only by the rows that format them in.
TEST_F(LibraryErrorsTest, ReadsTheExtendedValueAndContextOnlyWhereARowUsesThem) {
    struct ReadCase {
        uint32_t code;
        std::vector<std::string> calls;
    };
    const std::vector<ReadCase> cases = {
        {0x20000021, {"GetLastError handle=1"}},
        {0x20000003, {"GetLastError handle=1"}},
        {0x20000009, {"GetLastError handle=1", "GetLastErrorContext handle=1 size=256"}},
        {2, {"GetLastError handle=1", "GetLastErrorContext handle=1 size=256"}},
        {0x2000000A, {"GetLastError handle=1", "GetLastErrorEx handle=1", "GetLastErrorContext handle=1 size=256"}},
        {0x20000019, {"GetLastError handle=1", "GetLastErrorEx handle=1"}},
        {0x20000046, {"GetLastError handle=1"}},
        {0x20000024, {"GetLastError handle=1"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.code);
        (void)Report(c.code, 1, "ctx");
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(LibraryErrorsTest, RetryQuestionIsAskedUnlessTheRowRefusesIt) {
    const std::string noResponse = "No response was received from the Kestralogix. Please consult your user manual "
                                   "or the on-line help for further assistance.";
    answer = fw::IDYES;
    EXPECT_EQ(Report(0x20000021, 0, "", true), 1);
    answer = fw::IDNO;
    EXPECT_EQ(Report(0x20000021, 0, "", true), 0);
    ASSERT_EQ(boxes.size(), 2u);
    for (const Box& box : boxes) {
        EXPECT_EQ(box.text, noResponse + kTryAgain);
        EXPECT_EQ(box.caption, kCaption);
        EXPECT_EQ(box.flags, kQuestionBox);
    }

    // The question follows formatted inserts and the 8601 fallback too.
    boxes.clear();
    answer = fw::IDYES;
    EXPECT_EQ(Report(0x20000013, 0, "", true), 1);
    EXPECT_EQ(Report(0x20000046, 0, "", true), 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, kInternal + "(Code 0x20000013)" + kTryAgain);
    EXPECT_EQ(boxes[1].text, std::string("An error has occurred (Code 0x20000046)") + kTryAgain);

    // A row that refuses it: a plain error box and result 0, whatever the answer would have been.
    boxes.clear();
    EXPECT_EQ(Report(0x20000009, 0, "/data/b.kxd", true), 0);
    EXPECT_EQ(Report(0x20000025, 0, "", true), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              "The file /data/b.kxd appears to be corrupted and this software is unable to access the data.");
    EXPECT_EQ(boxes[0].flags, kErrorBox);
    EXPECT_EQ(boxes[1].text, "An error has occurred (Code 0x20000025)");
    EXPECT_EQ(boxes[1].flags, kErrorBox);
}

// Over every library code and the system codes with rows: exactly the rows that refuse the question show a
// plain error box; every other code, with a row or not, asks it and repeats on Yes.
TEST_F(LibraryErrorsTest, OnlyTheRowsThatRefuseTheQuestionShowAPlainBox) {
    const std::set<uint32_t> refusing = {0x20000004, 0x20000009, 0x2000000A, 0x2000000B, 0x2000000C,
                                         0x2000000D, 0x2000000E, 0x2000000F, 0x20000010, 0x20000011,
                                         0x2000001A, 0x20000025, 0x20000026, 0x20000027, 0x2000003E,
                                         0x2000003F, 0x20000040, 0x20000042, 0x20000043};
    std::vector<uint32_t> codes = {2, 3, 5, 0x13, 0x20, 0x21, 0x70, 0x2000004D};
    for (uint32_t code = 0x20000001; code <= 0x2000004C; ++code) {
        if (code != 0x20000024) {
            codes.push_back(code);
        }
    }
    answer = fw::IDYES;
    for (uint32_t code : codes) {
        SCOPED_TRACE(::testing::Message() << std::hex << code);
        boxes.clear();
        const int result = Report(code, 1, "ctx", true);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(boxes[0].text, ::testing::Not(IsEmpty()));
        if (refusing.count(code) != 0) {
            EXPECT_EQ(boxes[0].flags, kErrorBox);
            EXPECT_THAT(boxes[0].text, ::testing::Not(::testing::EndsWith(kTryAgain)));
            EXPECT_EQ(result, code == 0x20000004 ? 1 : 0);
        } else {
            EXPECT_EQ(boxes[0].flags, kQuestionBox);
            EXPECT_THAT(boxes[0].text, ::testing::EndsWith(kTryAgain));
            EXPECT_EQ(result, 1);
        }
    }
}

TEST_F(LibraryErrorsTest, CorruptedPasswordAsksTheCallerToRepeat) {
    const std::string password = "The software has detected a corrupted password within the Kestralogix.  The "
                                 "software will attempt to restore the password the factory default.";
    for (bool offerRetry : {false, true}) {
        SCOPED_TRACE(offerRetry);
        boxes.clear();
        answer = fw::IDNO;
        EXPECT_EQ(Report(0x20000004, 0, "", offerRetry), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, password);
        EXPECT_EQ(boxes[0].flags, kErrorBox);
    }
}

TEST_F(LibraryErrorsTest, NothingIsShownWhenThereIsNoErrorToTell) {
    // No error recorded, the library's "none" markers, and a download the user cancelled.
    for (uint32_t code : {0u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x20000024u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Report(code, 1, "ctx", true), 0);
    }
    // The main window closing: not even the password repair asks for a repeat.
    TestWindow window;
    window.closing = true;
    for (uint32_t code : {0x20000004u, 0x20000021u, 0x20000046u, 2u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Report(code, 1, "ctx", true, &window), 0);
        EXPECT_THAT(calls, IsEmpty());
    }
    EXPECT_THAT(boxes, IsEmpty());

    // No holder: the library is not asked.
    standIn_.SetLastError(0x20000021);
    EXPECT_EQ(ReportLibraryError(nullptr, nullptr, true), 0);
    EXPECT_THAT(standIn_.TakeCalls(), IsEmpty());
    EXPECT_THAT(boxes, IsEmpty());

    // A window that is open lets the box through.
    window.closing = false;
    EXPECT_EQ(Report(0x20000021, 0, "", true, &window), 1);
    EXPECT_EQ(boxes.size(), 1u);
}

// The context text is only ever a value: at the full length the library keeps, and holding conversions of
// its own, it shows as it is.
TEST_F(LibraryErrorsTest, ContextTextIsShownAsText) {
    const std::string longName = "/" + std::string(122, 'n') + ".kxd";
    ASSERT_EQ(longName.size(), 127u);
    const std::string tricky = "/tmp/%s%n%x%%%lu.kxd";
    for (const std::string& context : {longName, tricky}) {
        SCOPED_TRACE(context);
        boxes.clear();
        EXPECT_EQ(Report(2, 0, context.c_str()), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "The system cannot find the file " + context +
                                     ". Please contact your network administrator or computer support for further "
                                     "assistance.");
        boxes.clear();
        EXPECT_EQ(Report(0x2000000A, 7, context.c_str()), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "The log cycle, number 7, which does not exist within the file " + context +
                                     " has attempted to be accessed.  Please check with your software provider for "
                                     "further assistance.");
    }
}

// A string table (of the component set's "STR0" layout) registered under a name, as a translation would be.
class StringModule {
public:
    StringModule(const std::string& name, std::vector<std::pair<uint32_t, std::string>> texts) {
        std::vector<uint8_t>& image = Image(name);
        image.assign({'S', 'T', 'R', '0'});
        auto put32 = [&image](uint32_t value) {
            for (int k = 0; k < 4; ++k) {
                image.push_back(static_cast<uint8_t>(value >> (8 * k)));
            }
        };
        put32(static_cast<uint32_t>(texts.size()));
        uint32_t offset = static_cast<uint32_t>(8 + 12 * texts.size());
        for (const auto& [id, text] : texts) {
            put32(id);
            put32(offset);
            put32(static_cast<uint32_t>(text.size()));
            offset += static_cast<uint32_t>(2 * text.size());
        }
        for (const auto& entry : texts) {
            for (char ch : entry.second) {
                image.push_back(static_cast<uint8_t>(ch));
                image.push_back(0);
            }
        }
        fw::RegisterResource(fw::ResourceType::RCData, name, image.data(), image.size());
        SetResourceModule(name);
    }
    ~StringModule() { SetResourceModule(""); }

private:
    // Registered data must outlive the registration: one image per name for the whole run.
    static std::vector<uint8_t>& Image(const std::string& name) {
        static std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
        for (auto& [imageName, image] : images) {
            if (imageName == name) {
                return image;
            }
        }
        return images.emplace_back(name, std::vector<uint8_t>()).second;
    }
};

// Texts that ask for other values than their row gives (more of them, of another kind, or through
// conversions that would write or read memory) are never formatted: the message falls back to 8601. A
// damaged 8601 falls back to its own built-in wording, so a box is never empty.
TEST_F(LibraryErrorsTest, TextsWhoseConversionsDoNotMatchTheRowFallBack) {
    const StringModule module("LibraryErrorsTestTexts", {
                                                            {8602, "Internal %n (Code %#lx)"},
                                                            {8611, "File %s and again %s"},
                                                            {8612, "Cycle %s in %lu"},
                                                            {8620, "No inserts here: %s"},
                                                            {8635, "A width from the arguments: %*d"},
                                                            {8637, "Code %#llx"},
                                                            {8652, "Version %s is not supported (%%)."},
                                                            {8802, "Missing: %s (code %#lx)"},
                                                        });
    struct FallbackCase {
        uint32_t code;
        std::string text;
    };
    const std::vector<FallbackCase> cases = {
        {0x20000003, "An error has occurred (Code 0x20000003)"},
        {0x20000009, "An error has occurred (Code 0x20000009)"},
        {0x2000000A, "An error has occurred (Code 0x2000000a)"},
        {0x20000012, "An error has occurred (Code 0x20000012)"},
        {0x20000021, "An error has occurred (Code 0x20000021)"},
        {0x20000023, "An error has occurred (Code 0x20000023)"},
        {2, "An error has occurred (Code 0x2)"},
        // A text that asks for no more than its row gives is formatted.
        {0x20000032, "Version 9.9 is not supported (%)."},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.code);
        boxes.clear();
        EXPECT_EQ(Report(c.code, 3, "9.9"), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
    }

    const StringModule broken("LibraryErrorsTestBrokenFallback", {{8601, "Error %s"}});
    boxes.clear();
    EXPECT_EQ(Report(0x20000012), 0);
    EXPECT_EQ(Report(0x20000046), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "An error has occurred (Code 0x20000012)");
    EXPECT_EQ(boxes[1].text, "An error has occurred (Code 0x20000046)");
}

// A message longer than the 512-byte buffer is cut, never overrun.
TEST_F(LibraryErrorsTest, LongMessagesAreCutAt511Characters) {
    const StringModule module("LibraryErrorsTestLong", {{8611, std::string(500, 'a') + " %s " + std::string(50, 'b')}});
    EXPECT_EQ(Report(0x20000009, 0, "ctx"), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(500, 'a') + " ctx " + std::string(6, 'b'));
}

} // namespace
} // namespace kx::app
