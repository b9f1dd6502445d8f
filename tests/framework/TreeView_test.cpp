// The tree view on a real form offscreen: the node model's order and sorting (the display read back from
// the Qt tree beside it), the events and their refusals, deletion, keys and clicks made as Qt events on the
// control's window reaching the control's events, the selection kept marked without the focus (read back
// as pixels), positions and scrolling, and a large tree built under the update lock.
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/TreeView.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// The nodes as an outline: two spaces a level, "+" before an expanded node with children.
std::vector<std::string> Outline(const TreeView& tree) {
    std::vector<std::string> lines;
    // GetNext walks depth first and also enters collapsed nodes, so the outline lists children
    // that are not on view; only the missing "+" shows that their parent is closed.
    for (TreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext()) {
        lines.push_back(std::string(static_cast<size_t>(node->Level()) * 2, ' ') +
                        (node->HasChildren() && node->Expanded() ? "+" : "") + node->Text());
    }
    return lines;
}

// The Qt side of Outline: the same line format, taken from the display's items by recursion, a
// node before its children. One expected list can therefore check both the node model and what the
// display holds.
void OutlineOf(const QTreeWidgetItem* item, int level, std::vector<std::string>& lines) {
    lines.push_back(std::string(static_cast<size_t>(level) * 2, ' ') +
                    (item->childCount() > 0 && item->isExpanded() ? "+" : "") + qt::FromQString(item->text(0)));
    for (int i = 0; i < item->childCount(); ++i) {
        OutlineOf(item->child(i), level + 1, lines);
    }
}

// A shown form with a tree view and an edit beside it. The edit is there to take the focus away
// from the tree. Both controls are made with the form as owner, and the form is shown before the
// test body runs, so their windows and Qt peers can be used at once.
class TreeViewTest : public ::testing::Test {
protected:
    TreeViewTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 360, 320);
        edit = new Edit(&form);
        edit->SetParent(&form);
        edit->SetBounds(200, 10, 120, 21);
        tree = new TreeView(&form);
        tree->SetParent(&form);
        tree->SetBounds(10, 10, 180, 200);
        form.Show();
        ProcessMessages();
    }

    // The control has a window of its own with the Qt tree as a child inside it. Tests send input
    // to either: to the window through Window(), or straight to the rows through the display's
    // viewport.
    QTreeWidget* Display() { return qt::PeerOf(tree->Handle())->findChild<QTreeWidget*>(); }

    // What the display shows, in the outline's form.
    std::vector<std::string> Shown() {
        // Handles waiting messages first, so that the display is read after earlier changes have
        // reached it.
        ProcessMessages();
        std::vector<std::string> lines;
        QTreeWidget* display = Display();
        for (int i = 0; i < display->topLevelItemCount(); ++i) {
            OutlineOf(display->topLevelItem(i), 0, lines);
        }
        return lines;
    }

    // Products with their processes: "A" with "a1", "a2"; "B" with "b1"; "C" alone.
    void Fill() {
        TreeNode* a = tree->AddChild(nullptr, "A");
        tree->AddChild(a, "a1");
        tree->AddChild(a, "a2");
        TreeNode* b = tree->AddChild(nullptr, "B");
        tree->AddChild(b, "b1");
        tree->AddChild(nullptr, "C");
    }

    // Gives the first node with this text in tree order, also inside collapsed parents, or null.
    // The tests keep their texts unique so that the answer is clear.
    TreeNode* Find(const std::string& text) {
        for (TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
            if (node->Text() == text) {
                return node;
            }
        }
        return nullptr;
    }

    QWidget* Window() { return qt::PeerOf(tree->Handle()); }

    // A point in the middle of a node's text, in the control's window.
    QPoint OnText(const TreeNode* node) {
        // NodeRect counts from the client area, while the click goes to the control's window, so
        // the client offset is added.
        const Rect row = tree->NodeRect(node);
        const Point client = tree->ClientOffset();
        // The label's left edge comes from Qt because it depends on the node's level; the row's
        // rectangle supplies the height. Eight pixels further right lies within the text.
        const QRect label = Display()->visualItemRect(ItemOf(node));
        return {client.X + label.left() + 8, client.Y + (row.Top + row.Bottom) / 2};
    }

    // A point on a node's expand button, in the control's window.
    QPoint OnButton(const TreeNode* node) {
        const QRect label = Display()->visualItemRect(ItemOf(node));
        const Point client = tree->ClientOffset();
        // The button sits in the indentation just left of the label, so half an indentation back
        // hits its middle: with a label at 40 and an indentation of 20, x is 30 plus the offset.
        return {client.X + label.left() - Display()->indentation() / 2, client.Y + label.center().y()};
    }

    // Pairs a node with its display item by text alone, as nothing else links the two from
    // outside. With two equal texts the first item would be taken for both nodes.
    QTreeWidgetItem* ItemOf(const TreeNode* node) {
        QTreeWidget* display = Display();
        for (QTreeWidgetItemIterator it(display); *it != nullptr; ++it) {
            if (qt::FromQString((*it)->text(0)) == node->Text()) {
                return *it;
            }
        }
        return nullptr;
    }

    // Sends the click to the control's own window rather than to the display inside it, so it also
    // tests the way from one to the other. The messages are handled before returning, so a test
    // can check the result on the next line.
    void Click(QPoint at, bool doubleClick = false) {
        if (doubleClick) {
            QTest::mouseDClick(Window(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, at);
        }
        ProcessMessages();
    }

    void Key(Qt::Key key) {
        QTest::keyClick(Window(), key);
        ProcessMessages();
    }

    void Focus(WinControl& control) {
        control.SetFocus();
        ProcessMessages();
        // A failed assertion here leaves only this helper; the test that called it goes on.
        ASSERT_EQ(GetFocus(), control.Handle());
    }

    Form form{nullptr};
    Edit* edit;
    TreeView* tree;
};

