// The caret classes on a focused window: the insert and overwrite looks of a pair as the screen shows them,
// shapes and alignments at computed rectangles within a character cell, looks changed while linked, positions
// out of sight, the blink time while linked and after, and looks shared between pairs until the last lets go.
#include "app/widgets/base/ZivCaret.h"

#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Caret.h"
#include "framework/Form.h"
#include "framework/Windows.h"
#include "tests/support/PixelCompare.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using fw::Point;
using fw::Rect;

// A white client area of 80 x 40 without a border.
class Field : public fw::CustomControl {
public:
    using fw::CustomControl::CustomControl;

protected:
    void Paint() override {
        fw::Canvas& canvas = GetCanvas();
        canvas.GetBrush().SetColor(fw::clWhite);
        canvas.FillRect(ClientRect());
    }
};

// A look that says when it is freed.
class WatchedLook : public TZivCaret {
public:
    explicit WatchedLook(bool& freed) : freed_(freed) {}
    ~WatchedLook() override { freed_ = true; }

private:
    bool& freed_;
};

class ZivCaretTest : public ::testing::Test {
protected:
    ZivCaretTest() {
        fw::SetCaretBlinkTime(fw::DefaultCaretBlinkTime);
        fw::SetCaretBlinkingStopped(true);
        form.SetBounds(0, 0, 200, 100);
        field = fw::Create<Field>(&form);
        field->SetParent(&form);
        field->SetBounds(10, 10, 80, 40);
        field->SetTabStop(true);
        form.Show();
        fw::ProcessMessages();
        field->SetFocus();
        fw::ProcessMessages();
    }
    ~ZivCaretTest() override {
        fw::DestroyCaret();
        fw::SetCaretBlinkingStopped(false);
        fw::SetCaretBlinkTime(fw::DefaultCaretBlinkTime);
    }

    // What the screen shows of the field: black inside Caret (white inverted), white elsewhere. Returns the
    // number of pixels that differ and describes the first.
    int Mismatches(const Rect& caret, std::string& first) {
        const auto picture = fw::GrabWindow(field->Handle());
        if (!picture) {
            first = "no picture";
            return -1;
        }
        return test::CountMismatches(
            *picture, 0, 0, field->ClientWidth(), field->ClientHeight(),
            [&](int x, int y) {
                return caret.Contains({x, y}) ? fw::clBlack : fw::clWhite;
            },
            first);
    }
    void ExpectShownAt(const Rect& caret) {
        EXPECT_EQ(fw::CaretOwner(), field->Handle());
        EXPECT_TRUE(fw::CaretShown());
        EXPECT_EQ(fw::CaretRect(), caret);
        std::string first;
        EXPECT_EQ(Mismatches(caret, first), 0) << first;
    }
    void ExpectNothingShown() {
        std::string first;
        EXPECT_EQ(Mismatches({}, first), 0) << first;
    }

    fw::Form form{nullptr};
    Field* field;
};

TEST_F(ZivCaretTest, APairShowsALineInInsertModeAndABlockInOverwriteMode) {
    TZivCaretPair pair(field);
    EXPECT_TRUE(pair.InsMode());
    EXPECT_EQ(pair.CaretType(), pair.InsCaretType());
    pair.SetCellWidth(10);
    pair.SetCellHeight(15);
    pair.SetPos({3, 5});
    pair.SetLinked(true);
    ASSERT_TRUE(pair.Linked());
    // Linked but not visible: the caret exists and stays hidden.
    EXPECT_EQ(fw::CaretOwner(), field->Handle());
    EXPECT_FALSE(fw::CaretShown());
    pair.SetVisible(true);
    ExpectShownAt({3, 5, 5, 20});

    pair.SetInsMode(false);
    EXPECT_EQ(pair.CaretType(), pair.OvrCaretType());
    ExpectShownAt({3, 5, 13, 20});
    pair.SetInsMode(true);
    ExpectShownAt({3, 5, 5, 20});

    pair.SetVisible(false);
    EXPECT_FALSE(fw::CaretShown());
    ExpectNothingShown();
    pair.SetVisible(true);
    pair.SetLinked(false);
    EXPECT_EQ(fw::CaretOwner(), 0u);
    ExpectNothingShown();
}

