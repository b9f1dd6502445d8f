// The combo box on a real form offscreen: items with objects and owner-drawn heights, both kinds from the
// window parameters, dropping and choosing with real clicks and keys (the notifications in order), the edit
// part's text, selection and focus, owner drawing read back as pixels, whole-face painting by a descendant,
// and the window under a screen point.
#include "framework/Application.h"
#include "framework/ComboBox.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Screen.h"
#include "framework/ScrollBars.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

QWidget* widgetOf(WindowHandle handle) {
    return qt::PeerOf(handle);
}

// Colours the test draws items in, one per item.
const Color itemColours[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 200), RGB(200, 200, 0), RGB(0, 200, 200)};

struct Drawn {
    int index;
    Rect rect;
    uint32_t state;
};

// A combo box whose kind comes from its window parameters, recording its notifications, the items it
// draws (each filled with its own colour) and the heights it is asked.
class TestCombo : public CustomComboBox {
public:
    using CustomComboBox::ButtonWidth;
    TestCombo(Component* owner, uint32_t kind, bool ownerDraw)
        : CustomComboBox(owner), kind_(kind), ownerDraw_(ownerDraw) {}

    std::vector<uint16_t> notices;
    int hitTests = 0;
    // Keys a descendant takes before the box (zeroed in KeyDown).
    std::vector<uint16_t> takenKeys;
    std::vector<Drawn> drawn;
    std::vector<int> measured;
    // Answers WM_PAINT itself, filling the whole face.
    bool ownFace = false;

    void WndProc(Message& message) override {
        if (message.Msg == CN_COMMAND) {
            notices.push_back(HiWord(message.WParam));
        }
        if (message.Msg == WM_NCHITTEST) {
            ++hitTests;
        }
        if (message.Msg == WM_PAINT && ownFace) {
            Canvas& canvas = GetCanvas();
            canvas.GetBrush().SetColor(RGB(255, 0, 255));
            canvas.FillRect(ClientRect());
            // The chosen item drawn by the descendant's own painting lands in the face too.
            if (ItemIndex() >= 0) {
                DrawItem(ItemIndex(), {4, 4, 40, ClientRect().Bottom - 3}, 0);
            }
            message.Result = 1;
            return;
        }
        CustomComboBox::WndProc(message);
    }

    using CustomComboBox::ItemHeightOf;

protected:
    void KeyDown(uint16_t& key, ShiftState shift) override {
        if (std::find(takenKeys.begin(), takenKeys.end(), key) != takenKeys.end()) {
            key = 0;
            return;
        }
        CustomComboBox::KeyDown(key, shift);
    }

    void CreateParams(CreateParamsRec& params) override {
        CustomComboBox::CreateParams(params);
        params.Style = (params.Style & ~0x3Fu) | kind_ | (ownerDraw_ ? CBS_OWNERDRAWVARIABLE : 0u);
    }

    void DrawItem(int index, const Rect& rect, uint32_t state) override {
        if (!ownerDraw_) {
            CustomComboBox::DrawItem(index, rect, state);
            return;
        }
        drawn.push_back({index, rect, state});
        Canvas& canvas = GetCanvas();
        canvas.GetBrush().SetColor((state & ODS_SELECTED) ? RGB(0, 0, 0) : itemColours[index % 5]);
        canvas.FillRect(rect);
    }

    void MeasureItem(int index, int& height) override {
        measured.push_back(index);
        height = 14 + Items().Strings(index).size();
    }

private:
    uint32_t kind_;
    bool ownerDraw_;
};