// --- Order and sorting ---

struct OrderCase {
    const char* name;
    TreeSortType sort;
    // Runs twice for each case, without and with the update lock, so it must build everything from
    // an empty tree.
    std::function<void(TreeView&)> build;
    // What both the node model and the display must show, in the format of Outline.
    std::vector<std::string> outline;
};

TEST_F(TreeViewTest, NodesTakeTheirPlacesAndTheDisplayFollows) {
    const std::vector<OrderCase> cases = {
        {"added in order",
         TreeSortType::stNone,
         [](TreeView& t) {
             TreeNode* b = t.AddChild(nullptr, "b");
             t.AddChild(nullptr, "a");
             t.AddChild(b, "y");
             t.AddChild(b, "x");
             // Insert puts the new node before the given one, as its sibling.
             t.Insert(b, "first");
             // Add takes a sibling, not a parent: "z" goes to the end of the level of "y", under
             // "b".
             t.Add(b->GetFirstChild(), "z");
         },
         {"first", "b", "  y", "  x", "  z", "a"}},
        {"sorted by text, case ignored, equal texts in their order",
         TreeSortType::stText,
         [](TreeView& t) {
             // "Alpha" and "ALPHA" count as equal and stay in the order added, both before
             // "alpha2". The two last words are ordered by "l" before "o", so their first bytes
             // count as the same letter. Each is split into two literals because the "c" after the
             // escape is a hexadecimal digit and would be read as part of it.
             for (const char* text : {"beta", "Alpha", "alpha2", "ALPHA",
                                      "\xC9"
                                      "cole",
                                      "zebra",
                                      "\xE9"
                                      "clair"}) {
                 t.AddChild(nullptr, text);
             }
         },
         {"Alpha", "ALPHA", "alpha2", "beta", "zebra",
          "\xE9"
          "clair",
          "\xC9"
          "cole"}},
        {"inserted in a sorted tree goes to its sorted place",
         TreeSortType::stText,
         [](TreeView& t) {
             TreeNode* m = t.AddChild(nullptr, "m");
             t.AddChild(nullptr, "x");
             // Asks for a place before "m", but the sort order wins and "z" ends up last.
             t.Insert(m, "z");
             // Without a node to insert before, the new one goes to the top level, here to its
             // sorted place at the front.
             t.Insert(nullptr, "a");
         },
         {"a", "m", "x", "z"}},
        {"renamed in a sorted tree moves",
         TreeSortType::stText,
         [](TreeView& t) {
             TreeNode* p = t.AddChild(nullptr, "p");
             t.AddChild(p, "c1");
             t.AddChild(p, "c2");
             p->Expand(false);
             t.AddChild(nullptr, "q");
             // The new text carries "p" past "q", and its children and open state go with it.
             p->SetText("z");
             // Renaming sorts among siblings too: "c1" becomes "c9" and passes "c2".
             p->GetFirstChild()->SetText("c9");
         },
         {"q", "+z", "  c2", "  c9"}},
        {"moved keeps children and expanded state; sorted among its new siblings",
         TreeSortType::stText,
         [](TreeView& t) {
             TreeNode* a = t.AddChild(nullptr, "a");
             TreeNode* k = t.AddChild(a, "k");
             t.AddChild(k, "k1");
             k->Expand(false);
             TreeNode* b = t.AddChild(nullptr, "b");
             t.AddChild(b, "j");
             t.AddChild(b, "m");
             b->Expand(false);
             // The mode asks for the first place under "b", but sorting puts "k" between "j" and
             // "m". Its child and its open state come along.
             k->MoveTo(b, TreeAttachMode::naAddChildFirst);
         },
         {"a", "+b", "  j", "  +k", "    k1", "  m"}},
        {"move modes without sorting",
         TreeSortType::stNone,
         [](TreeView& t) {
             TreeNode* a = t.AddChild(nullptr, "a");
             TreeNode* b = t.AddChild(nullptr, "b");
             TreeNode* c = t.AddChild(nullptr, "c");
             TreeNode* d = t.AddChild(nullptr, "d");
             // The moves one by one: "d" goes before "a", giving d, a, b, c. Then "c" goes under
             // "b", "a" goes first among the siblings of "c", and "b" goes to the end of the top
             // level, giving d, b with a and c below it.
             d->MoveTo(a, TreeAttachMode::naInsert);
             c->MoveTo(b, TreeAttachMode::naAddChild);
             a->MoveTo(c, TreeAttachMode::naAddFirst);
             b->MoveTo(nullptr, TreeAttachMode::naAdd);
             // Under itself: refused.
             b->MoveTo(c, TreeAttachMode::naAddChild);
         },
         {"d", "b", "  a", "  c"}},
        {"sorting switched on sorts every level",
         TreeSortType::stNone,
         [](TreeView& t) {
             TreeNode* y = t.AddChild(nullptr, "Y");
             t.AddChild(y, "2");
             t.AddChild(y, "1");
             y->Expand(false);
             t.AddChild(nullptr, "x");
             // Sorts what is already there, at the top and under "Y"; the "0" added afterwards
             // also goes straight to its sorted place.
             t.SetSortType(TreeSortType::stText);
             t.AddChild(y, "0");
         },
         {"x", "+Y", "  0", "  1", "  2"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the sort type is set, so that the nodes of the previous case are not
        // sorted first.
        tree->Clear();
        tree->SetSortType(c.sort);
        c.build(*tree);
        EXPECT_EQ(Outline(*tree), c.outline);
        EXPECT_EQ(Shown(), c.outline);
        // The same under the update lock: one rebuild at its end.
        tree->Clear();
        tree->SetSortType(c.sort);
        tree->BeginUpdate();
        c.build(*tree);
        tree->EndUpdate();
        EXPECT_EQ(Outline(*tree), c.outline);
        EXPECT_EQ(Shown(), c.outline);
    }
}

TEST_F(TreeViewTest, NodesMadeBeforeTheWindowShowWhenItComes) {
    // Has an owner but no parent yet, so its nodes exist before there is a window to show them.
    TreeView* late = new TreeView(&form);
    TreeNode* a = late->AddChild(nullptr, "A");
    late->AddChild(a, "a1");
    late->SetSelected(late->AddChild(a, "a2"));
    // Nobody expanded "A": selecting a node inside it opened it.
    EXPECT_TRUE(a->Expanded());
    late->SetParent(&form);
    late->SetBounds(10, 220, 180, 80);
    ProcessMessages();
    QTreeWidget* display = qt::PeerOf(late->Handle())->findChild<QTreeWidget*>();
    ASSERT_NE(display, nullptr);
    std::vector<std::string> lines;
    OutlineOf(display->topLevelItem(0), 0, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"+A", "  a1", "  a2"}));
    ASSERT_EQ(display->selectedItems().size(), 0) << "hidden without the focus";
    // The selection was kept in the node model all along; this setting only decides whether the
    // display marks it without the focus.
    late->SetHideSelection(false);
    ASSERT_EQ(display->selectedItems().size(), 1);
    EXPECT_EQ(display->selectedItems().front()->text(0), QStringLiteral("a2"));
}