TEST_F(ZivCaretTest, ShapesAndAlignmentsPlaceTheCaretWithinItsCell) {
    fw::Bitmap picture(4, 6);
    struct Case {
        const char* name;
        TZivCaretShape shape;
        int alignOverride; // -1 keeps the alignment the shape brings
        int customWidth;   // for csCustom
        int customHeight;
        Point hotSpot; // for csBitmap
        int width;
        int height;
        Point offset;
    };
    // A cell of 10 x 15 at (20, 10).
    const std::vector<Case> cases = {
        {"block", csBlock, -1, 0, 0, {}, 10, 15, {0, 0}},
        {"half block at the bottom", csHalfBlock, -1, 0, 0, {}, 10, 7, {0, 8}},
        {"half block at the top", csHalfBlock, caTop, 0, 0, {}, 10, 7, {0, 0}},
        {"vertical line", csVertLine, -1, 0, 0, {}, 2, 15, {0, 0}},
        {"vertical line at the right", csVertLine, caRight, 0, 0, {}, 2, 15, {8, 0}},
        {"vertical line centred", csVertLine, caCenter, 0, 0, {}, 2, 15, {4, 0}},
        {"horizontal line", csHorzLine, -1, 0, 0, {}, 10, 2, {0, 13}},
        {"horizontal line at the left is centred upright", csHorzLine, caLeft, 0, 0, {}, 10, 2, {0, 6}},
        {"custom at the left", csCustom, caLeft, 4, 5, {}, 4, 5, {0, 5}},
        {"custom at the top", csCustom, caTop, 4, 5, {}, 4, 5, {3, 0}},
        {"custom at the right", csCustom, caRight, 4, 5, {}, 4, 5, {6, 5}},
        {"custom at the bottom", csCustom, caBottom, 4, 5, {}, 4, 5, {3, 10}},
        {"custom centred, odd spare pixels", csCustom, caCenter, 5, 6, {}, 5, 6, {2, 4}},
        {"custom larger than the cell: halves cut toward zero", csCustom, caCenter, 13, 18, {}, 13, 18, {-1, -1}},
        {"bitmap less its hot spot", csBitmap, -1, 0, 0, {1, 2}, 4, 6, {-1, 2}},
    };
    TZivSingleCaret caret(field);
    caret.SetCellWidth(10);
    caret.SetCellHeight(15);
    caret.SetPos({20, 10});
    caret.SetLinked(true);
    caret.SetVisible(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* look = new TZivCaret;
        look->SetBitmap(&picture);
        look->SetBitmapX(c.hotSpot.X);
        look->SetBitmapY(c.hotSpot.Y);
        look->SetCaretWidth(c.customWidth);
        look->SetCaretHeight(c.customHeight);
        look->SetShape(c.shape);
        if (c.alignOverride >= 0) {
            look->SetAlign(static_cast<TZivCaretAlign>(c.alignOverride));
        }
        caret.SetCaretType(look);
        EXPECT_EQ(look->CaretWidth(), c.width);
        EXPECT_EQ(look->CaretHeight(), c.height);
        EXPECT_EQ(caret.Offset(), c.offset);
        const Rect expected{20 + c.offset.X, 10 + c.offset.Y, 20 + c.offset.X + c.width, 10 + c.offset.Y + c.height};
        // The bitmap is white, so it inverts all it covers as a solid caret does.
        ExpectShownAt(expected);
    }
}