class ComboBoxTest : public ::testing::Test {
protected:
    ComboBoxTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 360, 300);
        form.Show();
        ProcessMessages();
    }

    TestCombo* Make(uint32_t kind, bool ownerDraw = false) {
        auto* made = Create<TestCombo>(&form, kind, ownerDraw);
        made->SetParent(&form);
        made->SetBounds(10, 10, 150, 22);
        for (const char* text : {"alpha", "beta", "gamma", "delta", "epsilon"}) {
            made->Items().Add(text);
        }
        ProcessMessages();
        return made;
    }

    void Focus(TestCombo& box) {
        box.SetFocus();
        ProcessMessages();
        box.notices.clear();
    }

    // The widget that takes the box's keys: the edit part in the drop-down kind.
    QWidget* KeyTarget(TestCombo& box) { return widgetOf(box.EditHandle() ? box.EditHandle() : box.Handle()); }

    void Key(TestCombo& box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(KeyTarget(box), key, modifiers);
        ProcessMessages();
    }

    void ClickButton(TestCombo& box) {
        const Rect client = box.ClientRect();
        QTest::mouseClick(widgetOf(box.Handle()), Qt::LeftButton, Qt::NoModifier,
                          QPoint(client.Right - 5, client.Bottom / 2));
        ProcessMessages();
    }

    // A point in the dropped list's row (20 pixels in, 4 down).
    QPoint RowPoint(TestCombo& box, int row) {
        int y = 1;
        for (int i = 0; i < row; ++i) {
            y += box.ItemHeightOf(i);
        }
        return QPoint(20, y + 4);
    }

    Form form{nullptr};
};