// --- Events ---

TEST_F(TreeViewTest, ClicksAndKeysMoveTheSelectionThroughTheEvents) {
    Fill();
    // All nodes must be on view, as the clicks need visible rows and Down must go from "a2" to
    // "B".
    tree->FullExpand();
    std::vector<std::string> changes;
    bool refuse = false;
    tree->OnChanging = [&](Object*, TreeNode* node, bool& allow) {
        changes.push_back("changing " + node->Text());
        allow = !refuse;
    };
    tree->OnChange = [&](Object*, TreeNode* node) { changes.push_back("change " + (node ? node->Text() : "-")); };
    Click(OnText(Find("a2")));
    EXPECT_EQ(GetFocus(), tree->Handle());
    EXPECT_EQ(tree->Selected(), Find("a2"));
    Key(Qt::Key_Down);
    EXPECT_EQ(tree->Selected(), Find("B"));
    Key(Qt::Key_Left);
    EXPECT_EQ(tree->Selected(), Find("B")) << "collapsed, still selected";
    EXPECT_FALSE(Find("B")->Expanded());
    // "B" is now closed and has no parent to go to, so this second Left changes nothing and leaves
    // no entry in the list of events.
    Key(Qt::Key_Left);
    Key(Qt::Key_End);
    EXPECT_EQ(tree->Selected(), Find("C"));
    // Each move asks first and tells afterwards. Collapsing "B" adds nothing, since the selection
    // did not move.
    EXPECT_EQ(changes, (std::vector<std::string>{"changing a2", "change a2", "changing B", "change B", "changing C",
                                                 "change C"}));
    changes.clear();
    refuse = true;
    Click(OnText(Find("a1")));
    Key(Qt::Key_Home);
    EXPECT_EQ(tree->Selected(), Find("C")) << "refused: the selection stays";
    // A refused move ends after the question: no "change" entry follows.
    EXPECT_EQ(changes, (std::vector<std::string>{"changing a1", "changing A"}));
    // The display must return to "C" as well; otherwise it would mark a row that the control does
    // not regard as selected.
    ASSERT_EQ(Display()->selectedItems().size(), 1);
    EXPECT_EQ(Display()->selectedItems().front()->text(0), QStringLiteral("C"));
}

