// Moving the focus inside a form by message (forward, backward, to a named control), and a form whose focused
// control goes away: the focus lands on a live control and the form's active control never outlives its
// control.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Panel.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// A focusable control that counts how often it was entered.
class Box : public CustomControl {
public:
    using CustomControl::CustomControl;
    int entered = 0;

protected:
    void DoEnter() override {
        ++entered;
        CustomControl::DoEnter();
    }
};

class FormNextControlTest : public ::testing::Test {
protected:
    FormNextControlTest() {
        form.SetBounds(0, 0, 300, 200);
        for (const char* name : {"one", "two", "three"}) {
            Box* box = Create<Box>(&form);
            box->SetName(name);
            box->SetParent(&form);
            box->SetBounds(10, 10 + 40 * static_cast<int>(boxes.size()), 100, 30);
            box->SetTabStop(true);
            boxes[name] = box;
        }
        form.Show();
        ProcessMessages();
    }

    void Focus(const std::string& name) {
        boxes.at(name)->SetFocus();
        ProcessMessages();
        ASSERT_EQ(GetFocus(), boxes.at(name)->Handle());
    }

    // The name of the box with the focus; the form's own name for the form, "?" for anything else.
    std::string FocusedName() {
        WinControl* focused = FindControl(GetFocus());
        if (!focused) {
            return "none";
        }
        if (focused == &form) {
            return "form";
        }
        for (const auto& [name, box] : boxes) {
            if (focused == box) {
                return name;
            }
        }
        return "?";
    }

    Form form{nullptr};
    std::map<std::string, Box*> boxes;
};

TEST_F(FormNextControlTest, TheNextControlMessageMovesTheFocusInTabOrder) {
    struct Case {
        const char* name;
        const char* from;
        uintptr_t wParam; // 0 forward, 1 backward, or (with lParam 1) a box's handle
        const char* to;   // for a direct move: the box whose handle WParam holds
        intptr_t lParam;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"forward", "one", 0, nullptr, 0, "two"},
        {"forward from the last wraps", "three", 0, nullptr, 0, "one"},
        {"backward", "two", 1, nullptr, 0, "one"},
        {"backward from the first wraps", "one", 1, nullptr, 0, "three"},
        {"any non-zero WParam is backward", "three", 7, nullptr, 0, "two"},
        {"directly to a control", "one", 0, "three", 1, "three"},
        {"directly to the focused control", "two", 0, "two", 1, "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Focus(c.from);
        Box* target = c.to ? boxes.at(c.to) : nullptr;
        const int enteredBefore = target ? target->entered : 0;
        SendMessage(form.Handle(), WM_NEXTDLGCTL, target ? target->Handle() : c.wParam, c.lParam);
        ProcessMessages();
        EXPECT_EQ(FocusedName(), c.expected);
        EXPECT_EQ(form.ActiveControl(), boxes.at(c.expected));
        if (target && std::string(c.from) != c.to) {
            EXPECT_EQ(target->entered, enteredBefore + 1);
        }
    }
}

