// The main window's device routines on a started main window over the stand-in library: logging on (the
// given name, the anonymous logon, then the logon dialog for up to three rounds with 1802 and 1803), a
// refusal that leaves the tolerated code going on to the dialog while another fault is reported, the
// size-then-fill read of extended information, and saving the instrument's readings before an upload.
#include "app/dialogs/dlgLogon.h"
#include "app/main/frmMain.h"
#include "app/shared/AppGlobals.h"
#include "framework/Edit.h"
#include "framework/FileDialog.h"
#include "framework/Format.h"
#include "framework/Label.h"
#include "tests/app/StartedMainWindow.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kx::app {
namespace {

using test::StartedMainWindow;

std::string Bytes(const std::string& text) {
    return text + std::string(1, '\0');
}

// Adds a scripted logon dialog to the started main window. A test queues the instrument's results
// and the dialog's answers, calls LogOn, then compares the recorded calls, dialogs and message
// boxes with what it expects.
class DeviceOperationsTest : public StartedMainWindow {
protected:
    // One scripted reply to the logon dialog. With ok false the texts are still typed in before
    // the dialog is cancelled, which lets a test show that they are then ignored.
    struct Answer {
        std::string name;
        std::string password;
        bool ok = true;
    };
    // The unit's texts as the dialog showed them, one entry per dialog, so the size of shown_ is
    // also the number of rounds.
    struct Shown {
        std::string serial;
        std::string description;
    };

    // The base set-up runs first. The handler then stands in for the user at every modal form, and
    // any form other than the logon dialog fails the test.
    void SetUp() override {
        StartedMainWindow::SetUp();
        fw::SetModalFormHandlerForTests([this](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgLogon*>(&form);
            ASSERT_NE(dialog, nullptr);
            shown_.push_back({dialog->lblUnitSerialNum->Caption(), dialog->lblUnitDescription->Caption()});
            // An ASSERT inside the lambda returns from the lambda only, so a dialog without a
            // queued answer is reported and left with no modal result set here.
            ASSERT_FALSE(dialogAnswers_.empty()) << "an unexpected logon dialog";
            // Taken as a copy, because the erase on the next line would leave a reference to the
            // front element dangling.
            const Answer answer = dialogAnswers_.front();
            dialogAnswers_.erase(dialogAnswers_.begin());
            dialog->edtUserName->SetText(answer.name);
            dialog->edtPassword->SetText(answer.password);
            dialog->SetModalResult(answer.ok ? fw::mrOk : fw::mrCancel);
        });
    }

    // The logon works on the members, not on the arguments, since LogOnToDevice writes the name,
    // password and privileges back. After the call userName_, password_ and privileges_ hold its
    // output.
    bool LogOn(std::string name, std::string password, uint16_t required) {
        userName_ = std::move(name);
        password_ = std::move(password);
        return form_->LogOnToDevice(*device_, userName_, password_, privileges_, required);
    }