TEST_F(ComboBoxTest, ItemsKeepObjectsAndMeasuredHeightsThroughChanges) {
    TestCombo* box = Make(CBS_DROPDOWNLIST, true);
    Object tag;
    box->Items().AddObject("zeta-long", &tag);
    // Every item was measured as it came (14 + the length of its text).
    EXPECT_EQ(box->measured, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(box->ItemHeightOf(0), 19);
    EXPECT_EQ(box->ItemHeightOf(5), 23);
    EXPECT_EQ(box->Items().Objects(5), &tag);
    box->SetItemHeightOf(1, 30);
    box->SetItemIndex(2);
    // An insert at the top measures the new item only; the others keep their heights and the choice follows.
    box->measured.clear();
    box->Items().Insert(0, "mu");
    EXPECT_EQ(box->measured, (std::vector<int>{0}));
    EXPECT_EQ(box->ItemHeightOf(0), 16);
    EXPECT_EQ(box->ItemHeightOf(2), 30);
    EXPECT_EQ(box->ItemIndex(), 3);
    EXPECT_EQ(box->Text(), "gamma");
    // Removing the chosen item leaves no choice and an empty face.
    box->Items().Delete(3);
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(box->ItemHeightOf(1), 19);
    EXPECT_EQ(box->ItemHeightOf(2), 30);
    box->SetItemIndex(99);
    EXPECT_EQ(box->ItemIndex(), -1);
    // SetItems copies texts and objects.
    StringList source;
    source.AddObject("one", &tag);
    box->SetItems(source);
    ASSERT_EQ(box->Items().Count(), 1);
    EXPECT_EQ(box->Items().Objects(0), &tag);
    EXPECT_EQ(box->ItemHeightOf(0), 17);
}

// A copy of an item put above it (as a list of recent items does) and taken away again: the rows below keep
// their own heights and the choice stays on its item, though the copy and the item look alike.
TEST_F(ComboBoxTest, CopyAboveAnItemComesAndGoesWithoutDisturbingIt) {
    TestCombo* box = Make(CBS_DROPDOWNLIST, true);
    const int alphaHeight = box->ItemHeightOf(0);
    for (const int chosen : {0, 1}) {
        SCOPED_TRACE(chosen);
        box->Items().Insert(0, box->Items().Strings(chosen));
        box->SetItemHeightOf(0, 40);
        box->SetItemIndex(chosen + 1);
        box->Items().Delete(0);
        EXPECT_EQ(box->ItemIndex(), chosen);
        EXPECT_EQ(box->Text(), box->Items().Strings(chosen));
        EXPECT_EQ(box->ItemHeightOf(0), alphaHeight);
        EXPECT_EQ(box->Items().Count(), 5);
    }
}

TEST_F(ComboBoxTest, KindComesFromWindowParameters) {
    TestCombo* editable = Make(CBS_DROPDOWN);
    TestCombo* choice = Make(CBS_DROPDOWNLIST);
    EXPECT_NE(editable->EditHandle(), 0u);
    EXPECT_EQ(choice->EditHandle(), 0u);
    // Free text in the editable kind; only items in the choice-only one.
    editable->SetText("anything");
    EXPECT_EQ(editable->Text(), "anything");
    EXPECT_EQ(editable->ItemIndex(), -1);
    choice->SetText("anything");
    EXPECT_EQ(choice->Text(), "");
    choice->SetText("GAMMA");
    EXPECT_EQ(choice->ItemIndex(), 2);
    EXPECT_EQ(choice->Text(), "gamma");
    editable->SetItemIndex(3);
    EXPECT_EQ(editable->Text(), "delta");
    // The style property makes the window again with the other kind.
    auto* plain = Create<CustomComboBox>(&form);
    plain->SetParent(&form);
    ProcessMessages();
    EXPECT_NE(plain->EditHandle(), 0u);
    plain->SetStyle(ComboBoxStyle::csDropDownList);
    ProcessMessages();
    EXPECT_EQ(plain->EditHandle(), 0u);
    // The face shows no scroll bar, though the parameters carry one for the list.
    EXPECT_FALSE(GetScrollBarState(choice->Handle(), SB_VERT).Visible);
}

TEST_F(ComboBoxTest, MouseDropsHighlightsAndChooses) {
    TestCombo* box = Make(CBS_DROPDOWNLIST);
    box->SetDroppedWidth(220);
    Focus(*box);
    ClickButton(*box);
    ASSERT_TRUE(box->DroppedDown());
    ASSERT_NE(box->ListHandle(), 0u);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_DROPDOWN}));
    QWidget* list = widgetOf(box->ListHandle());
    // Below the box, as wide as asked, five rows high.
    EXPECT_EQ(list->width(), 220);
    EXPECT_EQ(list->geometry().top(), box->ClientToScreen({0, 0}).Y + box->ClientRect().Bottom);
    QTest::mouseMove(list, RowPoint(*box, 2));
    ProcessMessages();
    EXPECT_EQ(box->ItemIndex(), 2);
    EXPECT_EQ(box->Text(), "");
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, RowPoint(*box, 3));
    ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ListHandle(), 0u);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(box->ItemIndex(), 3);
    EXPECT_EQ(box->Text(), "delta");
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(ComboBoxTest, EscapeAndClickOutsideCloseWithoutChoosing) {
    TestCombo* box = Make(CBS_DROPDOWNLIST);
    box->SetItemIndex(1);
    Focus(*box);
    Key(*box, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box->DroppedDown());
    Key(*box, Qt::Key_Down);
    EXPECT_EQ(box->ItemIndex(), 2);
    Key(*box, Qt::Key_Escape);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(box->Text(), "beta");
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));

    box->notices.clear();
    Key(*box, Qt::Key_F4);
    ASSERT_TRUE(box->DroppedDown());
    QTest::mouseMove(widgetOf(box->ListHandle()), RowPoint(*box, 4));
    ProcessMessages();
    // A press on the form, away from the list, reaches the list (it holds the mouse) and closes it.
    QTest::mouseClick(widgetOf(form.Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));

    // Return chooses the highlighted item.
    box->notices.clear();
    Key(*box, Qt::Key_F4);
    Key(*box, Qt::Key_Up);
    Key(*box, Qt::Key_Return);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(ComboBoxTest, KeysInTheClosedBoxMoveTheChoice) {
    TestCombo* box = Make(CBS_DROPDOWNLIST);
    Focus(*box);
    Key(*box, Qt::Key_Down);
    EXPECT_EQ(box->ItemIndex(), 0);
    Key(*box, Qt::Key_Down);
    Key(*box, Qt::Key_Up);
    EXPECT_EQ(box->ItemIndex(), 0);
    Key(*box, Qt::Key_End);
    EXPECT_EQ(box->ItemIndex(), 4);
    // A typed letter chooses the next item beginning with it, round from the top.
    QTest::keyClicks(KeyTarget(*box), "g");
    ProcessMessages();
    EXPECT_EQ(box->Text(), "gamma");
    QTest::keyClicks(KeyTarget(*box), "e");
    ProcessMessages();
    EXPECT_EQ(box->Text(), "epsilon");
    Key(*box, Qt::Key_Home);
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(box->notices, std::vector<uint16_t>(7, CBN_SELCHANGE));
    EXPECT_FALSE(box->DroppedDown());
}