TEST_F(TreeViewTest, ExpandingAndCollapsingAskFirst) {
    Fill();
    TreeNode* a = Find("A");
    bool allowCollapse = false;
    bool allowExpand = false;
    int asked = 0;
    tree->OnCollapsing = [&](Object*, TreeNode*, bool& allow) {
        ++asked;
        allow = allowCollapse;
    };
    tree->OnExpanding = [&](Object*, TreeNode*, bool& allow) {
        ++asked;
        allow = allowExpand;
    };
    // Refused, as allowExpand is still false; the same click succeeds once the handler allows it.
    Click(OnButton(a));
    EXPECT_FALSE(a->Expanded());
    allowExpand = true;
    Click(OnButton(a));
    EXPECT_TRUE(a->Expanded());
    Focus(*tree);
    tree->SetSelected(Find("a1"));
    Key(Qt::Key_Left); // to the parent
    Key(Qt::Key_Left); // collapse: refused
    EXPECT_TRUE(a->Expanded());
    // Read from the display, which must not have closed the node on its own after the refusal.
    EXPECT_EQ(Shown().front(), "+A");
    allowCollapse = true;
    Click(OnText(a), true); // a double click toggles
    EXPECT_FALSE(a->Expanded());
    EXPECT_EQ(Shown().front(), "A");
    // The two button clicks, the refused Left and the double click each asked once. The Left that
    // went from "a1" to its parent asked nothing.
    EXPECT_EQ(asked, 4);
    // The keypad's + and - open and close the selected node.
    tree->SetSelected(a);
    QTest::keyClick(Window(), Qt::Key_Plus, Qt::KeypadModifier);
    ProcessMessages();
    EXPECT_TRUE(a->Expanded());
    QTest::keyClick(Window(), Qt::Key_Minus, Qt::KeypadModifier);
    ProcessMessages();
    EXPECT_FALSE(a->Expanded());
    EXPECT_EQ(asked, 6);
    // A collapse hiding the selection moves it to the collapsed node.
    Find("B")->Expand(false);
    tree->SetSelected(Find("b1"));
    // With "b1" hidden, the selection would be on a row that nobody can see.
    EXPECT_TRUE(Find("B")->Collapse(false));
    EXPECT_EQ(tree->Selected(), Find("B"));
}

TEST_F(TreeViewTest, EditsOnlyAskAndNeverOpenAnEditor) {
    Fill();
    TreeNode* c = Find("C");
    std::vector<std::string> asked;
    tree->OnEditing = [&](Object*, TreeNode* node, bool& allow) {
        asked.push_back(node->Text());
        // The handler allows each edit, so the missing editor at the end is not due to a refusal.
        allow = true;
    };
    Click(OnText(c));
    EXPECT_TRUE(asked.empty()) << "the first click selects";
    Key(Qt::Key_F2);
    EXPECT_EQ(asked, std::vector<std::string>{"C"});
    // A slow second click on the selected node: once no double click can follow.
    Click(OnText(c));
    // Nothing is asked yet: the second click may still turn into a double click, so the question
    // waits until that time is over.
    EXPECT_EQ(asked.size(), 1u);
    // The extra 100 ms give the delayed question time to arrive.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    ProcessMessages();
    EXPECT_EQ(asked, (std::vector<std::string>{"C", "C"}));
    // A double click starts none.
    Click(OnText(c), true);
    // Waits just as long, since an edit started by mistake would only show after the delay.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    ProcessMessages();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Display()->findChild<QLineEdit*>(), nullptr);
    tree->SetReadOnly(true);
    Key(Qt::Key_F2);
    EXPECT_EQ(asked.size(), 2u) << "read-only: no edit asked";
}

