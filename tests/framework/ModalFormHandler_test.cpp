// The test hook that fills and answers modal forms: a small dialog shown modally is filled by the handler
// (typing, choosing, checking) and ended by a button click, by SetModalResult or by real keys; a handler that
// leaves the form open, one whose OK the form refuses, one that throws and one that frees the form all end the
// wait without hanging; nested modal forms get the handler too; the previous handler comes back.
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// A small dialog: an edit, a combo box, a check box, OK (default) and Cancel.
class SmallDialog : public Form {
public:
    // The controls are owned and parented by the form, and the tests reach them through raw
    // pointers that they never delete.
    explicit SmallDialog(Component* owner) : Form(owner) {
        SetBounds(0, 0, 300, 200);
        SetBorderStyle(FormBorderStyle::bsDialog);
        name = Create<Edit>(this);
        name->SetParent(this);
        name->SetBounds(10, 10, 150, 22);
        port = Create<ComboBox>(this);
        port->SetParent(this);
        port->SetBounds(10, 40, 150, 22);
        // Neither entry equals the "/dev/pts/4" that a test types later, so that text must leave
        // ItemIndex at -1.
        port->Items().Add("COM1");
        port->Items().Add("COM2");
        confirm = Create<CheckBox>(this);
        confirm->SetParent(this);
        confirm->SetBounds(10, 70, 150, 20);
        ok = Create<GlyphButton>(this);
        ok->SetParent(this);
        ok->SetCaption("&OK");
        ok->SetBounds(10, 150, 75, 25);
        // The Enter case sends its key to the edit, not to this button, so it can give mrOk only
        // through this setting.
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        cancel = Create<GlyphButton>(this);
        cancel->SetParent(this);
        cancel->SetCaption("Cancel");
        cancel->SetBounds(100, 150, 75, 25);
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        // The first test expects this edit to hold the focus when its handler starts.
        SetActiveControl(name);
    }

    Edit* name;
    ComboBox* port;
    CheckBox* confirm;
    GlyphButton* ok;
    GlyphButton* cancel;
};

class ModalFormHandlerTest : public ::testing::Test {
protected:
    // Exceptions passed to the exception handler are recorded by message instead of going to the
    // handler that was set before. The lambda holds the fixture's address, so it must not outlive
    // the fixture.
    ModalFormHandlerTest() {
        ResetKeyStates();
        previousExceptionHandler =
            SetExceptionHandler([this](Object*, const std::exception& error) { handled.emplace_back(error.what()); });
    }
    // Both hooks are global and their lambdas refer to the fixture or to a test's locals, so they
    // are taken out here even when an assertion ended the test early.
    ~ModalFormHandlerTest() override {
        SetModalFormHandlerForTests(nullptr);
        SetExceptionHandler(previousExceptionHandler);
    }

    std::vector<std::string> handled;
    ExceptionHandler previousExceptionHandler;
};