TEST_F(ComboBoxTest, EditPartTypesSelectsAndCarriesTheFocus) {
    auto* before = Create<CustomComboBox>(&form);
    before->SetParent(&form);
    before->SetBounds(10, 100, 100, 22);
    TestCombo* box = Make(CBS_DROPDOWN);
    int exits = 0;
    int enters = 0;
    box->OnEnter = [&](Object*) { ++enters; };
    box->OnExit = [&](Object*) { ++exits; };
    int changes = 0;
    box->OnChange = [&](Object*) { ++changes; };
    before->SetFocus();
    ProcessMessages();
    box->notices.clear();
    box->SetFocus();
    ProcessMessages();
    EXPECT_EQ(GetFocus(), box->EditHandle());
    EXPECT_EQ(form.ActiveControl(), box);
    EXPECT_TRUE(box->HasFocus());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_SETFOCUS}));

    box->notices.clear();
    QTest::keyClicks(KeyTarget(*box), "ga");
    ProcessMessages();
    EXPECT_EQ(box->Text(), "ga");
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
    EXPECT_EQ(changes, 2);
    // Setting the text from the program tells nothing; the selection is the edit part's.
    box->notices.clear();
    box->SetText("gamma");
    box->SetSelStart(2);
    box->SetSelLength(3);
    EXPECT_EQ(box->SelStart(), 2);
    EXPECT_EQ(box->SelLength(), 3);
    box->SelectAll();
    EXPECT_EQ(box->SelStart(), 0);
    EXPECT_EQ(box->SelLength(), 5);
    EXPECT_TRUE(box->notices.empty());
    // Down in the closed box chooses the next item after the text's, which the edit part then shows.
    box->SetItemIndex(2);
    Key(*box, Qt::Key_Down);
    EXPECT_EQ(box->Text(), "delta");
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_SELCHANGE}));

    box->notices.clear();
    before->SetFocus();
    ProcessMessages();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_KILLFOCUS}));
    // A choice-only box has no edit part: no selection.
    TestCombo* choice = Make(CBS_DROPDOWNLIST);
    choice->SetSelStart(2);
    EXPECT_EQ(choice->SelStart(), 0);
    EXPECT_EQ(choice->SelLength(), 0);
}