TEST_F(FormNextControlTest, TheMessageSkipsWhatTabSkipsAndIgnoresWhatCannotTakeTheFocus) {
    // A control without a tab stop, or disabled, is passed over.
    boxes["two"]->SetTabStop(false);
    Focus("one");
    SendMessage(form.Handle(), WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(FocusedName(), "three");
    boxes["two"]->SetTabStop(true);
    boxes["one"]->SetEnabled(false);
    SendMessage(form.Handle(), WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(FocusedName(), "two");

    // A direct move to a control that cannot take the focus, to one of another form, or to a dead handle
    // leaves the focus where it is.
    Form other{nullptr};
    Box* stranger = Create<Box>(&other);
    stranger->SetParent(&other);
    stranger->HandleNeeded();
    const WindowHandle gone = [&] {
        Box* doomed = Create<Box>(&form);
        doomed->SetParent(&form);
        const WindowHandle handle = doomed->Handle();
        delete doomed;
        return handle;
    }();
    boxes["three"]->SetVisible(false);
    for (WindowHandle handle : {boxes["one"]->Handle(), boxes["three"]->Handle(), stranger->Handle(), gone}) {
        SendMessage(form.Handle(), WM_NEXTDLGCTL, handle, 1);
        ProcessMessages();
        EXPECT_EQ(FocusedName(), "two");
        EXPECT_EQ(form.ActiveControl(), boxes["two"]);
    }

    // Posted, it works as well.
    boxes["three"]->SetVisible(true);
    PostMessage(form.Handle(), WM_NEXTDLGCTL, boxes["three"]->Handle(), 1);
    ProcessMessages();
    EXPECT_EQ(FocusedName(), "three");
}

TEST_F(FormNextControlTest, FreeingTheFocusedControlLeavesTheFocusOnALiveControl) {
    struct Case {
        const char* name;
        const char* focused;
        // Freed: the focused box itself, or a panel made to hold it (with one more box inside).
        bool freeAPanelAroundIt;
        std::vector<const char*> alsoFree; // boxes freed beforehand
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"the middle one: the next takes it", "two", false, {}, "three"},
        {"the last one: the first takes it", "three", false, {}, "one"},
        {"a panel holding it: the next control outside it", "two", true, {}, "three"},
        {"the only one: the form takes it", "one", false, {"two", "three"}, "form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : c.alsoFree) {
            delete boxes.at(name);
            boxes.erase(name);
        }
        Box* doomed = boxes.at(c.focused);
        Control* freed = doomed;
        if (c.freeAPanelAroundIt) {
            // The panel takes the box's place in the tab order, with a second box after it inside.
            auto* panel = Create<Panel>(&form);
            panel->SetParent(&form);
            panel->SetTabOrder(doomed->TabOrder());
            doomed->SetParent(panel);
            Box* inner = Create<Box>(&form);
            inner->SetParent(panel);
            inner->SetTabStop(true);
            freed = panel;
        }
        Focus(c.focused);
        const bool toTheForm = std::string(c.expected) == "form";
        const int enteredBefore = toTheForm ? 0 : boxes.at(c.expected)->entered;
        boxes.erase(c.focused);
        delete freed;
        ProcessMessages();
        EXPECT_EQ(FocusedName(), c.expected);
        if (toTheForm) {
            EXPECT_EQ(form.ActiveControl(), nullptr);
        } else {
            EXPECT_EQ(form.ActiveControl(), boxes.at(c.expected));
            EXPECT_EQ(boxes.at(c.expected)->entered, enteredBefore + 1);
        }
        // The form goes on: Tab-order moves work from where the focus went.
        SendMessage(form.Handle(), WM_NEXTDLGCTL, 0, 0);
        ProcessMessages();
        EXPECT_NE(FocusedName(), "?");

        // Start the next case from three fresh boxes.
        for (auto& [name, box] : boxes) {
            delete box;
        }
        boxes.clear();
        while (form.ControlCount() > 0) {
            delete form.Controls(0);
        }
        for (const char* name : {"one", "two", "three"}) {
            Box* box = Create<Box>(&form);
            box->SetParent(&form);
            box->SetBounds(10, 10 + 40 * static_cast<int>(boxes.size()), 100, 30);
            box->SetTabStop(true);
            boxes[name] = box;
        }
        ProcessMessages();
    }
}

TEST_F(FormNextControlTest, FreeingTheActiveControlOfAHiddenFormForgetsIt) {
    Focus("two");
    form.Hide();
    ProcessMessages();
    EXPECT_EQ(form.ActiveControl(), boxes["two"]);
    const int oneEntered = boxes["one"]->entered;
    const int threeEntered = boxes["three"]->entered;
    delete boxes["two"];
    boxes.erase("two");
    ProcessMessages();
    EXPECT_EQ(form.ActiveControl(), nullptr);
    // The focus does not move within a hidden form.
    EXPECT_EQ(boxes["one"]->entered, oneEntered);
    EXPECT_EQ(boxes["three"]->entered, threeEntered);
}

} // namespace
} // namespace kx::fw
