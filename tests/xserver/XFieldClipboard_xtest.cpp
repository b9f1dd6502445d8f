// A picture field's cut, copy and paste against other X programs: what the field copies xclip reads as
// UTF-8, and what xclip offers the field pastes in its code page.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Clipboard.h"
#include "framework/Form.h"
#include "tests/xserver/XTest.h"

#include <chrono>
#include <string>

namespace kx::widgets {
namespace {

using namespace std::chrono_literals;
using test::BackgroundChild;
using test::ChildResult;
using test::HandleEventsUntil;
using test::RunWhileHandlingEvents;

class XFieldClipboardTest : public test::XTest {
protected:
    void SetUp() override {
        XTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        form.SetBounds(0, 0, 300, 120);
        fw::Create<TZivController>(&form);
        field = fw::Create<TZivPictureField>(&form);
        field->SetParent(&form);
        field->SetBounds(10, 10, 200, 24);
        field->SetDataType(TPictureDataType::pftString);
        field->SetPictureMask(std::string(20, 'X'));
        form.Show();
        fw::ProcessMessages();
        field->SetFocus();
        fw::ProcessMessages();
    }

    // Puts UTF-8 Text on the clipboard through xclip and waits until this process sees it there.
    void OfferThroughXclip(BackgroundChild& xclip, const std::string& expected) {
        ASSERT_TRUE(xclip.Started());
        ASSERT_TRUE(HandleEventsUntil([&] { return fw::GetClipboardText() == expected; }, 5s))
            << "the clipboard holds \"" << fw::GetClipboardText() << "\"";
    }

    fw::Form form{nullptr};
    TZivPictureField* field = nullptr;
};

TEST_F(XFieldClipboardTest, SelectionCopiedFromTheFieldIsReadByXclipAsUtf8) {
    field->SetAsString("Set 25 \xB0"
                       "C \xE9t\xE9");
    field->SetSelection(4, 13);
    ASSERT_EQ(field->SelText(), "25 \xB0"
                                "C \xE9t\xE9");
    field->CopyToClipboard();
    const ChildResult read = RunWhileHandlingEvents("xclip", {"-o", "-selection", "clipboard"}, "", 5s);
    ASSERT_FALSE(read.timedOut) << "xclip did not finish";
    EXPECT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_EQ(read.output, "25 \xC2\xB0"
                           "C \xC3\xA9t\xC3\xA9");
    // Copying leaves the field as it was.
    EXPECT_EQ(field->GetAsString(), "Set 25 \xB0"
                                    "C \xE9t\xE9");
}

TEST_F(XFieldClipboardTest, TextFromXclipIsPastedIntoTheField) {
    BackgroundChild xclip("xclip", {"-i", "-quiet", "-selection", "clipboard"}, "R\xC3\xA9sum\xC3\xA9 5\xC2\xB0");
    OfferThroughXclip(xclip, "R\xE9sum\xE9 5\xB0");
    field->SetAsString("");
    field->PasteFromClipboard();
    fw::ProcessMessages();
    EXPECT_EQ(field->GetAsString(), "R\xE9sum\xE9 5\xB0");
}

TEST_F(XFieldClipboardTest, PastedTextLongerThanTheFieldIsCutToIt) {
    // 26 letters and a character outside the code page, offered to a field of 20 characters.
    BackgroundChild xclip("xclip", {"-i", "-quiet", "-selection", "clipboard"},
                          "\xD0\x96"
                          "abcdefghijklmnopqrstuvwxyz");
    OfferThroughXclip(xclip, "?abcdefghijklmnopqrstuvwxyz");
    field->SetAsString("");
    field->PasteFromClipboard();
    fw::ProcessMessages();
    EXPECT_EQ(field->GetAsString(), "?abcdefghijklmnopqrs");
}

} // namespace
} // namespace kx::widgets