TEST_F(TreeViewTest, DeletionTellsChildrenFirstWithTheirData) {
    // Only the addresses matter: they give each node data that is not null, so that the deletion
    // handler can tell whether it is still there when the event comes.
    int data[6] = {};
    TreeNode* a = tree->AddChild(nullptr, "A", &data[0]);
    tree->AddChild(a, "a1", &data[1]);
    TreeNode* a2 = tree->AddChild(a, "a2", &data[2]);
    tree->AddChild(a2, "a2x", &data[3]);
    TreeNode* b = tree->AddChild(nullptr, "B", &data[4]);
    TreeNode* b1 = tree->AddChild(b, "b1", &data[5]);
    std::vector<std::string> told;
    tree->OnDeletion = [&](Object*, TreeNode* node) {
        told.push_back(node->Text() + (node->Data() != nullptr ? "" : " (no data)"));
    };
    tree->OnChange = [&](Object*, TreeNode* node) { told.push_back("change " + (node ? node->Text() : "-")); };
    tree->SetSelected(Find("a2x"));
    // Selecting "a2x" was itself a change; cleared so that the list holds only what the deletion
    // tells.
    told.clear();
    tree->Delete(a);
    // Children go from last to first, and each node after all those below it. The single change
    // comes at the end, when the selection has moved from the deleted "a2x" to "B", the next node
    // after "A".
    EXPECT_EQ(told, (std::vector<std::string>{"a2x", "a2", "a1", "A", "change B"}));
    EXPECT_EQ(tree->Selected(), b);
    told.clear();
    tree->SetSelected(b1);
    told.clear();
    b1->Delete();
    EXPECT_EQ(told, (std::vector<std::string>{"b1", "change B"})) << "the last child: its parent";
    EXPECT_FALSE(b->HasChildren());
    EXPECT_EQ(Shown(), std::vector<std::string>{"B"});
    TreeNode* c = tree->AddChild(nullptr, "C", &data[0]);
    // Set so that Clear has a drop target to forget; keeping it would leave a pointer to a freed
    // node.
    tree->SetDropTarget(c);
    told.clear();
    tree->Clear();
    // The top nodes also go from last to first. The change then reports no node, which the handler
    // writes as "-".
    EXPECT_EQ(told, (std::vector<std::string>{"C", "B", "change -"}));
    EXPECT_EQ(tree->Selected(), nullptr);
    EXPECT_EQ(tree->DropTarget(), nullptr);
    EXPECT_TRUE(Shown().empty());
    // The view's own end tells no one.
    tree->AddChild(nullptr, "D");
    told.clear();
    // The handlers are still attached and would record any notice given while the tree is
    // destroyed.
    delete tree;
    // Cleared so that the fixture holds no pointer to the deleted control.
    tree = nullptr;
    EXPECT_TRUE(told.empty());
}

// --- Input reaching the control's events ---

TEST_F(TreeViewTest, KeysMouseAndFocusReachTheControlEvents) {
    Fill();
    std::vector<std::string> events;
    tree->OnKeyDown = [&](Object*, uint16_t& key, ShiftState) { events.push_back("down " + std::to_string(key)); };
    tree->OnKeyUp = [&](Object*, uint16_t& key, ShiftState) { events.push_back("up " + std::to_string(key)); };
    tree->OnMouseDown = [&](Object*, MouseButton, ShiftState, int x, int y) {
        events.push_back("press " + std::to_string(x) + "," + std::to_string(y));
    };
    tree->OnMouseUp = [&](Object*, MouseButton, ShiftState, int x, int y) {
        events.push_back("release " + std::to_string(x) + "," + std::to_string(y));
    };
    tree->OnMouseMove = [&](Object*, ShiftState, int x, int y) {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    };
    tree->OnEnter = [&](Object*) { events.push_back("enter"); };
    tree->OnExit = [&](Object*) { events.push_back("exit"); };
    Focus(*edit);
    // Moving the focus to the edit may have been recorded already; only what follows counts.
    events.clear();
    // Over the rows the input lands on the display first; the control hears it in client coordinates.
    const Point client = tree->ClientOffset();
    const QPoint at = OnText(Find("B"));
    // The point is in the coordinates of the control's window, so the client offset is taken off
    // before it goes to the rows. The same subtraction gives the numbers that the handlers are
    // expected to report.
    QMouseEvent move(QEvent::MouseMove, at - QPoint(client.X, client.Y),
                     Display()->viewport()->mapToGlobal(at - QPoint(client.X, client.Y)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Display()->viewport(), &move);
    // The click also brings the focus, which is why "enter" is expected before the press.
    QTest::mouseClick(Display()->viewport(), Qt::LeftButton, Qt::NoModifier, at - QPoint(client.X, client.Y));
    ProcessMessages();
    const std::string xy = std::to_string(at.x() - client.X) + "," + std::to_string(at.y() - client.Y);
    EXPECT_EQ(tree->Selected(), Find("B"));
    QTest::keyClick(Window(), Qt::Key_Up);
    ProcessMessages();
    EXPECT_EQ(tree->Selected(), Find("A"));
    Focus(*edit);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "move " + xy);
    std::vector<std::string> withoutMoves;
    // How many moves Qt reports around a click is not part of the test, so after the first one
    // they are left out of the comparison.
    for (const std::string& event : events) {
        if (event.rfind("move ", 0) != 0) {
            withoutMoves.push_back(event);
        }
    }
    // 38 is the key code of the up arrow, heard once going down and once coming up.
    const std::vector<std::string> expected = {"enter", "press " + xy, "release " + xy, "down 38", "up 38", "exit"};
    EXPECT_EQ(withoutMoves, expected);
    // A key the handler takes is not the tree's.
    Focus(*tree);
    tree->OnKeyDown = [](Object*, uint16_t& key, ShiftState) { key = 0; };
    Key(Qt::Key_Down);
    // Down would have selected "B"; the handler set the key to 0, so the tree never acted on it.
    EXPECT_EQ(tree->Selected(), Find("A"));
}