TEST_F(ZivCaretTest, ALookChangedWhileLinkedShowsAtOnce) {
    TZivCaretPair pair(field);
    pair.SetPos({10, 10});
    pair.SetLinked(true);
    pair.SetVisible(true);
    ExpectShownAt({10, 10, 12, 20});
    struct Step {
        const char* name;
        std::function<void()> change;
        Rect expected;
    };
    const std::vector<Step> steps = {
        {"alignment", [&] { pair.InsCaretType()->SetAlign(caRight); }, {18, 10, 20, 20}},
        {"width of a line", [&] { pair.InsCaretType()->SetCaretWidth(3); }, {17, 10, 20, 20}},
        {"a taller cell", [&] { pair.SetCellHeight(16); }, {17, 10, 20, 26}},
        {"a wider cell", [&] { pair.SetCellWidth(12); }, {19, 10, 22, 26}},
        {"a cell of 0 is ignored", [&] { pair.SetCellWidth(0); }, {19, 10, 22, 26}},
        {"a caret height of 0 is ignored", [&] { pair.InsCaretType()->SetCaretHeight(0); }, {19, 10, 22, 26}},
        {"a new shape", [&] { pair.InsCaretType()->SetShape(csHorzLine); }, {10, 24, 22, 26}},
        {"the overwrite look is not in use", [&] { pair.OvrCaretType()->SetAlign(caCenter); }, {10, 24, 22, 26}},
        {"a new insert look is used at once",
         [&] {
             auto* look = new TZivCaret;
             look->SetShape(csBlock);
             pair.SetInsCaretType(look);
         },
         {10, 10, 22, 26}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_TRUE(pair.Linked());
        ExpectShownAt(step.expected);
    }

    // A grey look: a 50% pattern (the pixels whose x + y is even are inverted).
    pair.InsCaretType()->SetIsGray(true);
    const auto picture = fw::GrabWindow(field->Handle());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Pixel(10, 10), fw::clBlack);
    EXPECT_EQ(picture->Pixel(11, 10), fw::clWhite);
    EXPECT_EQ(picture->Pixel(11, 11), fw::clBlack);
}