TEST_F(ComboBoxTest, OwnerDrawnItemsInListAndFace) {
    TestCombo* box = Make(CBS_DROPDOWNLIST, true);
    box->SetItemIndex(1);
    ProcessMessages();
    // Not focused: the face shows the chosen item plain, marked as the face.
    box->drawn.clear();
    box->Invalidate();
    std::unique_ptr<Bitmap> face = GrabWindow(box->Handle());
    ASSERT_FALSE(box->drawn.empty());
    EXPECT_EQ(box->drawn.back().index, 1);
    EXPECT_EQ(box->drawn.back().state, ODS_COMBOBOXEDIT);
    EXPECT_EQ(face->GetCanvas().GetPixel(box->drawn.back().rect.Left + 4, box->drawn.back().rect.Top + 4),
              itemColours[1]);

    Focus(*box);
    Key(*box, Qt::Key_F4);
    ASSERT_TRUE(box->DroppedDown());
    box->drawn.clear();
    FindControl(box->ListHandle())->Invalidate();
    std::unique_ptr<Bitmap> list = GrabWindow(box->ListHandle());
    // Rows follow the measured heights; the highlighted row is drawn selected.
    std::vector<Drawn> rows;
    for (const Drawn& d : box->drawn) {
        if (!(d.state & ODS_COMBOBOXEDIT)) {
            rows.push_back(d);
        }
    }
    ASSERT_EQ(rows.size(), 5u);
    int y = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].index, i);
        EXPECT_EQ(rows[i].rect.Top, y);
        EXPECT_EQ(rows[i].rect.Height(), box->ItemHeightOf(i));
        EXPECT_EQ(rows[i].state & ODS_SELECTED, i == 1 ? ODS_SELECTED : 0u) << i;
        const Color expected = i == 1 ? RGB(0, 0, 0) : itemColours[i];
        EXPECT_EQ(list->GetCanvas().GetPixel(30, 1 + y + 2), expected) << i;
        y += box->ItemHeightOf(i);
    }
    Key(*box, Qt::Key_Escape);
    // Focused and closed: the face's item is drawn selected.
    box->drawn.clear();
    box->Invalidate();
    GrabWindow(box->Handle());
    ASSERT_FALSE(box->drawn.empty());
    EXPECT_EQ(box->drawn.back().state, ODS_COMBOBOXEDIT | ODS_SELECTED | ODS_FOCUS);
}

TEST_F(ComboBoxTest, ADisabledBoxGreysItsChoiceAndArrow) {
    TestCombo* box = Make(CBS_DROPDOWNLIST);
    box->SetItemIndex(0);
    const Rect client = box->ClientRect();
    const int border = box->BorderThickness();
    const int button = box->ButtonWidth();
    // Pixels of one colour in the face's item area, and the arrow's middle pixel.
    const auto look = [&](Color colour) {
        box->Invalidate();
        std::unique_ptr<Bitmap> face = GrabWindow(box->Handle());
        int count = 0;
        for (int y = 2; y < client.Bottom - 2; ++y) {
            for (int x = 2; x < client.Right - button - 2; ++x) {
                count += face->GetCanvas().GetPixel(x + border, y + border) == colour ? 1 : 0;
            }
        }
        const Color arrow =
            face->GetCanvas().GetPixel(client.Right - button + button / 2 + border, client.Bottom / 2 + border);
        return std::pair{count, arrow};
    };
    const auto [enabledText, enabledArrow] = look(RGB(0, 0, 0));
    EXPECT_GT(enabledText, 0);
    EXPECT_EQ(enabledArrow, RGB(0, 0, 0));
    box->SetEnabled(false);
    ProcessMessages();
    EXPECT_EQ(look(RGB(0, 0, 0)).first, 0);
    const auto [greyText, greyArrow] = look(RGB(128, 128, 128));
    EXPECT_GT(greyText, 0);
    EXPECT_EQ(greyArrow, RGB(128, 128, 128));
}

TEST_F(ComboBoxTest, DescendantAnsweringPaintOwnsTheWholeFace) {
    TestCombo* box = Make(CBS_DROPDOWNLIST, true);
    box->SetItemIndex(0);
    box->ownFace = true;
    box->Invalidate();
    ProcessMessages();
    std::unique_ptr<Bitmap> face = GrabWindow(box->Handle());
    const Rect client = box->ClientRect();
    const int border = box->BorderThickness();
    for (const Point p : {Point{2, 2}, Point{client.Right - 3, client.Bottom / 2}, Point{client.Right / 2, 3}}) {
        EXPECT_EQ(face->GetCanvas().GetPixel(p.X + border, p.Y + border), RGB(255, 0, 255)) << p.X << "," << p.Y;
    }
    EXPECT_EQ(face->GetCanvas().GetPixel(10 + border, 8 + border), itemColours[0]);
}