TEST_F(ModalFormHandlerTest, HandlerFillsTheFormAndEndsItAsAUserWould) {
    // One way of ending the dialog; end runs as the handler's last step, and expected is what
    // ShowModal must then return.
    struct Case {
        const char* name;
        std::function<void(SmallDialog&)> end;
        ModalResult expected;
    };
    const Case cases[] = {
        {"OK clicked in code", [](SmallDialog& d) { d.ok->Click(); }, mrOk},
        {"Cancel clicked in code", [](SmallDialog& d) { d.cancel->Click(); }, mrCancel},
        {"result set by the program", [](SmallDialog& d) { d.SetModalResult(mrRetry); }, mrRetry},
        {"Enter pressed in the edit clicks the default button",
         [](SmallDialog& d) { QTest::keyClick(qt::PeerOf(d.name->Handle()), Qt::Key_Return); }, mrOk},
        {"Escape pressed", [](SmallDialog& d) { QTest::keyClick(qt::PeerOf(d.name->Handle()), Qt::Key_Escape); },
         mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDialog dialog(nullptr);
        int calls = 0;
        bool sawModal = false;
        WindowHandle focusSeen = 0;
        // Installed again on each pass because it captures that pass's dialog and counters by
        // reference.
        SetModalFormHandlerForTests([&](Form& form) {
            ++calls;
            // A failed ASSERT returns from this lambda only; ShowModal still finishes and the
            // checks after it still run.
            ASSERT_EQ(&form, &dialog);
            sawModal = form.Modal() && form.Visible();
            // Read before any typing or SetFocus, so it shows where the form itself put the focus.
            focusSeen = GetFocus();
            // Fill as a user would: typed text, a typed port, the box checked.
            QTest::keyClicks(qt::PeerOf(dialog.name->Handle()), "Kestrel");
            dialog.port->SetFocus();
            ProcessMessages();
            // The keys go to the combo box's inner edit, which has its own handle.
            QTest::keyClicks(qt::PeerOf(dialog.port->EditHandle()), "/dev/pts/4");
            dialog.confirm->SetChecked(true);
            ProcessMessages();
            c.end(dialog);
        });
        EXPECT_EQ(dialog.ShowModal(), c.expected);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(sawModal);
        EXPECT_EQ(focusSeen, dialog.name->Handle());
        EXPECT_FALSE(dialog.Visible());
        EXPECT_FALSE(dialog.Modal());
        EXPECT_EQ(dialog.name->Text(), "Kestrel");
        EXPECT_EQ(dialog.port->Text(), "/dev/pts/4");
        EXPECT_EQ(dialog.port->ItemIndex(), -1);
        EXPECT_TRUE(dialog.confirm->Checked());
    }
    // Catches an exception that was passed to the exception handler while ShowModal still returned
    // the expected result.
    EXPECT_TRUE(handled.empty());
}

TEST_F(ModalFormHandlerTest, AFormTheHandlerLeavesOpenIsCancelledWithoutHanging) {
    struct Case {
        const char* name;
        bool refuseClose;
        // The OK click then runs an OnClick that sets mrNone, which has to win over the button's
        // mrOk for mrCancel to come back.
        bool clearResultOnOk;
        std::function<void(SmallDialog&)> handler;
    };
    const Case cases[] = {
        {"handler does nothing", false, false, [](SmallDialog&) {}},
        {"OK refused by CloseQuery", true, false, [](SmallDialog& d) { d.ok->Click(); }},
        {"OK's own handler clears the result", false, true, [](SmallDialog& d) { d.ok->Click(); }},
        {"handler throws", false, false, [](SmallDialog&) { throw std::runtime_error("handler failed"); }},
        {"nothing done and every close refused", true, false, [](SmallDialog&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lasts through all rows, so the message left by the throwing row would fail
        // the next row's empty check.
        handled.clear();
        SmallDialog dialog(nullptr);
        int queries = 0;
        dialog.OnCloseQuery = [&](Object*, bool& canClose) {
            ++queries;
            // In the refusing rows this stays false on each query, yet ShowModal must still return
            // mrCancel with the form hidden.
            canClose = !c.refuseClose;
        };
        if (c.clearResultOnOk) {
            dialog.ok->OnClick = [&](Object*) { dialog.SetModalResult(mrNone); };
        }
        SetModalFormHandlerForTests([&](Form&) { c.handler(dialog); });
        EXPECT_EQ(dialog.ShowModal(), mrCancel);
        EXPECT_FALSE(dialog.Visible());
        // Only a lower bound: a refused OK and the later cancelling may each ask.
        EXPECT_GE(queries, 1);
        // Converted to std::string because == on two const char pointers compares addresses, not
        // text.
        if (std::string(c.name) == "handler throws") {
            EXPECT_EQ(handled, (std::vector<std::string>{"handler failed"}));
        } else {
            EXPECT_TRUE(handled.empty());
        }
    }
}

TEST_F(ModalFormHandlerTest, HandlerMayFreeTheForm) {
    // On the heap because the handler deletes it; a local would be destroyed a second time at the
    // end of its scope. After ShowModal the pointer dangles and is only reassigned.
    auto* dialog = new SmallDialog(nullptr);
    SetModalFormHandlerForTests([&](Form& form) { delete &form; });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(handled.empty());

    // What the handler raises after freeing the form still reaches the exception handler.
    dialog = new SmallDialog(nullptr);
    SetModalFormHandlerForTests([&](Form& form) {
        delete &form;
        throw std::runtime_error("failed after freeing");
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(handled, (std::vector<std::string>{"failed after freeing"}));
}

TEST_F(ModalFormHandlerTest, NestedModalFormsGetTheHandlerAndThePreviousOneComesBack) {
    int outerCalls = 0;
    // The setter returns the handler it replaces, empty here because the fixture's destructor
    // clears the hook after each test.
    const ModalFormHandler before = SetModalFormHandlerForTests([&](Form&) { ++outerCalls; });
    EXPECT_FALSE(before);
    SmallDialog outer(nullptr);
    SmallDialog inner(nullptr);
    std::vector<Form*> seen;
    ModalResult innerResult = mrNone;
    const ModalFormHandler previous = SetModalFormHandlerForTests([&](Form& form) {
        seen.push_back(&form);
        // The handler is entered again while its first call is still running: outer's call shows
        // inner, the second call sets mrYes, inner.ShowModal returns it, and only then is outer's
        // OK clicked. So seen lists outer before inner.
        if (&form == &outer) {
            innerResult = inner.ShowModal();
            outer.ok->Click();
        } else {
            inner.SetModalResult(mrYes);
        }
    });
    ASSERT_TRUE(previous);
    EXPECT_EQ(outer.ShowModal(), mrOk);
    EXPECT_EQ(innerResult, mrYes);
    EXPECT_EQ(seen, (std::vector<Form*>{&outer, &inner}));
    EXPECT_FALSE(outer.Modal());

    // Setting the earlier one back gives the nested one; clearing turns the hook off.
    const ModalFormHandler nested = SetModalFormHandlerForTests(previous);
    EXPECT_TRUE(nested);
    SmallDialog another(nullptr);
    EXPECT_EQ(another.ShowModal(), mrCancel);
    // The count is 1 from the last dialog alone, so the replaced handler was not called for outer
    // or inner.
    EXPECT_EQ(outerCalls, 1);
    // Clearing also returns the replaced handler, here the counting one, so the result is not
    // empty.
    EXPECT_TRUE(SetModalFormHandlerForTests(nullptr));
}

} // namespace
} // namespace kx::fw