// A drag as the editor makes it by hand: the press on a node, the pointer taken below the tree with the
// button held, the release there. The control keeps hearing the moves and the release outside its area (in
// its client coordinates, the left button held), no node lies under a point below it although rows scrolled
// out of sight do, and the release of a drag starts no edit (far from the pressed node or back on it).
// Scrolling one row at a time goes through the visible nodes.
TEST_F(TreeViewTest, ADragOutsideTheTreeKeepsReachingTheMouseEventsAndScrollsByVisibleNodes) {
    // Thirty closed top nodes need more height than the tree has, so some rows lie below its lower
    // edge.
    std::vector<TreeNode*> tops;
    for (int i = 0; i < 30; ++i) {
        tops.push_back(tree->AddChild(nullptr, "node " + std::to_string(100 + i)));
        tree->AddChild(tops.back(), "child " + std::to_string(100 + i));
    }
    // The node is selected beforehand because a slow click asks for an edit only on the node that
    // is already selected.
    tree->SetSelected(tops[2]);
    int edits = 0;
    tree->OnEditing = [&](Object*, TreeNode*, bool&) { ++edits; };
    struct Heard {
        bool left;
        int x;
        int y;
    };
    std::vector<Heard> moves;
    std::vector<Heard> releases;
    tree->OnMouseMove = [&](Object*, ShiftState shift, int x, int y) {
        moves.push_back({(shift & ssLeft) != 0, x, y});
    };
    tree->OnMouseUp = [&](Object*, MouseButton, ShiftState shift, int x, int y) {
        releases.push_back({(shift & ssLeft) != 0, x, y});
    };
    Focus(*tree);
    QWidget* rows = Display()->viewport();
    const Point client = tree->ClientOffset();
    const QPoint press = OnText(tops[2]) - QPoint(client.X, client.Y);
    // The same column as the press, but 40 pixels below the area of the rows.
    const QPoint below(press.x(), rows->height() + 40);
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(rows, QPoint(press.x(), press.y() + 10));
    QTest::mouseMove(rows, below);
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, below);
    ProcessMessages();
    ASSERT_FALSE(moves.empty());
    EXPECT_TRUE(moves.back().left);
    EXPECT_GT(moves.back().y, tree->ClientHeight()) << "the pointer below the tree";
    // One release for the whole drag, although it ended outside the tree.
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_GT(releases.back().y, tree->ClientHeight());
    // Rows out of sight continue below the edge, but a point outside the client area must not find
    // them.
    EXPECT_EQ(tree->GetNodeAt(releases.back().x, releases.back().y), nullptr);
    // An edit is asked only after the double click time, so an earlier check would prove nothing.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    ProcessMessages();
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(tree->Selected(), tops[2]);
    // A drag brought back and released over the node it started on is no slow click either.
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(rows, QPoint(press.x(), press.y() + 30));
    // Press and release are now at the same point; only the way between them tells this drag from
    // a click.
    QTest::mouseMove(rows, press);
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, press);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    ProcessMessages();
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(tree->Selected(), tops[2]);

    // The rows as the user sees them: the children of a collapsed node are passed over, an open one's not.
    tops[0]->Expand(false);
    EXPECT_EQ(tops[0]->GetNextVisible(), tops[0]->GetFirstChild());
    // From the last child of an open node the walk climbs back to the next top node.
    EXPECT_EQ(tops[0]->GetFirstChild()->GetNextVisible(), tops[1]);
    EXPECT_EQ(tops[2]->GetPrevVisible(), tops[1]);
    EXPECT_EQ(tops[1]->GetPrevVisible(), tops[0]->GetFirstChild());
    EXPECT_EQ(tops[0]->GetPrevVisible(), nullptr);
    // The last node has a child, but it is closed, so nothing visible follows.
    EXPECT_EQ(tops[29]->GetNextVisible(), nullptr);
    // Scrolling one visible node down and up again, as a drag held below or above the tree does.
    tree->SetTopVisibleItem(tops[0]);
    // The first node is open, so one row further down is its child and not the next top node.
    TreeNode* next = tree->TopVisibleItem()->GetNextVisible();
    tree->SetTopVisibleItem(next);
    EXPECT_EQ(tree->TopVisibleItem(), tops[0]->GetFirstChild());
    tree->SetTopVisibleItem(tree->TopVisibleItem()->GetPrevVisible());
    EXPECT_EQ(tree->TopVisibleItem(), tops[0]);
}