TEST_F(ComboBoxTest, WindowFromPointFindsBoxEditPartAndList) {
    TestCombo* editable = Make(CBS_DROPDOWN);
    TestCombo* choice = Make(CBS_DROPDOWNLIST);
    choice->SetBounds(10, 60, 150, 22);
    ProcessMessages();
    const Point inEdit = editable->ClientToScreen({10, 10});
    const Point onButton = editable->ClientToScreen({editable->ClientRect().Right - 4, 10});
    EXPECT_EQ(WindowFromPoint(inEdit), editable->EditHandle());
    EXPECT_EQ(WindowFromPoint(onButton), editable->Handle());
    EXPECT_EQ(WindowFromPoint(choice->ClientToScreen({10, 10})), choice->Handle());
    EXPECT_EQ(WindowFromPoint(form.ClientToScreen({300, 250})), form.Handle());
    EXPECT_EQ(WindowFromPoint({-5000, -5000}), 0u);
    // The pointer's place as the framework last saw it.
    SetCursorPosForTests(inEdit);
    EXPECT_EQ(WindowFromPoint(GetCursorPos()), editable->EditHandle());

    choice->SetFocus();
    ProcessMessages();
    Key(*choice, Qt::Key_F4);
    ASSERT_NE(choice->ListHandle(), 0u);
    const QRect list = widgetOf(choice->ListHandle())->geometry();
    EXPECT_EQ(WindowFromPoint({list.left() + 5, list.top() + 5}), choice->ListHandle());
    Key(*choice, Qt::Key_Escape);
}

TEST_F(ComboBoxTest, LongListScrollsAndKeepsTheHighlightInView) {
    TestCombo* box = Make(CBS_DROPDOWNLIST);
    for (int i = 0; i < 15; ++i) {
        box->Items().Add("item " + std::to_string(i));
    }
    box->SetDropDownCount(6);
    Focus(*box);
    Key(*box, Qt::Key_F4);
    ASSERT_TRUE(box->DroppedDown());
    const ScrollBarState bar = GetScrollBarState(box->ListHandle(), SB_VERT);
    EXPECT_TRUE(bar.Visible);
    EXPECT_EQ(widgetOf(box->ListHandle())->height(), 6 * box->ItemHeight() + 2);
    // Page Down moves the highlight a page less one row; the list scrolls to show it.
    Key(*box, Qt::Key_PageDown);
    Key(*box, Qt::Key_PageDown);
    EXPECT_EQ(box->ItemIndex(), 9);
    EXPECT_EQ(GetScrollPos(box->ListHandle(), SB_VERT), 4);
    // The wheel scrolls the dropped list without moving the choice.
    QWidget* list = widgetOf(box->ListHandle());
    QWheelEvent wheel(QPointF(10, 10), list->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
    ProcessMessages();
    EXPECT_EQ(GetScrollPos(box->ListHandle(), SB_VERT), 7);
    EXPECT_EQ(box->ItemIndex(), 9);
    Key(*box, Qt::Key_Return);
    EXPECT_EQ(box->Text(), "item 4");
    // Closed and focused, the wheel moves the choice.
    box->notices.clear();
    QWheelEvent up(QPointF(10, 10), widgetOf(box->Handle())->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widgetOf(box->Handle()), &up);
    ProcessMessages();
    EXPECT_EQ(box->ItemIndex(), 8);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_SELCHANGE}));
}

