#include "framework/Cursors.h"
#include "framework/Timer.h"
#include "tests/app/DatabaseEditorOrderFixture.h"

#include <QApplication>
#include <QtTest/QTest>
#include <string>
#include <vector>

// Dragging entries of the product and process/location trees with the mouse, as a user does, on the
// offscreen display: where a node may go, what follows in the other tree, the no-drop cursor, and the scroll
// while the pointer is held outside the tree.
namespace kx::app {
namespace {

using Lines = std::vector<std::string>;

class DatabaseEditorDrag : public test::DatabaseEditorOrderFixture {
protected:
    void SetUp() override {
        DatabaseEditorOrderFixture::SetUp();
        fw::SetCursorInUse(fw::crDefault);
    }

    // Presses on a node, takes the pointer (held) a little way and then to the point, and stops there.
    void PressAndHold(fw::TreeView& tree, const fw::TreeNode* from, QPoint to) {
        // Two presses in a row must not make a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QPoint start = OnText(tree, from);
        QTest::mousePress(Rows(tree), Qt::LeftButton, Qt::NoModifier, start);
        fw::ProcessMessages();
        QTest::mouseMove(Rows(tree), start + QPoint(0, 2));
        fw::ProcessMessages();
        QTest::mouseMove(Rows(tree), to);
        fw::ProcessMessages();
    }

    void Release(fw::TreeView& tree, QPoint at) {
        QTest::mouseRelease(Rows(tree), Qt::LeftButton, Qt::NoModifier, at);
        fw::ProcessMessages();
    }

    void Drag(fw::TreeView& tree, const fw::TreeNode* from, QPoint to) {
        PressAndHold(tree, from, to);
        Release(tree, to);
    }

