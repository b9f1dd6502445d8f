// Small shared helpers: arithmetic, memory comparison, key and button queries, window order, colours,
// resources, component naming and debug output.
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/Zivcmd.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>
#include <string>

namespace kx::widgets {
namespace {

// Calls small free functions and compares their results with fixed values or with what the
// framework itself reports. Some of them read state outside their arguments, such as pressed keys,
// swapped mouse buttons, the active window and the debug output handler. The tests for keys,
// buttons and debug output set that state through the framework and put it back, so that later
// tests find the defaults.
TEST(ZivHelpersTest, ArithmeticAndMemoryHelpers) {
    EXPECT_EQ(MinI(-3, 2), -3);
    EXPECT_EQ(MaxL(-3, 2), 2);
    // The four numbers are left, top, right and bottom: 10 - 3 = 7 wide and 20 - 4 = 16 high.
    EXPECT_EQ(WidthOf({3, 4, 10, 20}), 7);
    EXPECT_EQ(HeightOf({3, 4, 10, 20}), 16);

    // 200 lies above 127, so it shows that bytes are compared unsigned. Read as a signed char it
    // would be -56, and the first result would turn to -1.
    const unsigned char a[] = {1, 2, 200};
    const unsigned char b[] = {1, 2, 3};
    EXPECT_EQ(CompStruct(a, b, 3), 1);
    EXPECT_EQ(CompStruct(b, a, 3), -1);
    EXPECT_EQ(CompStruct(a, b, 2), 0);
    // With no bytes to compare, the blocks count as equal.
    EXPECT_EQ(CompStruct(a, b, 0), 0);

    char buffer[16] = {};
    char* p = buffer;
    // PtrInc and PtrDec move the caller's own pointer, so p stands 5 and then 5 - 3 = 2 bytes into
    // the buffer.
    PtrInc(p, 5);
    EXPECT_EQ(p, buffer + 5);
    EXPECT_EQ(PtrDiff(p, buffer), 5);
    PtrDec(p, 3);
    EXPECT_EQ(p, buffer + 2);
}

TEST(ZivHelpersTest, DefaultEpochIsTheFirstYearOfTheCentury) {
    EXPECT_EQ(DefaultEpoch(2026), 2000);
    EXPECT_EQ(DefaultEpoch(1999), 1900);
    EXPECT_EQ(DefaultEpoch(2000), 2000);
    // Without an argument the result depends on the clock, so only what holds for any present year
    // is checked.
    const int now = DefaultEpoch();
    EXPECT_EQ(now % 100, 0);
    EXPECT_GE(now, 2000);
}

TEST(ZivHelpersTest, ShiftFlagsAndThePrimaryButtonComeFromTheInputState) {
    fw::ResetKeyStates();
    EXPECT_EQ(GetShiftFlags(), 0);
    fw::SetKeyState(fw::VK_SHIFT, true);
    fw::SetKeyState(fw::VK_MENU, true);
    EXPECT_EQ(GetShiftFlags(), kShiftFlag | kAltFlag);
    fw::SetKeyState(fw::VK_CONTROL, true);
    // 0x0E is the sum of three single bits, so the lowest bit belongs to none of these keys.
    EXPECT_EQ(GetShiftFlags(), 0x0E);
    fw::ResetKeyStates();

    EXPECT_EQ(GetLeftButton(), fw::VK_LBUTTON);
    fw::SetSwapMouseButtons(true);
    EXPECT_EQ(GetLeftButton(), fw::VK_RBUTTON);
    fw::SetSwapMouseButtons(false);
}

TEST(ZivHelpersTest, TheNextDialogItemIsTheSiblingBeforeInTheWindowOrder) {
    fw::Form form(nullptr);
    fw::CustomControl* controls[3];
    for (auto*& control : controls) {
        control = fw::Create<fw::CustomControl>(&form);
        control->SetParent(&form);
    }
    const fw::WindowHandle a = controls[0]->Handle();
    const fw::WindowHandle b = controls[1]->Handle();
    const fw::WindowHandle c = controls[2]->Handle();
    // The results fit an order of c, b, a from the front: b stands before a, c before b, and from
    // c the search wraps round to a.
    EXPECT_EQ(GetNextDlgItem(a), b);
    EXPECT_EQ(GetNextDlgItem(b), c);
    EXPECT_EQ(GetNextDlgItem(c), a);
    fw::CustomControl alone(nullptr);
    fw::Form other(nullptr);
    alone.SetParent(&other);
    EXPECT_EQ(GetNextDlgItem(alone.Handle()), alone.Handle());
    // Locals are destroyed in reverse order, so the form goes before the control. Detaching here
    // keeps the control from outliving a parent it is still attached to.
    alone.SetParent(nullptr);
}

TEST(ZivHelpersTest, TheProgramIsInTheForegroundWhenOneOfItsWindowsIsActive) {
    fw::Form form(nullptr);
    form.Show();
    // Activation is settled through messages, so they are handled before the question is asked.
    fw::ProcessMessages();
    EXPECT_TRUE(IsForegroundTask());
    form.Hide();
    fw::ProcessMessages();
    EXPECT_FALSE(IsForegroundTask());
}

TEST(ZivHelpersTest, ColoursResolveSystemColours) {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    GetRGB(fw::clBtnFace, r, g, b);
    // The button face colour depends on the system, so it is compared with the system's answer and
    // not with fixed numbers.
    EXPECT_EQ(fw::RGB(r, g, b), static_cast<fw::Color>(fw::GetSysColor(fw::COLOR_BTNFACE)));
    GetRGB(fw::RGB(1, 2, 3), r, g, b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
}

TEST(ZivHelpersTest, GeneratedNamesAreTheFirstFreeNumberedName) {
    fw::Form form(nullptr);
    fw::Create<fw::Control>(&form)->SetName("ZivComboBox1Label1");
    EXPECT_EQ(GenerateComponentName(form, "ZivComboBox1Label"), "ZivComboBox1Label2");
    EXPECT_EQ(GenerateComponentName(form, "Edit"), "Edit1");
    // The lower-case name still blocks "Edit1", because the search for a free name ignores case.
    fw::Create<fw::Control>(&form)->SetName("edit1");
    EXPECT_EQ(GenerateComponentName(form, "Edit"), "Edit2");
    // A name may not begin with a digit. The empty base fails as well, since a number alone would
    // be left.
    EXPECT_THROW(GenerateComponentName(form, "9Lives"), fw::EComponentError);
    EXPECT_THROW(GenerateComponentName(form, ""), fw::EComponentError);
}

TEST(ZivHelpersTest, ResourcesAndDebugOutput) {
    EXPECT_EQ(LoadBaseBitmap("NO_SUCH_BITMAP"), nullptr);
    EXPECT_EQ(LoadBaseCursor("NO_SUCH_CURSOR"), 0u);

    std::string written;
    // The handler writes to a local string, so the previous one must be back in place before the
    // test ends.
    const auto previous = fw::SetDebugOutputHandler([&](const std::string& text) { written += text; });
    DebugOutput("ready");
    DebugOutput(std::string(300, 'x'));
    fw::SetDebugOutputHandler(previous);
    EXPECT_EQ(written.substr(0, 6), "ready\n");
    // "ready" and its line end take 6 characters. The 300 letters are cut to 255, and the cut text
    // gets no line end.
    EXPECT_EQ(written.size(), 6u + 255u);
    EXPECT_EQ(written.find('\n', 6), std::string::npos);
}

} // namespace
} // namespace kx::widgets