TEST_F(ComboBoxTest, PressOnTheFaceAndReleaseOnAnItemChoosesIt) {
    TestCombo* box = Make(CBS_DROPDOWNLIST);
    Focus(*box);
    const Rect client = box->ClientRect();
    QTest::mousePress(widgetOf(box->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(client.Right - 5, 8));
    ProcessMessages();
    ASSERT_TRUE(box->DroppedDown());
    // The release on the face leaves the list open; a release over a row (the list holds the mouse) chooses.
    QTest::mouseRelease(widgetOf(box->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(client.Right - 5, 8));
    ProcessMessages();
    EXPECT_TRUE(box->DroppedDown());
    QWidget* list = widgetOf(box->ListHandle());
    QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, RowPoint(*box, 2));
    ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->Text(), "gamma");
    // A second press on the face closes a dropped list without a choice.
    ClickButton(*box);
    ASSERT_TRUE(box->DroppedDown());
    box->notices.clear();
    QTest::mouseClick(widgetOf(box->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(client.Right - 5, 8));
    ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ComboBoxTest, EditPartTypingWhileDroppedHighlightsAndEscapeGivesTheTextBack) {
    TestCombo* box = Make(CBS_DROPDOWN);
    box->SetItemIndex(0);
    Focus(*box);
    Key(*box, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box->DroppedDown());
    box->SelectAll();
    QTest::keyClicks(KeyTarget(*box), "DE");
    ProcessMessages();
    EXPECT_EQ(box->Text(), "DE");
    EXPECT_EQ(box->ItemIndex(), 3);
    Key(*box, Qt::Key_Escape);
    EXPECT_EQ(box->Text(), "alpha");
    EXPECT_EQ(box->ItemIndex(), 0);
    // Return takes the item the typed text highlighted, and the edit part shows it whole.
    Key(*box, Qt::Key_F4);
    box->SelectAll();
    QTest::keyClicks(KeyTarget(*box), "ga");
    ProcessMessages();
    Key(*box, Qt::Key_Return);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 2);
    EXPECT_EQ(box->Text(), "gamma");
    box->SetItemIndex(0);
    // Typed in the closed box, the text leaves the choice; no choice empties the edit part.
    QTest::keyClicks(KeyTarget(*box), "x");
    ProcessMessages();
    EXPECT_EQ(box->ItemIndex(), -1);
    box->SetItemIndex(-1);
    EXPECT_EQ(box->Text(), "");
    // A press in the edit part's text closes the dropped list without a choice.
    Key(*box, Qt::Key_F4);
    Key(*box, Qt::Key_Down);
    ASSERT_TRUE(box->DroppedDown());
    box->notices.clear();
    QTest::mouseClick(widgetOf(box->EditHandle())->findChild<QLineEdit*>(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, 5));
    ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ComboBoxTest, DescendantKeysAndHitTestsComeFirst) {
    TestCombo* box = Make(CBS_DROPDOWN);
    box->takenKeys = {VK_DOWN, VK_F4};
    box->SetItemIndex(1);
    Focus(*box);
    Key(*box, Qt::Key_Down);
    Key(*box, Qt::Key_F4);
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_TRUE(box->notices.empty());
    // The pointer over the edit part's text is hit-tested by the box too, and noted where it is.
    box->hitTests = 0;
    QWidget* editor = widgetOf(box->EditHandle())->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::mouseMove(editor, QPoint(5, 5));
    ProcessMessages();
    EXPECT_GT(box->hitTests, 0);
    const QPoint global = editor->mapToGlobal(QPoint(5, 5));
    EXPECT_EQ(GetCursorPos().X, global.x());
    EXPECT_EQ(WindowFromPoint(GetCursorPos()), box->EditHandle());
}