// --- Looks ---

TEST_F(TreeViewTest, SelectionStaysMarkedWithoutTheFocusWhenAsked) {
    Fill();
    TreeNode* b = Find("B");
    tree->SetSelected(b);
    Focus(*edit);
    const QColor highlight = Display()->palette().color(QPalette::Active, QPalette::Highlight);
    auto rowColor = [&](const TreeNode* node) {
        ProcessMessages();
        const QImage picture = Window()->grab().toImage();
        const Rect row = tree->NodeRect(node);
        const Point client = tree->ClientOffset();
        // Taken six pixels from the right end of the row, beyond the short texts, so that the
        // background is read and not a letter. The picture is of the whole control window, hence
        // the client offset.
        return QColor(picture.pixel(client.X + row.Right - 6, client.Y + (row.Top + row.Bottom) / 2));
    };
    EXPECT_NE(rowColor(b), highlight) << "hidden without the focus by default";
    tree->SetHideSelection(false);
    EXPECT_EQ(rowColor(b), highlight);
    EXPECT_NE(rowColor(Find("C")), highlight);
    Focus(*tree);
    EXPECT_EQ(rowColor(b), highlight) << "the same mark with the focus";
    // A drop target is marked in its place.
    tree->SetDropTarget(Find("C"));
    EXPECT_TRUE(Find("C")->DropTarget());
    EXPECT_EQ(rowColor(Find("C")), highlight);
    // There is one mark at a time: the drop target takes it from the selected row, which gets it
    // back when the target is cleared.
    EXPECT_NE(rowColor(b), highlight);
    tree->SetDropTarget(nullptr);
    EXPECT_EQ(rowColor(b), highlight);
}

TEST_F(TreeViewTest, PositionsAndScrolling) {
    tree->BeginUpdate();
    std::vector<TreeNode*> tops;
    for (int i = 0; i < 40; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "node %02d", i);
        // Each child stays inside its closed parent, so the rows on view are the top nodes, one
        // after the other.
        tops.push_back(tree->AddChild(nullptr, name));
        tree->AddChild(tops.back(), std::string(name) + " child");
    }
    tree->EndUpdate();
    const Rect first = tree->NodeRect(tops[0]);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first.Top, 0);
    EXPECT_EQ(tree->GetNodeAt(30, (first.Top + first.Bottom) / 2), tops[0]);
    // One pixel past the first row's lower edge already belongs to the second row.
    EXPECT_EQ(tree->GetNodeAt(30, first.Bottom + 1), tops[1]);
    EXPECT_TRUE(tree->NodeRect(tops[0]->GetFirstChild()).IsEmpty()) << "inside a collapsed parent";
    EXPECT_EQ(tree->TopVisibleItem(), tops[0]);
    tree->SetTopVisibleItem(tops[20]);
    EXPECT_EQ(tree->TopVisibleItem(), tops[20]);
    EXPECT_EQ(tree->NodeRect(tops[20]).Top, 0);
    EXPECT_EQ(tree->GetNodeAt(30, 2), tops[20]);
    // Changes under the update lock keep the first row; positions asked meanwhile are current, and the
    // display stays still until the lock ends.
    tree->BeginUpdate();
    // Kept as a pointer, because the insertions and deletions below shift the positions in the
    // vector.
    TreeNode* top = tops[20];
    // The vector is changed along with the tree, so that its indexes keep matching the order of
    // the top nodes.
    tops.insert(tops.begin(), tree->Insert(tops[0], "new first"));
    // A row was added above and yet the same node is on top: the scroll position follows the node,
    // not the row number.
    EXPECT_EQ(tree->GetNodeAt(30, 2), top);
    EXPECT_FALSE(Display()->updatesEnabled());
    // Index 1 is the node that was first before the insertion. Once it is gone the tree has 40 top
    // nodes again, one of them without a child.
    tops[1]->Delete();
    tops.erase(tops.begin() + 1);
    tree->EndUpdate();
    EXPECT_TRUE(Display()->updatesEnabled());
    EXPECT_EQ(tree->TopVisibleItem(), top);
    // Made visible: its parent opens and the view scrolls to it.
    TreeNode* deep = tops[3]->GetFirstChild();
    deep->MakeVisible();
    EXPECT_TRUE(tops[3]->Expanded());
    const Rect shown = tree->NodeRect(deep);
    // The node lay above the rows on view, so making it visible had to scroll up.
    EXPECT_GE(shown.Top, 0);
    EXPECT_LE(shown.Bottom, tree->ClientRect().Bottom);
    // Selecting the last node scrolls it into view.
    tree->SetSelected(tops[39]);
    EXPECT_LE(tree->NodeRect(tops[39]).Bottom, tree->ClientRect().Bottom);
    EXPECT_EQ(tree->GetNodeAt(30, tree->ClientRect().Bottom + 500), nullptr);
    auto expandedCount = [&] {
        const std::vector<std::string> lines = Shown();
        // Lines of deeper nodes begin with spaces, so a "+" in front counts open top nodes only.
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line[0] == '+'; });
    };
    tree->FullExpand();
    EXPECT_EQ(expandedCount(), 39) << "all but the new node without children";
    tree->FullCollapse();
    EXPECT_EQ(expandedCount(), 0);
    // The selected node is at the top level and is not hidden by the collapse, so the selection
    // stays.
    EXPECT_EQ(tree->Selected(), tops[39]);
}