TEST_F(ZivCaretTest, PositionsMoveTheCaretAndNegativeOnesPutItOutOfSight) {
    TZivCaretPair pair(field);
    pair.SetLinked(true);
    pair.SetVisible(true);
    struct Case {
        const char* name;
        Point pos;
        Point stored;
        Point systemPos;
    };
    const std::vector<Case> cases = {
        {"inside", {3, 5}, {3, 5}, {3, 5}},
        {"left of the window", {-1, 5}, {INT_MAX, 5}, {INT_MAX, 5}},
        {"above the window", {3, -7}, {3, INT_MAX}, {3, INT_MAX}},
        {"back inside", {30, 20}, {30, 20}, {30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pair.SetPos(c.pos);
        EXPECT_EQ(pair.Pos(), c.stored);
        Point at;
        ASSERT_TRUE(fw::GetCaretPos(at));
        EXPECT_EQ(at, c.systemPos);
        if (c.stored.X == INT_MAX || c.stored.Y == INT_MAX) {
            ExpectNothingShown();
        } else {
            ExpectShownAt({c.pos.X, c.pos.Y, c.pos.X + 2, c.pos.Y + 10});
        }
    }
    // An offset inside the cell is added, except to a coordinate out of sight.
    pair.InsCaretType()->SetShape(csHorzLine);
    pair.SetPos({-1, 20});
    Point at;
    ASSERT_TRUE(fw::GetCaretPos(at));
    EXPECT_EQ(at, (Point{INT_MAX, 28}));
    // A position just short of the largest integer plus the offset stays at the largest integer.
    pair.SetPos({INT_MAX - 3, INT_MAX - 3});
    ASSERT_TRUE(fw::GetCaretPos(at));
    EXPECT_EQ(at, (Point{INT_MAX - 3, INT_MAX}));

    // Unlinked, the position is kept and used when linked again.
    pair.SetLinked(false);
    pair.SetPos({40, 4});
    pair.SetLinked(true);
    ExpectShownAt({40, 12, 50, 14});
}

TEST_F(ZivCaretTest, TheBlinkTimeIsSetWhileLinkedAndPutBackAfter) {
    struct Case {
        const char* name;
        uint32_t systemBefore;
        uint16_t lookBlinkTime;
        uint32_t whileLinked;
    };
    const std::vector<Case> cases = {
        {"0 keeps the system's", 530, 0, 530},
        {"another value is set", 530, 250, 250},
        {"the same value", 400, 400, 400},
        {"a system without blinking gets it back", fw::CaretNoBlink, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::SetCaretBlinkTime(c.systemBefore);
        {
            TZivCaretPair pair(field);
            pair.InsCaretType()->SetBlinkTime(c.lookBlinkTime);
            EXPECT_EQ(fw::GetCaretBlinkTime(), c.systemBefore) << "not linked yet";
            pair.SetLinked(true);
            EXPECT_EQ(fw::GetCaretBlinkTime(), c.whileLinked);
            // A new blink time while linked is used at once, and unlinking still puts back the first one.
            pair.InsCaretType()->SetBlinkTime(120);
            EXPECT_EQ(fw::GetCaretBlinkTime(), 120u);
            pair.SetLinked(false);
            EXPECT_EQ(fw::GetCaretBlinkTime(), c.systemBefore);
            // Freed while linked, it puts the blink time back too.
            pair.SetLinked(true);
        }
        EXPECT_EQ(fw::GetCaretBlinkTime(), c.systemBefore);
        EXPECT_EQ(fw::CaretOwner(), 0u);
    }
}

TEST_F(ZivCaretTest, WithoutAWindowTheCaretDoesNotLink) {
    Field loose(nullptr);
    TZivCaretPair pair(&loose);
    pair.SetLinked(true);
    EXPECT_FALSE(pair.Linked());
    TZivCaretPair ownerless(nullptr);
    ownerless.SetLinked(true);
    ownerless.SetVisible(true);
    ownerless.SetPos({1, 1});
    EXPECT_FALSE(ownerless.Linked());
    EXPECT_EQ(fw::CaretOwner(), 0u);
}

TEST_F(ZivCaretTest, ASharedLookLivesUntilEveryHolderHasLetGo) {
    bool freed = false;
    auto* shared = new WatchedLook(freed);
    shared->SetShape(csHalfBlock);
    auto first = std::make_unique<TZivCaretPair>(field);
    auto second = std::make_unique<TZivCaretPair>(field);
    first->SetOvrCaretType(shared);
    EXPECT_EQ(shared->RefCount(), 1);
    second->SetOvrCaretType(shared);
    EXPECT_EQ(shared->RefCount(), 2);
    // In use as the current look, it is held once more.
    first->SetInsMode(false);
    EXPECT_EQ(shared->RefCount(), 3);
    EXPECT_EQ(shared->ChangeListener(), first.get());
    second->SetInsMode(false);
    EXPECT_EQ(shared->RefCount(), 4);
    EXPECT_EQ(shared->ChangeListener(), second.get());

    // The pair that listens goes: the look lives on, and a change of it reaches nobody freed.
    second.reset();
    EXPECT_FALSE(freed);
    EXPECT_EQ(shared->RefCount(), 2);
    EXPECT_EQ(shared->ChangeListener(), nullptr);
    shared->SetAlign(caTop);

    // The remaining holder still uses it, and hears of changes again once it applies it.
    first->SetCellWidth(12);
    EXPECT_EQ(shared->ChangeListener(), first.get());
    first->SetLinked(true);
    first->SetVisible(true);
    ExpectShownAt({0, 0, 12, 5});

    // Switching back to insert mode lets go of one hold, the last holder of both.
    first->SetInsMode(true);
    EXPECT_EQ(shared->RefCount(), 1);
    EXPECT_NE(shared->ChangeListener(), first.get());
    first.reset();
    EXPECT_TRUE(freed);
}

TEST_F(ZivCaretTest, AReplacedLookIsLetGoAndALookHeldTwiceStaysHeard) {
    bool oldFreed = false;
    bool newFreed = false;
    TZivCaretPair pair(field);
    auto* old = new WatchedLook(oldFreed);
    pair.SetInsCaretType(old);
    EXPECT_EQ(old->RefCount(), 2);
    auto* replacement = new WatchedLook(newFreed);
    pair.SetInsCaretType(replacement);
    EXPECT_TRUE(oldFreed);
    EXPECT_EQ(pair.CaretType(), replacement);
    EXPECT_EQ(replacement->RefCount(), 2);

    // The same look for both modes: replacing the overwrite look leaves the one in use listened to.
    pair.SetOvrCaretType(replacement);
    EXPECT_EQ(replacement->RefCount(), 3);
    pair.SetOvrCaretType(new TZivCaret);
    EXPECT_EQ(replacement->RefCount(), 2);
    EXPECT_EQ(replacement->ChangeListener(), &pair);
    pair.SetLinked(true);
    pair.SetVisible(true);
    replacement->SetShape(csBlock);
    ExpectShownAt({0, 0, 10, 10});
    // Null and the same look again change nothing.
    pair.SetInsCaretType(nullptr);
    pair.SetInsCaretType(replacement);
    EXPECT_EQ(replacement->RefCount(), 2);
    EXPECT_FALSE(newFreed);
}

// The look on its own: which setters tell the listener, and what a new shape brings with it.
TEST(ZivCaretLook, SettersTellTheListenerOnlyOfRealChanges) {
    fw::Bitmap picture(4, 6);
    struct Case {
        const char* name;
        std::function<void(TZivCaret&)> change;
        int notifications;
    };
    const std::vector<Case> cases = {
        {"same shape", [](TZivCaret& l) { l.SetShape(csVertLine); }, 0},
        {"same alignment", [](TZivCaret& l) { l.SetAlign(caLeft); }, 0},
        {"new alignment", [](TZivCaret& l) { l.SetAlign(caTop); }, 1},
        {"same height", [](TZivCaret& l) { l.SetCaretHeight(10); }, 0},
        {"height of 0", [](TZivCaret& l) { l.SetCaretHeight(0); }, 0},
        {"negative width", [](TZivCaret& l) { l.SetCaretWidth(-3); }, 0},
        {"new width", [](TZivCaret& l) { l.SetCaretWidth(5); }, 1},
        {"blink time", [](TZivCaret& l) { l.SetBlinkTime(300); }, 1},
        {"grey", [](TZivCaret& l) { l.SetIsGray(true); }, 1},
        {"no bitmap", [](TZivCaret& l) { l.SetBitmap(nullptr); }, 0},
        {"a bitmap", [&](TZivCaret& l) { l.SetBitmap(&picture); }, 1},
        {"hot spot of a line",
         [](TZivCaret& l) {
             l.SetBitmapX(2);
             l.SetBitmapY(3);
         },
         0},
        {"hot spot of a bitmap",
         [](TZivCaret& l) {
             l.SetShape(csBitmap);
             l.SetBitmapX(2);
             l.SetBitmapY(3);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* look = new TZivCaret;
        look->Register();
        int notifications = 0;
        look->SetOnChange(nullptr, [&](fw::Object* sender) {
            EXPECT_EQ(sender, look);
            ++notifications;
        });
        c.change(*look);
        EXPECT_EQ(notifications, c.notifications);
        look->Deregister();
    }

    struct ShapeCase {
        const char* name;
        TZivCaretShape shape;
        TZivCaretAlign align;
        int width;
        int height;
    };
    // From a custom look of 5 x 7 at the centre, with a 4 x 6 bitmap.
    const std::vector<ShapeCase> shapes = {
        {"block", csBlock, caLeft, 5, 7},
        {"half block", csHalfBlock, caBottom, 5, 7},
        {"vertical line", csVertLine, caLeft, 2, 7},
        {"horizontal line", csHorzLine, caBottom, 5, 2},
        {"bitmap", csBitmap, caCenter, 4, 6},
    };
    for (const ShapeCase& c : shapes) {
        SCOPED_TRACE(c.name);
        TZivCaret* look = new TZivCaret;
        look->Register();
        look->SetBitmap(&picture);
        look->SetShape(csCustom);
        look->SetCaretWidth(5);
        look->SetCaretHeight(7);
        look->SetAlign(caCenter);
        look->SetShape(c.shape);
        EXPECT_EQ(look->Align(), c.align);
        EXPECT_EQ(look->CaretWidth(), c.width);
        EXPECT_EQ(look->CaretHeight(), c.height);
        look->Deregister();
    }
}

} // namespace
} // namespace kx::widgets
