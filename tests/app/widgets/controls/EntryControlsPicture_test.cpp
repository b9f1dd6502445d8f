// For a person to look at: a form with the set's menu list in its menu bar, an edit, a popup edit, a number
// edit, a URL label and a calculator with its tape and memory keys after a short sum; and the number edit's
// calculator dropped down after "12+" was typed into it. The pictures go to the test artifacts folder.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/controls/ZivCalculator.h"
#include "app/widgets/controls/ZivEdit.h"
#include "app/widgets/controls/ZivNumberEdit.h"
#include "app/widgets/controls/ZivURL.h"
#include "app/widgets/lists/ZivMenuMRU.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Menus.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace kx::widgets {
namespace {

void Settle() {
    fw::ProcessMessages();
    for (int i = 0; i < 10 && fw::WaitMessage(0); ++i) {
    }
}

void Type(fw::WinControl& control, const std::string& keys) {
    for (char key : keys) {
        QTest::keyClick(fw::qt::PeerOf(control.Handle()), key);
        Settle();
    }
}

TEST(EntryControlsPictureTest, WritesPicturesOfTheFormAndOfTheDroppedDownCalculator) {
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);

    fw::Form form(nullptr);
    form.SetCaption("Entry controls");
    form.SetBounds(100, 100, 460, 330);
    // Built as the program builds its forms, so every component is loaded (the URL label's underline).
    form.BeginLoading();
    fw::Create<TZivController>(&form);

    auto* menu = fw::Create<fw::MainMenu>(&form);
    auto* file = fw::Create<fw::MenuItem>(&form);
    file->SetCaption("&File");
    menu->Items().Add(file);
    auto* exit = fw::Create<fw::MenuItem>(&form);
    exit->SetCaption("E&xit");
    file->Add(exit);
    form.SetMenu(menu);
    auto* recent = fw::Create<TZivMenuMRU>(&form);
    recent->SetMenuItem(file);
    recent->SetAnchorItem(exit);

    auto* edit = fw::Create<TZivEdit>(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 160, 21);
    edit->SetText("Plain edit");
    auto* popup = fw::Create<TZivEdPopup>(&form);
    popup->SetParent(&form);
    popup->SetBounds(10, 45, 160, 21);
    popup->SetText("Edit with a button");
    auto* number = fw::Create<TZivNumberEdit>(&form);
    number->SetParent(&form);
    number->SetBounds(10, 80, 160, 21);
    auto* url = fw::Create<TZivURL>(&form);
    url->SetParent(&form);
    url->SetBounds(10, 120, 160, 16);
    url->SetCaption("Kestralogix help");
    url->SetURL("https://example.invalid/help");

    auto* calc = fw::Create<TZivCalculator>(&form);
    calc->SetParent(&form);
    calc->SetBounds(200, 10, 230, 250);
    calc->SetOptions(calc->Options() | CalcOptionBit(TZivCalculatorOption::coShowTape) |
                     CalcOptionBit(TZivCalculatorOption::coShowClearTapeButton));
    form.EndLoading();
    recent->Add("/home/cook/logs/fridge-2.kxd");
    recent->Add("/home/cook/logs/walk-in.kxd");
    form.Show();
    Settle();
    calc->SetFocus();
    Settle();
    Type(*calc, "12.5*4=");
    calc->SetMemory(50);
    Settle();
    form.Repaint();
    Settle();

    ASSERT_EQ(menu->Items().Items(0)->Count(), 4) << "two recent files, their separator and Exit";
    const auto picture = fw::GrabWindow(form.Handle());
    ASSERT_TRUE(picture);
    picture->SaveToFile((folder / "entry-controls.png").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "entry-controls.png"));

    number->SetFocus();
    Settle();
    Type(*number, "12+");
    ASSERT_TRUE(number->Calculator().Visible());
    const auto dropped = fw::GrabWindow(number->Calculator().Handle());
    ASSERT_TRUE(dropped);
    dropped->SaveToFile((folder / "number-edit-calculator.png").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "number-edit-calculator.png"));
}

} // namespace
} // namespace kx::widgets