TEST_F(TreeViewTest, Screenshot) {
    tree->SetHideSelection(false);
    for (const char* product : {"Chicken", "Soup", "Salad"}) {
        TreeNode* top = tree->AddChild(nullptr, product);
        for (const char* place : {"Kitchen", "Walk-in fridge", "Buffet"}) {
            tree->AddChild(top, place);
        }
    }
    // The first and last nodes are open and the middle one closed, so the picture shows both
    // states.
    tree->TopItem(0)->Expand(false);
    tree->TopItem(2)->Expand(false);
    tree->SetSelected(tree->TopItem(0)->Item(1));
    // The focus goes to the edit, so the picture shows the selection marked without it.
    Focus(*edit);
    ProcessMessages();
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(KX_TEST_BINARY_DIR) / "screenshots" / "TreeViewTest.Screenshot";
    fs::create_directories(folder);
    const std::unique_ptr<Bitmap> picture = GrabWindow(form.Handle());
    ASSERT_NE(picture, nullptr);
    picture->SaveToFile((folder / "two-level-tree.png").string());
    // The picture is only checked to exist; its contents are for people to look at.
    EXPECT_TRUE(fs::exists(folder / "two-level-tree.png"));
}

// Timed by the test run (not asserted): 200 top nodes with 40,000 children, sorted, under the update lock.
TEST_F(TreeViewTest, LargeTreeBuiltUnderTheUpdateLock) {
    tree->SetSortType(TreeSortType::stText);
    const auto start = std::chrono::steady_clock::now();
    tree->BeginUpdate();
    std::vector<TreeNode*> tops;
    for (int i = 0; i < 200; ++i) {
        // Added in falling order, from 199 to 0, so the nodes do not arrive already in order.
        tops.push_back(tree->AddChild(nullptr, "product " + std::to_string(199 - i)));
    }
    for (int j = 0; j < 200; ++j) {
        for (TreeNode* top : tops) {
            // 7919 shares no factor with 200, so the remainders take each value from 0 to 199
            // once, in a mixed order: 0, 119, 38 and so on. Each top node thus gets 200 different
            // texts, unsorted.
            tree->AddChild(top, "location " + std::to_string(j * 7919 % 200));
        }
    }
    tree->FullExpand();
    tree->EndUpdate();
    // Taken after EndUpdate, so the rebuilding of the display is part of the time.
    const auto built = std::chrono::steady_clock::now();
    std::printf("built 40,200 nodes in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(built - start).count()));
    int shown = 0;
    for (QTreeWidgetItemIterator it(Display()); *it != nullptr; ++it) {
        ++shown;
    }
    // 200 top nodes and 200 times 200 children.
    EXPECT_EQ(shown, 40200);
    EXPECT_EQ(tree->TopItem(0)->Text(), "product 0");
    EXPECT_EQ(tree->TopItem(0)->Count(), 200);
    tree->SetSelected(tops[0]->GetLastChild());
    // The order is by text and not by number, so "location 99" comes last, behind "location 199".
    EXPECT_EQ(tree->Selected()->Text(), "location 99");
}

} // namespace
} // namespace kx::fw