TEST_F(ComboBoxTest, FreedOrHiddenWhileDroppedLetsGoOfTheMouse) {
    TestCombo* box = Make(CBS_DROPDOWNLIST);
    Focus(*box);
    Key(*box, Qt::Key_F4);
    ASSERT_TRUE(box->DroppedDown());
    box->Hide();
    ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(box->notices.back(), CBN_CLOSEUP);
    box->Show();
    box->SetFocus();
    ProcessMessages();
    Key(*box, Qt::Key_F4);
    ASSERT_TRUE(box->DroppedDown());
    delete box;
    ProcessMessages();
    EXPECT_EQ(GetCapture(), 0u);
    QTest::mouseClick(widgetOf(form.Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    ProcessMessages();
}

TEST_F(ComboBoxTest, PassingOverTheListChangesNothingUntilAChoice) {
    TestCombo* box = Make(CBS_DROPDOWN);
    box->SetItemIndex(1);
    int changes = 0;
    box->OnChange = [&](Object*) { ++changes; };
    Focus(*box);
    ClickButton(*box);
    ASSERT_TRUE(box->DroppedDown());
    // The pointer on its way across the list highlights items; the text stays and nothing is told.
    QTest::mouseMove(widgetOf(box->ListHandle()), RowPoint(*box, 3));
    QTest::mouseMove(widgetOf(box->ListHandle()), RowPoint(*box, 4));
    ProcessMessages();
    EXPECT_EQ(box->ItemIndex(), 4);
    EXPECT_EQ(box->Text(), "beta");
    EXPECT_EQ(changes, 0);
    // Closed without a choice: back to the item from before, and listeners never heard of another.
    QTest::mouseClick(widgetOf(form.Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    ProcessMessages();
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(box->Text(), "beta");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // Return takes the highlighted item: shown and told before the list closes.
    box->notices.clear();
    Key(*box, Qt::Key_F4);
    QTest::mouseMove(widgetOf(box->ListHandle()), RowPoint(*box, 3));
    ProcessMessages();
    Key(*box, Qt::Key_Return);
    EXPECT_EQ(box->Text(), "delta");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box->notices, (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // An item put above while the list shows: closing without a choice goes back to the same item.
    Key(*box, Qt::Key_F4);
    box->Items().Insert(0, "omega");
    Key(*box, Qt::Key_Escape);
    EXPECT_EQ(box->ItemIndex(), 4);
    EXPECT_EQ(box->Text(), "delta");

    // A choice-only face keeps drawing the choice from before while the pointer moves over the list.
    TestCombo* choice = Make(CBS_DROPDOWNLIST, true);
    choice->SetItemIndex(1);
    Focus(*choice);
    ClickButton(*choice);
    ASSERT_TRUE(choice->DroppedDown());
    QTest::mouseMove(widgetOf(choice->ListHandle()), RowPoint(*choice, 3));
    ProcessMessages();
    choice->drawn.clear();
    choice->Invalidate();
    std::unique_ptr<Bitmap> face = GrabWindow(choice->Handle());
    auto faceDraw = std::find_if(choice->drawn.rbegin(), choice->drawn.rend(),
                                 [](const Drawn& d) { return (d.state & ODS_COMBOBOXEDIT) != 0; });
    ASSERT_NE(faceDraw, choice->drawn.rend());
    EXPECT_EQ(faceDraw->index, 1);
    EXPECT_EQ(choice->Text(), "beta");
    Key(*choice, Qt::Key_Escape);
}

// Near the screen's bottom and right edges the list opens above the box and moves left, staying whole on the
// screen's work area, as it does where there is room below.
TEST_F(ComboBoxTest, ListStaysOnTheScreenNearItsEdges) {
    TestCombo* box = Make(CBS_DROPDOWNLIST);
    box->SetDroppedWidth(200);
    box->SetBounds(200, 240, 150, 22);
    ProcessMessages();
    const Point boxTop = box->ClientToScreen({0, 0});
    ScreenInfo small;
    small.Width = boxTop.X + 180;
    small.Height = boxTop.Y + 60;
    SetTestScreen(small);
    Focus(*box);
    Key(*box, Qt::Key_F4);
    ASSERT_TRUE(box->DroppedDown());
    const QRect list = widgetOf(box->ListHandle())->geometry();
    EXPECT_EQ(list.bottom() + 1, boxTop.Y - box->BorderThickness());
    EXPECT_EQ(list.right() + 1, small.Width);
    EXPECT_EQ(list.width(), 200);
    // A click on an item still chooses it.
    QTest::mouseClick(widgetOf(box->ListHandle()), Qt::LeftButton, Qt::NoModifier, RowPoint(*box, 1));
    ProcessMessages();
    EXPECT_EQ(box->Text(), "beta");
    SetTestScreen(std::nullopt);
}

} // namespace
} // namespace kx::fw