    std::vector<Answer> dialogAnswers_;
    std::vector<Shown> shown_;
    std::string userName_;
    std::string password_;
    // Starts at a value that no test here queues, so a logon that sets 0 can be told from one that
    // sets nothing.
    uint16_t privileges_ = 0xFFFF;
};

// With nothing required, the result 0, a refusal elsewhere, counts as success. An empty name leads
// to a single anonymous call, and neither a dialog nor a message follows.
TEST_F(DeviceOperationsTest, RequiredZeroAcceptsARefusedLogon) {
    standIn_.QueueResults("LogOn", {0});
    EXPECT_TRUE(LogOn("", "", 0));
    EXPECT_EQ(privileges_, 0);
    EXPECT_EQ(CallsOf("LogOn"), std::vector<std::string>{"LogOn handle=D name= password="});
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(boxes_.empty());
    // The busy count must be back at zero on each way out, whether the logon succeeds, fails or is
    // cancelled.
    EXPECT_EQ(form_->BusyCount(), 0);
}

TEST_F(DeviceOperationsTest, GivenNameIsTriedTrimmedThenTheAnonymousLogon) {
    // The queued value is the call's result and doubles as the granted privileges: 3 satisfies a
    // requirement of 2 and comes back in privileges_.
    standIn_.QueueResults("LogOn", {3});
    EXPECT_TRUE(LogOn("  bob ", " pw  ", 2));
    EXPECT_EQ(privileges_, 3);
    EXPECT_EQ(CallsOf("LogOn"), std::vector<std::string>{"LogOn handle=D name=bob password=pw"});

    // Not enough privileges for the name: the anonymous logon is tried next, and suffices.
    standIn_.QueueResults("LogOn", {1, 0x12});
    EXPECT_TRUE(LogOn("bob", "pw", 2));
    EXPECT_EQ(privileges_, 0x12);
    // Holds just the two calls of the second logon, since the CallsOf check above has already
    // taken the first one off the record.
    EXPECT_EQ(CallsOf("LogOn"),
              (std::vector<std::string>{"LogOn handle=D name=bob password=pw", "LogOn handle=D name= password="}));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(DeviceOperationsTest, DialogRoundsWithWrongPasswordAndTooFewPrivileges) {
    // The serial number is placed at offset 8 and the description at offset 24 of the about
    // record; the dialog's labels must show them.
    standIn_.SetRecordBytes("GetAboutInfo", 1, 8, Bytes("KX-0042"));
    standIn_.SetRecordBytes("GetAboutInfo", 1, 24, Bytes("Walk-in fridge"));
    // The given name and the anonymous logon fail; then the three rounds answer 0, 1 and 6.
    standIn_.QueueResults("LogOn", {0, 0, 0, 1, 6});
    // Results are used up in order: bob gets 0, the anonymous logon 0, then alice 0 and 1, and
    // carol 6. Both alice rounds end in a message, a different one each, and carol's 6 satisfies
    // the required 2.
    dialogAnswers_ = {{"  alice  ", " secret"}, {"  alice  ", "secret"}, {"carol ", "pw"}};
    EXPECT_TRUE(LogOn("bob", "x", 2));
    EXPECT_EQ(privileges_, 6);
    // The name comes back as typed, with its trailing blank, although the logon call itself was
    // given the trimmed "carol".
    EXPECT_EQ(userName_, "carol ");
    EXPECT_EQ(password_, "pw");
    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_EQ(shown_[0].serial, "KX-0042");
    EXPECT_EQ(shown_[0].description, "Walk-in fridge");

    // Two messages for three rounds: the successful third round shows none.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, "Invalid user name or password.");
    EXPECT_EQ(boxes_[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    EXPECT_EQ(boxes_[0].caption, LoadResourceString(1901));
    // Trimmed on the right only.
    EXPECT_EQ(boxes_[1].text, "The user   alice does not have enough privileges to perform the required task.");
    EXPECT_EQ(boxes_[1].flags, fw::MB_OK | fw::MB_ICONERROR);

    const std::vector<std::string> logons = CallsOf("LogOn");
    // Two calls before the dialog and one for each of the three rounds.
    ASSERT_EQ(logons.size(), 5u);
    EXPECT_EQ(logons[2], "LogOn handle=D name=alice password=secret");
    EXPECT_EQ(logons[4], "LogOn handle=D name=carol password=pw");
    EXPECT_EQ(form_->BusyCount(), 0);
}

TEST_F(DeviceOperationsTest, ThreeFailedRoundsAndACancelEndTheLogon) {
    // From here on a call without a queued result returns 0, so reading the unit's about record
    // fails along with the logons.
    standIn_.SetCallResult(0);
    dialogAnswers_ = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    EXPECT_FALSE(LogOn("", "", 1));
    // A fourth dialog would find dialogAnswers_ empty and fail in the handler, so the limit of
    // three rounds is checked there as well.
    EXPECT_EQ(shown_.size(), 3u);
    EXPECT_EQ(boxes_.size(), 3u);
    // A failed about read leaves the unit's texts empty.
    EXPECT_EQ(shown_[0].serial, "");
    EXPECT_EQ(shown_[0].description, "");

    shown_.clear();
    boxes_.clear();
    // The call result is still 0, so the dialog comes up again. Cancelling it ends the logon
    // without a message, and the typed "a" must not reach userName_.
    dialogAnswers_ = {{"a", "1", false}};
    EXPECT_FALSE(LogOn("", "", 1));
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(userName_, "");
    EXPECT_EQ(form_->BusyCount(), 0);
}

TEST_F(DeviceOperationsTest, OnlyTheToleratedRefusalCodeGoesOnToTheDialog) {
    struct Case {
        uint32_t lastError;
        size_t dialogs;
        size_t boxes;
    };
    // Both codes come with a logon result of 0. 0x2000001F leads to the dialog without a message,
    // 0x20000001 to one error message without a dialog.
    for (const Case c : {Case{0x2000001F, 1, 0}, Case{0x20000001, 0, 1}}) {
        SCOPED_TRACE(c.lastError);
        shown_.clear();
        boxes_.clear();
        standIn_.SetCallResult(0);
        standIn_.SetLastError(c.lastError);
        // Set anew on each pass, because the second case shows no dialog and leaves its answer in
        // the queue.
        dialogAnswers_ = {{"a", "1", false}};
        EXPECT_FALSE(LogOn("", "", 1));
        EXPECT_EQ(shown_.size(), c.dialogs);
        ASSERT_EQ(boxes_.size(), c.boxes);
        if (c.boxes != 0) {
            EXPECT_EQ(boxes_[0].flags & fw::MB_ICONERROR, fw::MB_ICONERROR);
        }
    }
}

// The main window closes while the logon dialog is up (a signal, say): the logon ends at once, showing
// nothing, whatever the instrument answered.
TEST_F(DeviceOperationsTest, AMainWindowCloseDuringTheDialogEndsTheLogonSilently) {
    standIn_.SetCallResult(0);
    // Replaces the handler from SetUp. It closes the main window while the dialog is still open
    // and then accepts the dialog, so that the logon carries on with a name and a window that is
    // closing.
    fw::SetModalFormHandlerForTests([this](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgLogon*>(&form);
        ASSERT_NE(dialog, nullptr);
        // Only the number of dialogs matters here, so an empty entry is enough.
        shown_.push_back({});
        form_->Close();
        dialog->edtUserName->SetText("anna");
        dialog->SetModalResult(fw::mrOk);
    });
    EXPECT_FALSE(LogOn("", "", 1));
    EXPECT_NE(form_->Flags() & TfrmMain::kFlagClosing, 0);
    // A result of 0 would otherwise bring up the next round, as in the test with three failed
    // rounds. A single dialog shows that the closing flag stops it.
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(CallsOf("LogOn").size(), 2u);
    EXPECT_EQ(form_->BusyCount(), 0);
}

TEST_F(DeviceOperationsTest, ExtendedInfoIsSizedThenFilled) {
    struct Case {
        uint32_t group;
        uint32_t item;
        uint32_t size;
        uint32_t count;
        const char* fill;
    };
    // The fill call repeats the probe with a buffer of the size just reported. At size 0 it is
    // still made, with a null pointer and without a first= part.
    const Case cases[] = {
        {1, 3, 40, 2,
         "GetExtendedInfo handle=D type=7 selector=1 kind=3 data=set size=40 flags=0 needed=set "
         "count=set first=16"},
        {2, 1, 12, 1,
         "GetExtendedInfo handle=D type=7 selector=2 kind=1 data=set size=12 flags=0 needed=set "
         "count=set first=0"},
        {2, 2, 0, 0,
         "GetExtendedInfo handle=D type=7 selector=2 kind=2 data=(null) size=0 flags=0 needed=set "
         "count=set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        standIn_.SetExtendedInfoAnswer(c.size, c.count);
        // Stale contents on purpose: the three bytes and the count of 99 must be replaced, also in
        // the last case, where the block ends up empty and the count 0.
        std::vector<uint8_t> block{1, 2, 3};
        uint32_t count = 99;
        EXPECT_TRUE(GetExtendedInfoBlock(*form_, *device_, c.group, c.item, block, count));
        EXPECT_EQ(block.size(), c.size);
        EXPECT_EQ(count, c.count);
        const std::vector<std::string> calls = CallsOf("GetExtendedInfo");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0], "GetExtendedInfo handle=D type=7 selector=" + std::to_string(c.group) +
                                " kind=" + std::to_string(c.item) + " data=(null) size=0 flags=0 needed=set count=set");
        EXPECT_EQ(calls[1], c.fill);
    }
    EXPECT_TRUE(boxes_.empty());

    // A failed size probe is reported and nothing is filled.
    standIn_.QueueResults("GetExtendedInfo", {0});
    standIn_.SetLastError(0x20000001);
    std::vector<uint8_t> block;
    uint32_t count = 0;
    EXPECT_FALSE(GetExtendedInfoBlock(*form_, *device_, 1, 3, block, count));
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(CallsOf("GetExtendedInfo").size(), 1u);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(form_->BusyCount(), 0);
}

// Adds what the save before an upload needs: a reading count in the instrument's record, a
// scripted file dialog and a folder for the path typed into it.
class SaveReadingsFirstTest : public DeviceOperationsTest {
protected:
    void SetReadingCount(uint32_t count) {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &count, sizeof(count));
        standIn_.SetRecordBytes("GetInfo", 3, 12, bytes);
    }
    // Answers the save dialog: notes the proposed name; a path to accept, or none to cancel.
    void AnswerSaveDialog(std::optional<std::string> path) {
        // The path is captured by value because the handler runs after this function has returned.
        fw::SetFileDialogHandlerForTests([this, path](fw::FileDialogSession& session) {
            ++dialogs_;
            // The proposed name must be read before TypeName below replaces it.
            proposed_ = session.TypedName();
            if (!path) {
                session.Cancel();
                return;
            }
            session.TypeName(*path);
            EXPECT_TRUE(session.Accept());
        });
    }
    // The handler captures this fixture, so it is taken away before the fixture is destroyed.
    void TearDown() override { fw::SetFileDialogHandlerForTests(nullptr); }

    int dialogs_ = 0;
    std::string proposed_;
    test::TempDir folder_{"readings"};
};

TEST_F(SaveReadingsFirstTest, NoReadingsGoesOnWithoutAsking) {
    // Set to cancel, so that a dialog shown by mistake would be counted and would also turn the
    // result to false.
    AnswerSaveDialog(std::nullopt);
    EXPECT_TRUE(form_->SaveDeviceReadingsFirst(*device_));
    EXPECT_EQ(CallsOf("GetInfo"),
              std::vector<std::string>{"GetInfo handle=D information=264 memory=0 download=56 channels=0 flags=1"});
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(dialogs_, 0);

    // A failed read is reported and stops the upload.
    standIn_.SetCallResult(0);
    standIn_.SetLastError(0x20000001);
    EXPECT_FALSE(form_->SaveDeviceReadingsFirst(*device_));
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(dialogs_, 0);
}

TEST_F(SaveReadingsFirstTest, CancelOnTheQuestionOrTheDialogStopsTheUpload) {
    SetReadingCount(5);
    // Only the first question is cancelled. The second call has no answer queued and goes on to
    // the file dialog, which is cancelled in its turn.
    AnswerBoxes({fw::IDCANCEL});
    AnswerSaveDialog(std::nullopt);
    EXPECT_FALSE(form_->SaveDeviceReadingsFirst(*device_));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, LoadResourceString(1214));
    EXPECT_EQ(boxes_[0].flags, fw::MB_OKCANCEL | fw::MB_ICONINFORMATION);
    EXPECT_EQ(dialogs_, 0);

    EXPECT_FALSE(form_->SaveDeviceReadingsFirst(*device_));
    EXPECT_EQ(dialogs_, 1);
    EXPECT_TRUE(CallsOf("SaveFileEx").empty());
}

TEST_F(SaveReadingsFirstTest, SavesToTheNamedDataFileWithTheProposedName) {
    SetReadingCount(5);
    // Characters that do not belong in a file name are dropped, not replaced: "SN:1/2" becomes
    // "SN12" and the description "Fridge A", joined by one blank.
    standIn_.SetRecordBytes("GetInfo", 1, 52, Bytes("SN:1/2"));
    standIn_.SetRecordBytes("GetInfo", 1, 68, Bytes("Fridge <A>|\"?*\\"));
    // Typed without an extension; the save call and the recent files list must both have ".kxd"
    // added.
    const std::string path = folder_.File("saved");
    AnswerSaveDialog(path);
    EXPECT_TRUE(form_->SaveDeviceReadingsFirst(*device_));
    EXPECT_EQ(proposed_, "SN12 Fridge A");

    const std::vector<std::string> calls = TakeCalls();
    std::vector<std::string> probes;
    std::vector<std::string> saves;
    for (const std::string& line : calls) {
        // The blank after the name limits this to the one function, while "SaveFile" without it
        // also catches SaveFileEx and any other call that starts the same way.
        if (line.rfind("GetExtendedInfo ", 0) == 0) {
            probes.push_back(line);
        } else if (line.rfind("SaveFile", 0) == 0) {
            saves.push_back(line);
        }
    }
    EXPECT_EQ(probes, (std::vector<std::string>{
                          "GetExtendedInfo handle=D type=7 selector=1 kind=3 data=(null) size=0 flags=0 needed=set "
                          "count=set",
                          "GetExtendedInfo handle=D type=7 selector=2 kind=2 data=(null) size=0 flags=0 needed=set "
                          "count=set"}));
    EXPECT_EQ(saves, std::vector<std::string>{"SaveFileEx handle=D path=" + path +
                                              ".kxd password=(null) size=148 kind=1 extra=0"});
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(form_->GetSettings().RecentFiles()->empty());
    EXPECT_EQ(form_->GetSettings().RecentFiles()->front(), path + ".kxd");
    EXPECT_EQ(form_->BusyCount(), 0);
}

TEST_F(SaveReadingsFirstTest, ProposedNameHasNoSpaceAtEitherEnd) {
    SetReadingCount(5);
    // The blank that joins the two parts must go when either part is empty, also when it only
    // becomes so by dropping characters: "SN*" and "?" give "SN".
    const struct {
        const char* serial;
        const char* description;
        const char* proposed;
    } cases[] = {{"SN-7", "", "SN-7"}, {"", "Fridge", "Fridge"}, {"", "", ""}, {"SN*", "?", "SN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + "|" + c.description);
        standIn_.SetRecordBytes("GetInfo", 1, 52, Bytes(c.serial));
        standIn_.SetRecordBytes("GetInfo", 1, 68, Bytes(c.description));
        AnswerSaveDialog(std::nullopt);
        EXPECT_FALSE(form_->SaveDeviceReadingsFirst(*device_));
        EXPECT_EQ(proposed_, c.proposed);
    }
}

TEST_F(SaveReadingsFirstTest, FailedProbeOrSaveIsReported) {
    SetReadingCount(1);
    standIn_.SetLastError(0x20000001);
    AnswerSaveDialog(folder_.File("saved"));
    // The first size probe succeeds and the second fails, so the save stops between the probes and
    // SaveFileEx.
    standIn_.QueueResults("GetExtendedInfo", {1, 0});
    EXPECT_FALSE(form_->SaveDeviceReadingsFirst(*device_));
    EXPECT_TRUE(CallsOf("SaveFileEx").empty());
    ASSERT_EQ(boxes_.size(), 2u); // 1214, then the error
    EXPECT_EQ(boxes_[1].flags & fw::MB_ICONERROR, fw::MB_ICONERROR);

    boxes_.clear();
    standIn_.QueueResults("SaveFileEx", {0});
    EXPECT_FALSE(form_->SaveDeviceReadingsFirst(*device_));
    EXPECT_EQ(boxes_.size(), 2u);
    // A path enters the recent files only after a successful save, and both attempts in this test
    // failed.
    EXPECT_TRUE(form_->GetSettings().RecentFiles()->empty());
}

} // namespace
} // namespace kx::app
