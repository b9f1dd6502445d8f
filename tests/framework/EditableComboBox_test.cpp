// The program's editable drop-down list (ComboBox) on a real form offscreen: filled and chosen from code, a
// text typed by hand through real keys (any text; ItemIndex -1 unless an item is chosen), and a choice from the
// dropped list by keys and by a click, read back through Text and ItemIndex.
#include "framework/Application.h"
#include "framework/ComboBox.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/TypeInfo.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>

namespace kx::fw {
namespace {

class EditableComboBoxTest : public ::testing::Test {
protected:
    EditableComboBoxTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 360, 300);
        box = Create<ComboBox>(&form);
        box->SetParent(&form);
        box->SetBounds(10, 10, 250, 22);
        for (const char* text : {"COM1  (/dev/ttyS0)", "COM2  (/dev/ttyUSB0)", "COM3  (/dev/ttyACM0)"}) {
            box->Items().Add(text);
        }
        box->OnChange = [this](Object*) { ++changes; };
        form.Show();
        ProcessMessages();
        box->SetFocus();
        ProcessMessages();
    }

    QWidget* EditWidget() { return qt::PeerOf(box->EditHandle()); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(EditWidget(), key, modifiers);
        ProcessMessages();
    }
    void Type(const char* text) {
        QTest::keyClicks(EditWidget(), text);
        ProcessMessages();
    }

    Form form{nullptr};
    ComboBox* box;
    int changes = 0;
};

TEST_F(EditableComboBoxTest, IsEditableAndChosenFromCode) {
    EXPECT_EQ(box->Style(), ComboBoxStyle::csDropDown);
    ASSERT_NE(box->EditHandle(), 0u);
    EXPECT_EQ(GetFocus(), box->EditHandle());
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "");
    box->SetItemIndex(1);
    EXPECT_EQ(box->Text(), "COM2  (/dev/ttyUSB0)");
    box->SetItemIndex(7);
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(changes, 0);
    const ClassInfo* info = GetClassInfo(box);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ClassName, "ComboBox");
}

TEST_F(EditableComboBoxTest, TypedTextIsKeptAndLeavesNoChoice) {
    struct Case {
        const char* name;
        const char* typed;
    };
    const Case cases[] = {
        {"a path that is no item", "/dev/pts/7"},
        {"an item's exact text typed by hand", "COM1  (/dev/ttyS0)"},
        {"a single character", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->SetItemIndex(2);
        box->SelectAll();
        changes = 0;
        Type(c.typed);
        EXPECT_EQ(box->Text(), c.typed);
        EXPECT_EQ(box->ItemIndex(), -1);
        EXPECT_EQ(changes, static_cast<int>(std::string(c.typed).size()));
    }
    // Editing keys work on the typed text.
    Key(Qt::Key_Backspace);
    Type("/dev/ttyS5");
    Key(Qt::Key_Home);
    Key(Qt::Key_Delete);
    EXPECT_EQ(box->Text(), "dev/ttyS5");
    EXPECT_EQ(box->ItemIndex(), -1);
}

TEST_F(EditableComboBoxTest, ChoosingFromTheListAfterTyping) {
    Type("/dev/pts/3");
    // Alt+Down drops the list; Down highlights the first item, Return chooses it.
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box->DroppedDown());
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(box->Text(), "COM1  (/dev/ttyS0)");

    // A click on the button drops the list; a click on the third row chooses it.
    const Rect client = box->ClientRect();
    QTest::mouseClick(qt::PeerOf(box->Handle()), Qt::LeftButton, Qt::NoModifier,
                      QPoint(client.Right - 5, client.Bottom / 2));
    ProcessMessages();
    ASSERT_TRUE(box->DroppedDown());
    ASSERT_NE(box->ListHandle(), 0u);
    const int row = box->ItemHeight();
    QTest::mouseClick(qt::PeerOf(box->ListHandle()), Qt::LeftButton, Qt::NoModifier, QPoint(20, 1 + 2 * row + row / 2));
    ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 2);
    EXPECT_EQ(box->Text(), "COM3  (/dev/ttyACM0)");

    // Typing again after a choice drops it.
    Key(Qt::Key_End);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(box->Text(), "COM3  (/dev/ttyACM0");
    EXPECT_EQ(box->ItemIndex(), -1);
}

} // namespace
} // namespace kx::fw