    // A point in the empty space below every row.
    static QPoint BelowAllRows(fw::TreeView& tree) { return {30, Rows(tree)->height() - 5}; }
};

// Where a dragged node goes, and what the other tree shows afterwards. A child that changes parent changes its
// pair: its partner in the other tree takes the new parent's name, so that both trees keep the same pairs.
TEST_F(DatabaseEditorDrag, DropsMoveTheNodeAndTheOtherTreeFollows) {
    struct Case {
        const char* name;
        const char* dragged;
        const char* target; // "" for the space below every row
        Lines products;
        Lines locations;
    };
    const Case cases[] = {
        {"a top product before another",
         "Eggs",
         "Milk",
         {"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"},
         {"Fridge", "\tEggs", "\tMilk", "Shelf", "\tMilk"}},
        {"a top product below every row goes last",
         "Milk",
         "",
         {"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"},
         {"Fridge", "\tEggs", "\tMilk", "Shelf", "\tMilk"}},
        {"a location onto another product",
         "Milk/Shelf",
         "Eggs",
         {"Milk", "\tFridge", "Eggs", "\tFridge", "\tShelf"},
         {"Fridge", "\tEggs", "\tMilk", "Shelf", "\tEggs"}},
        {"a location onto another product's location",
         "Milk/Shelf",
         "Eggs/Fridge",
         {"Milk", "\tFridge", "Eggs", "\tShelf", "\tFridge"},
         {"Fridge", "\tEggs", "\tMilk", "Shelf", "\tEggs"}},
        {"a location before its sibling",
         "Milk/Shelf",
         "Milk/Fridge",
         {"Milk", "\tShelf", "\tFridge", "Eggs", "\tFridge"},
         {"Fridge", "\tEggs", "\tMilk", "Shelf", "\tMilk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = DairyEditor(kPageProducts);
        fw::TreeView& tree = *editor->trvProduct;
        tree.FullExpand();
        editor->SetModified(false);
        fw::TreeNode* dragged = Find(tree, c.dragged);
        ASSERT_NE(dragged, nullptr);
        const std::string target = c.target;
        const QPoint to = target.empty() ? BelowAllRows(tree) : OnText(tree, Find(tree, target));
        PressAndHold(tree, dragged, to);
        EXPECT_EQ(editor->DragTree(), &tree);
        EXPECT_NE(fw::CursorInUse(), fw::crNoDrop);
        if (!target.empty()) {
            EXPECT_EQ(tree.DropTarget(), Find(tree, target));
        }
        Release(tree, to);
        EXPECT_EQ(Outline(tree), c.products);
        EXPECT_EQ(Outline(*editor->trvLocation), c.locations);
        EXPECT_TRUE(editor->Modified());
        ExpectMirrored(*editor);
        EXPECT_EQ(editor->DragTree(), nullptr);
        EXPECT_EQ(tree.DropTarget(), nullptr);
        EXPECT_FALSE(editor->TimerDrag->Enabled());
    }
}

// Drops that may not happen: a location onto a product that already has a location of that name (also through
// one of its locations), a product onto the product just after it, a product onto a location. The cursor shows
// the refusal while the pointer rests there, and both trees stay as they were.
TEST_F(DatabaseEditorDrag, RefusedDropsLeaveBothTreesUnchanged) {
    struct Case {
        const char* name;
        const char* dragged;
        const char* target;
    };
    const Case cases[] = {
        {"a location to a product that has one of its name", "Milk/Fridge", "Eggs"},
        {"the same through that product's location", "Milk/Fridge", "Eggs/Fridge"},
        {"a product onto the next one", "Milk", "Eggs"},
        {"a product onto a location", "Eggs", "Milk/Shelf"},
        {"a location onto itself", "Milk/Shelf", "Milk/Shelf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = DairyEditor(kPageProducts);
        fw::TreeView& tree = *editor->trvProduct;
        tree.FullExpand();
        editor->SetModified(false);
        const Lines products = Outline(tree);
        const Lines locations = Outline(*editor->trvLocation);
        fw::TreeNode* dragged = Find(tree, c.dragged);
        ASSERT_NE(dragged, nullptr);
        // Over the target from a little way off, so that the drag counts as moved however near the two are.
        const QPoint to = OnText(tree, Find(tree, c.target));
        PressAndHold(tree, dragged, to + QPoint(0, 40));
        QTest::mouseMove(Rows(tree), to);
        fw::ProcessMessages();
        EXPECT_EQ(editor->DragTree(), &tree);
        EXPECT_EQ(fw::CursorInUse(), fw::crNoDrop);
        Release(tree, to);
        EXPECT_EQ(Outline(tree), products);
        EXPECT_EQ(Outline(*editor->trvLocation), locations);
        EXPECT_FALSE(editor->Modified());
        EXPECT_EQ(editor->DragTree(), nullptr);
        EXPECT_NE(fw::CursorInUse(), fw::crNoDrop);
    }
}

// Held below the tree, the drag scrolls it one row at once and then one row every timer tick; released there
// it moves nothing, and the timer stops.
TEST_F(DatabaseEditorDrag, ReleaseOutsideTheTreeAfterScrollingMovesNothing) {
    TfrmDatabase* editor = Editor({});
    fw::TreeView& tree = *editor->trvProduct;
    for (int i = 0; i < 60; ++i) {
        tree.Add(nullptr, "Product " + std::to_string(100 + i));
    }
    editor->SetModified(false);
    const Lines before = Outline(tree);
    fw::TreeNode* first = tree.TopVisibleItem();
    ASSERT_EQ(first, tree.GetFirstNode());
    const QPoint below(30, Rows(tree)->height() + 40);
    PressAndHold(tree, first, below);
    EXPECT_EQ(fw::CursorInUse(), fw::crNoDrop);
    EXPECT_TRUE(editor->TimerDrag->Enabled());
    EXPECT_EQ(editor->TimerDrag->Interval(), 100u);
    const int scrolledByMove = tree.TopVisibleItem()->AbsoluteIndex();
    EXPECT_GE(scrolledByMove, 1);
    QTest::qWait(450);
    fw::ProcessMessages();
    EXPECT_GT(tree.TopVisibleItem()->AbsoluteIndex(), scrolledByMove) << "the timer goes on scrolling";
    Release(tree, below);
    EXPECT_EQ(Outline(tree), before);
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->DragTree(), nullptr);
    EXPECT_FALSE(editor->TimerDrag->Enabled());
    EXPECT_NE(fw::CursorInUse(), fw::crNoDrop);

    // Held above the tree it scrolls back up.
    const int scrolled = tree.TopVisibleItem()->AbsoluteIndex();
    PressAndHold(tree, tree.TopVisibleItem(), QPoint(30, -30));
    EXPECT_LT(tree.TopVisibleItem()->AbsoluteIndex(), scrolled);
    Release(tree, QPoint(30, -30));
    EXPECT_EQ(Outline(tree), before);
    EXPECT_FALSE(editor->Modified());
}

// A scroll step with the pointer inside the tree opens the closed node under it, so that its children can be
// reached; a release outside the tree moves nothing.
TEST_F(DatabaseEditorDrag, ScrollStepInsideTheTreeOpensTheNodeUnderThePointer) {
    TfrmDatabase* editor = DairyEditor(kPageProducts);
    fw::TreeView& tree = *editor->trvProduct;
    tree.FullCollapse();
    editor->SetModified(false);
    const Lines before = Outline(tree);
    const QPoint outside(30, Rows(tree)->height() + 40);
    PressAndHold(tree, Find(tree, "Eggs"), outside);
    ASSERT_EQ(editor->DragTree(), &tree);
    EXPECT_TRUE(editor->TimerDrag->Enabled());
    editor->OnDragScroll(OnText(tree, Find(tree, "Milk")).y());
    EXPECT_TRUE(Find(tree, "Milk")->Expanded());
    EXPECT_FALSE(Find(tree, "Eggs")->Expanded());
    Release(tree, outside);
    EXPECT_EQ(Outline(tree), before);
    EXPECT_FALSE(editor->Modified());
    EXPECT_FALSE(editor->TimerDrag->Enabled());
}

// No drag starts without manual order, with Shift, Ctrl or Alt held, or with another button than the left:
// nothing moves, and the cursor stays.
TEST_F(DatabaseEditorDrag, NoDragWithoutManualOrderOrWithAModifier) {
    struct Case {
        const char* name;
        uint32_t orientation;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"manual order off", 0, Qt::LeftButton, Qt::NoModifier},
        {"Ctrl held", kDatabaseManualOrder, Qt::LeftButton, Qt::ControlModifier},
        {"Shift held", kDatabaseManualOrder, Qt::LeftButton, Qt::ShiftModifier},
        {"the right button", kDatabaseManualOrder, Qt::RightButton, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = DairyEditor(kPageProducts, c.orientation);
        fw::TreeView& tree = *editor->trvProduct;
        tree.FullExpand();
        editor->SetModified(false);
        const Lines products = Outline(tree);
        const Lines locations = Outline(*editor->trvLocation);
        const QPoint from = OnText(tree, Find(tree, "Milk/Shelf"));
        const QPoint to = OnText(tree, Find(tree, "Eggs"));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mousePress(Rows(tree), c.button, c.modifiers, from);
        fw::ProcessMessages();
        QTest::mouseMove(Rows(tree), to);
        fw::ProcessMessages();
        EXPECT_EQ(editor->DragTree(), nullptr);
        EXPECT_NE(fw::CursorInUse(), fw::crNoDrop);
        QTest::mouseRelease(Rows(tree), c.button, c.modifiers, to);
        fw::ProcessMessages();
        EXPECT_EQ(Outline(tree), products);
        EXPECT_EQ(Outline(*editor->trvLocation), locations);
        EXPECT_FALSE(editor->Modified());
    }
}

// The drag of the process/location tree works the same way, with the product tree following.
TEST_F(DatabaseEditorDrag, LocationTreeDragMovesAProductToAnotherLocation) {
    TfrmDatabase* editor = DairyEditor(kPageLocations, kDatabaseManualOrder | kDatabaseLocationFirst);
    fw::TreeView& tree = *editor->trvLocation;
    tree.FullExpand();
    ASSERT_EQ(Outline(tree), (Lines{"Fridge", "\tMilk", "\tEggs", "Shelf", "\tMilk"}));
    editor->SetModified(false);
    Drag(tree, Find(tree, "Fridge/Eggs"), OnText(tree, Find(tree, "Shelf")));
    EXPECT_EQ(Outline(tree), (Lines{"Fridge", "\tMilk", "Shelf", "\tMilk", "\tEggs"}));
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Eggs", "\tShelf", "Milk", "\tFridge", "\tShelf"}));
    EXPECT_TRUE(editor->Modified());
    ExpectMirrored(*editor);
    const auto* entry = static_cast<const DatabaseEntry*>(Find(tree, "Shelf/Eggs")->Data());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->locationName, "Shelf");
    EXPECT_EQ(entry->productName, "Eggs");
}

} // namespace
} // namespace kx::app
