// The button header on a real form offscreen, used through real input: the sizing cursor over a divider,
// a drag that resizes a section, clicks in each style (released inside and outside), Alt with a section's
// accelerator letter, and the strip read back as pixels: where each section is painted, the faces of each
// drawing style, images, captions and bad input.
#include "app/widgets/lists/ZivButtonHeader.h"
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace kx::widgets {
namespace {

using fw::Rect;

constexpr int mid = 10;

QWidget* widgetOf(fw::WinControl& control) {
    return fw::qt::PeerOf(control.Handle());
}

fw::Color rgbOf(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

struct Sizing {
    int section;
    int width;
    bool operator==(const Sizing&) const = default;
};

class ZivButtonHeaderTest : public ::testing::Test {
protected:
    ZivButtonHeaderTest() {
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 400, 200);
        header = fw::Create<TZivButtonHeader>(&form);
        header->SetParent(&form);
        header->SetBounds(10, 10, 300, 20);
        header->OnClick = [this](fw::Object*) { ++clicks; };
        header->OnSizing = [this](fw::Object*, int32_t s, int32_t w) { sizing.push_back({s, w}); };
        header->OnSized = [this](fw::Object*, int32_t s, int32_t w) { sized.push_back({s, w}); };
        header->OnMouseDown = [this](fw::Object*, fw::MouseButton, fw::ShiftState, int, int) { ++mouseDowns; };
        form.Show();
        fw::ProcessMessages();
    }

    TZivButtonHeaderSection* Add(int width, const std::string& caption = "") {
        auto* section = dynamic_cast<TZivButtonHeaderSection*>(header->Sections().Add());
        section->SetWidth(width);
        section->SetCaption(caption);
        return section;
    }

    void Paint() {
        header->Repaint();
        fw::ProcessMessages();
    }

    fw::Cursor MoveTo(int x) {
        fw::SetCursorInUse(fw::crDefault);
        QTest::mouseMove(widgetOf(*header), QPoint(x, mid));
        fw::ProcessMessages();
        return fw::CursorInUse();
    }

    void Press(int x) {
        QTest::mousePress(widgetOf(*header), Qt::LeftButton, Qt::NoModifier, QPoint(x, mid));
        fw::ProcessMessages();
    }

    void Release(int x, int y = mid) {
        QTest::mouseRelease(widgetOf(*header), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        fw::ProcessMessages();
    }

    std::unique_ptr<fw::Bitmap> Grab() {
        Paint();
        return fw::GrabWindow(header->Handle());
    }

    fw::Form form{nullptr};
    TZivButtonHeader* header;
    int clicks = 0;
    int mouseDowns = 0;
    std::vector<Sizing> sizing;
    std::vector<Sizing> sized;
};

TEST_F(ZivButtonHeaderTest, StartsWithItsDefaultsAndTheLastSectionFillsTheRest) {
    EXPECT_EQ(header->Width(), 300);
    EXPECT_EQ(header->ItemIndex(), 0);
    EXPECT_EQ(header->PressedSection(), -1);
    EXPECT_EQ(header->Style(), TZivButtonHeaderStyle::bhsRadio);
    EXPECT_EQ(header->DrawingStyle(), TZivBHDrawingStyle::bhsDefault);
    EXPECT_EQ(header->GetBorderStyle(), fw::BorderStyle::bsNone);
    EXPECT_TRUE(header->AllowResize());
    EXPECT_EQ(header->Sections().GetEditorCaption(), "Header Sections Editor");
    EXPECT_EQ(header->GetResizeSection(), -1);

    auto* first = Add(75, "&First && last");
    Add(75);
    auto* third = Add(75);
    EXPECT_EQ(first->Alignment(), TZivSectionAlignment::taLeftJustify);
    EXPECT_TRUE(first->AllowResize());
    EXPECT_EQ(first->ImageIndex(), -1);
    EXPECT_EQ(header->GetSectionCount(), 3);
    EXPECT_EQ(header->GetWidth(0), 75);
    EXPECT_EQ(header->GetWidth(2), 300 - 150);
    EXPECT_EQ(header->GetWidth(3), 0);
    EXPECT_EQ(header->GetWidth(-1), 0);
    EXPECT_EQ(first->GetBaseName(), "Section");
    EXPECT_EQ(first->GetDisplayText(), "TZivButtonHeaderSection: First & last");
    third->SetName("Closing");
    EXPECT_EQ(third->GetDisplayText(), "TZivButtonHeaderSection: Closing");

    // A section copied into another keeps the target's place and takes the rest.
    first->SetAlignment(TZivSectionAlignment::taCenter);
    first->SetImageIndex(2);
    header->SetSection(1, *first);
    EXPECT_EQ(header->GetSection(1)->Caption(), "&First && last");
    EXPECT_EQ(header->GetSection(1)->Alignment(), TZivSectionAlignment::taCenter);
    EXPECT_EQ(header->GetSection(1)->ImageIndex(), 2);
}

TEST_F(ZivButtonHeaderTest, BadInputIsRefusedOrHarmless) {
    Add(75);
    Add(75);
    header->SetItemIndex(2);
    header->SetItemIndex(-2);
    EXPECT_EQ(header->ItemIndex(), 0);
    EXPECT_EQ(clicks, 0);
    header->SetItemIndex(-1);
    EXPECT_EQ(header->ItemIndex(), -1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(header->GetSection(2), nullptr);
    EXPECT_EQ(header->GetSection(-1), nullptr);
    header->SetSection(5, *header->GetSection(0));
    header->SetTextMargin(-3);
    EXPECT_EQ(header->TextMargin(), 0);
    header->GetSection(0)->SetWidth(-20);
    EXPECT_EQ(header->GetSection(0)->Width(), 0);

    // Zero-width sections and a header of no width paint without harm.
    Paint();
    EXPECT_EQ(header->GetSection(0)->PaintRect(), (Rect{0, 0, 0, 20}));
    EXPECT_EQ(header->GetSection(1)->PaintRect(), (Rect{0, 0, 75, 20}));
    header->SetWidth(0);
    Paint();
    EXPECT_EQ(header->GetSection(0)->PaintRect(), (Rect{0, 0, 0, 20}));

    // An image index beyond the list, and a list freed while the header uses it.
    header->SetWidth(300);
    auto* images = fw::Create<fw::ImageList>(&form, 8, 8);
    header->SetImages(images);
    header->GetSection(1)->SetImageIndex(7);
    Paint();
    delete images;
    EXPECT_EQ(header->Images(), nullptr);
    Paint();
}

// Widths near the 32-bit limit: the sums stay within range, the strip is cut at the edge as always, and
// the pointer over the header finds no divider far beyond it.
TEST_F(ZivButtonHeaderTest, HugeSectionWidthsAreCutAtTheEdgeWithoutOverflow) {
    constexpr int kHuge = std::numeric_limits<int32_t>::max();
    auto* first = Add(75);
    auto* second = Add(kHuge);
    auto* third = Add(kHuge);
    Add(kHuge);
    Paint();
    EXPECT_EQ(first->PaintRect(), (Rect{0, 0, 75, 20}));
    EXPECT_EQ(second->PaintRect(), (Rect{75, 0, 300, 20}));
    EXPECT_EQ(third->PaintRect(), Rect{});
    // The last section fills what the others leave: far below zero, held at the 32-bit floor.
    EXPECT_EQ(header->GetWidth(3), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(header->GetWidth(1), kHuge);

    // Only the first divider is within reach; a press past it falls on the huge section.
    EXPECT_NE(MoveTo(150), fw::crSizeWE);
    EXPECT_EQ(header->GetResizeSection(), -1);
    Press(150);
    Release(150);
    EXPECT_EQ(header->ItemIndex(), 1);
    EXPECT_EQ(MoveTo(77), fw::crSizeWE);
}

TEST_F(ZivButtonHeaderTest, TheSizingCursorShowsOverADividerThatMayBeDragged) {
    Add(75);
    Add(75)->SetAllowResize(false);
    Add(75);
    // The first divider lies at 77 for the mouse: within 3 pixels either side it can be dragged.
    EXPECT_EQ(MoveTo(75), fw::crSizeWE);
    EXPECT_EQ(header->GetResizeSection(), 0);
    EXPECT_EQ(MoveTo(78), fw::crSizeWE);
    EXPECT_NE(MoveTo(79), fw::crSizeWE);
    EXPECT_EQ(header->GetResizeSection(), -1);
    EXPECT_NE(MoveTo(40), fw::crSizeWE);
    EXPECT_EQ(header->GetResizeSection(), -1);

    // The second section may not be resized: no cursor, and a press there is an ordinary click.
    EXPECT_NE(MoveTo(150), fw::crSizeWE);
    EXPECT_EQ(header->GetResizeSection(), -1);
    Press(150);
    QTest::mouseMove(widgetOf(*header), QPoint(170, mid));
    Release(170);
    EXPECT_TRUE(sizing.empty());
    EXPECT_TRUE(sized.empty());
    EXPECT_EQ(header->GetSection(1)->Width(), 75);
    EXPECT_EQ(header->ItemIndex(), 1);

    // Nor when the header allows no resizing at all.
    header->SetAllowResize(false);
    EXPECT_NE(MoveTo(75), fw::crSizeWE);
    EXPECT_EQ(header->GetResizeSection(), -1);
}

TEST_F(ZivButtonHeaderTest, DraggingADividerResizesItsSection) {
    Add(75);
    Add(75);
    EXPECT_EQ(MoveTo(76), fw::crSizeWE);
    Press(76);
    EXPECT_EQ(header->GetResizeSection(), 0);
    EXPECT_EQ(mouseDowns, 1);
    // The divider keeps its offset from the pointer: a step without movement changes nothing.
    QTest::mouseMove(widgetOf(*header), QPoint(76, mid));
    fw::ProcessMessages();
    QTest::mouseMove(widgetOf(*header), QPoint(100, mid));
    fw::ProcessMessages();
    EXPECT_EQ(header->GetSection(0)->Width(), 99);
    // Past the right edge the pointer counts as 2 pixels inside it.
    QTest::mouseMove(widgetOf(*header), QPoint(350, mid));
    fw::ProcessMessages();
    EXPECT_EQ(header->GetSection(0)->Width(), 297);
    // Past the left edge the section keeps at least a sliver.
    QTest::mouseMove(widgetOf(*header), QPoint(-40, mid));
    fw::ProcessMessages();
    EXPECT_EQ(header->GetSection(0)->Width(), 1);
    QTest::mouseMove(widgetOf(*header), QPoint(120, mid));
    Release(120);
    EXPECT_EQ(sizing, (std::vector<Sizing>{{0, 75}, {0, 99}, {0, 297}, {0, 1}, {0, 119}}));
    EXPECT_EQ(sized, (std::vector<Sizing>{{0, 119}}));
    EXPECT_EQ(header->GetSection(0)->Width(), 119);
    EXPECT_EQ(fw::GetCapture(), 0u);
    // A resize is no click.
    EXPECT_EQ(clicks, 0);
    Paint();
    EXPECT_EQ(header->GetSection(1)->PaintRect(), (Rect{119, 0, 194, 20}));
    // Away from the divider the resize is over: a press there is a click.
    EXPECT_NE(MoveTo(40), fw::crSizeWE);
    EXPECT_EQ(header->GetResizeSection(), -1);
    Press(60);
    Release(60);
    EXPECT_EQ(sized.size(), 1u);
    EXPECT_EQ(header->ItemIndex(), 0);
}

struct StyleCase {
    const char* name;
    TZivButtonHeaderStyle style;
    int clicksAfterPress;
    int pressedWhileDown;
    int clicksAfterRelease;
    int clicksAfterReleaseOutside;
};

TEST_F(ZivButtonHeaderTest, EachStyleReportsItsClickAtItsOwnTime) {
    Add(75);
    Add(75);
    Add(75);
    const StyleCase cases[] = {
        {"none: on release inside", TZivButtonHeaderStyle::bhsNone, 0, -1, 1, 0},
        {"radio: on press, when the index changes", TZivButtonHeaderStyle::bhsRadio, 1, -1, 1, 1},
        {"button: on release inside", TZivButtonHeaderStyle::bhsButton, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        header->SetStyle(c.style);
        header->SetItemIndex(0);
        clicks = 0;
        MoveTo(120);
        Press(120);
        EXPECT_EQ(header->ItemIndex(), 1);
        EXPECT_EQ(clicks, c.clicksAfterPress);
        EXPECT_EQ(header->PressedSection(), c.pressedWhileDown);
        Release(120);
        EXPECT_EQ(clicks, c.clicksAfterRelease);
        EXPECT_EQ(header->PressedSection(), -1);

        // Released below the header.
        header->SetItemIndex(0);
        clicks = 0;
        Press(120);
        Release(120, 40);
        EXPECT_EQ(header->ItemIndex(), 1);
        EXPECT_EQ(clicks, c.clicksAfterReleaseOutside);
        EXPECT_EQ(header->PressedSection(), -1);
    }
    // A radio press on the section already chosen reports nothing.
    header->SetStyle(TZivButtonHeaderStyle::bhsRadio);
    clicks = 0;
    Press(120);
    Release(120);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ZivButtonHeaderTest, APressRightOfTheLastDividerChangesNothing) {
    Add(75);
    Add(75);
    header->SetStyle(TZivButtonHeaderStyle::bhsButton);
    MoveTo(200);
    Press(200);
    Release(200);
    EXPECT_EQ(mouseDowns, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(header->ItemIndex(), 0);
    // Other buttons than the left one are not clicks either.
    QTest::mouseClick(widgetOf(*header), Qt::RightButton, Qt::NoModifier, QPoint(100, mid));
    fw::ProcessMessages();
    EXPECT_EQ(header->ItemIndex(), 0);
    EXPECT_EQ(mouseDowns, 0);
}

TEST_F(ZivButtonHeaderTest, AltWithAnAcceleratorSelectsItsSectionInEveryStyle) {
    Add(75, "&Alpha");
    Add(75, "&Beta");
    Add(75, "&Gamma");
    for (auto style :
         {TZivButtonHeaderStyle::bhsNone, TZivButtonHeaderStyle::bhsRadio, TZivButtonHeaderStyle::bhsButton}) {
        header->SetStyle(style);
        header->SetItemIndex(0);
        clicks = 0;
        QTest::keyClick(widgetOf(*header), Qt::Key_G, Qt::AltModifier);
        fw::ProcessMessages();
        EXPECT_EQ(header->ItemIndex(), 2);
        EXPECT_EQ(clicks, 1);
    }
    // A disabled header leaves its accelerators alone.
    header->SetEnabled(false);
    QTest::keyClick(widgetOf(form), Qt::Key_B, Qt::AltModifier);
    fw::ProcessMessages();
    EXPECT_EQ(header->ItemIndex(), 2);
}

TEST_F(ZivButtonHeaderTest, SectionsArePaintedFromTheLeftAndTheStripIsClosed) {
    auto* first = Add(75);
    auto* second = Add(75);
    // Short of the edge: a filler closes the strip.
    Paint();
    EXPECT_EQ(first->PaintRect(), (Rect{0, 0, 75, 20}));
    EXPECT_EQ(second->PaintRect(), (Rect{75, 0, 150, 20}));
    // Ending 1 pixel short: the section is stretched to the edge.
    second->SetWidth(224);
    Paint();
    EXPECT_EQ(second->PaintRect(), (Rect{75, 0, 300, 20}));
    // Passing the edge: cut there, and the sections after it keep their old rectangles.
    auto* third = Add(50);
    second->SetWidth(100);
    Paint();
    EXPECT_EQ(third->PaintRect(), (Rect{175, 0, 225, 20}));
    second->SetWidth(400);
    Paint();
    EXPECT_EQ(second->PaintRect(), (Rect{75, 0, 300, 20}));
    EXPECT_EQ(third->PaintRect(), (Rect{175, 0, 225, 20}));
    // With a single border the flat styles reach under it.
    header->SetBorderStyle(fw::BorderStyle::bsSingle);
    header->SetDrawingStyle(TZivBHDrawingStyle::bhsEtched);
    fw::ProcessMessages();
    EXPECT_EQ(header->ClientHeight(), 20 - 2 * header->BorderThickness());
    Paint();
    EXPECT_EQ(first->PaintRect(), (Rect{0, -1, 75, header->ClientHeight() + 1}));
}

TEST_F(ZivButtonHeaderTest, EachDrawingStyleDrawsItsFaces) {
    Add(75);
    Add(75);
    Add(75);
    Add(40);
    const fw::Color face = rgbOf(fw::clBtnFace);
    const fw::Color shadow = rgbOf(fw::clBtnShadow);
    const fw::Color highlight = rgbOf(fw::clBtnHighlight);

    // Default: the chosen section is pushed, the others raised; without a visual state all are pushed.
    header->SetItemIndex(1);
    auto picture = Grab();
    const fw::Color pushedLeft = picture->Pixel(75, mid);
    const fw::Color raisedLeft = picture->Pixel(0, mid);
    EXPECT_NE(pushedLeft, raisedLeft);
    EXPECT_EQ(picture->Pixel(150, mid), raisedLeft);
    header->SetStyle(TZivButtonHeaderStyle::bhsNone);
    picture = Grab();
    for (int left : {0, 75, 150, 225}) {
        EXPECT_EQ(picture->Pixel(left, mid), pushedLeft) << left;
    }

    // Thin: etched edges all round (light inner ring), sunken when chosen.
    header->SetStyle(TZivButtonHeaderStyle::bhsRadio);
    header->SetDrawingStyle(TZivBHDrawingStyle::bhsThin);
    picture = Grab();
    EXPECT_EQ(picture->Pixel(0, mid), shadow);
    EXPECT_EQ(picture->Pixel(1, mid), highlight);
    EXPECT_NE(picture->Pixel(76, mid), highlight);
    EXPECT_NE(picture->Pixel(73, mid), face);

    // Flat: the same edges, widened by 2 so the next section covers the right side.
    header->SetDrawingStyle(TZivBHDrawingStyle::bhsFlat);
    picture = Grab();
    EXPECT_EQ(picture->Pixel(1, mid), highlight);
    EXPECT_EQ(picture->Pixel(73, mid), face);
    EXPECT_EQ(picture->Pixel(74, mid), face);

    // Etched, section 2 chosen: no divider right of section 1, section 2 sunken, the others open at the
    // sides with a divider line inside their right edge.
    header->SetDrawingStyle(TZivBHDrawingStyle::bhsEtched);
    header->SetItemIndex(2);
    picture = Grab();
    EXPECT_EQ(picture->Pixel(73, mid), shadow);
    EXPECT_EQ(picture->Pixel(74, mid), highlight);
    EXPECT_EQ(picture->Pixel(148, mid), face);
    EXPECT_EQ(picture->Pixel(149, mid), face);
    EXPECT_EQ(picture->Pixel(150, mid), shadow);
    EXPECT_EQ(picture->Pixel(225, mid), face);
    EXPECT_EQ(picture->Pixel(0, mid), shadow);
    EXPECT_EQ(picture->Pixel(1, mid), highlight);
    // The divider lines stop 3 pixels short of the top and bottom; the filler closes with a shadow line.
    EXPECT_EQ(picture->Pixel(73, 2), face);
    EXPECT_EQ(picture->Pixel(299, mid), shadow);
}

TEST_F(ZivButtonHeaderTest, ImagesSitInsideTheRightEdgeAndCaptionsRaiseTheTextEvent) {
    fw::Bitmap red(8, 8);
    red.GetCanvas().GetBrush().SetColor(fw::clRed);
    red.GetCanvas().FillRect({0, 0, 8, 8});
    auto* images = fw::Create<fw::ImageList>(&form, 8, 8);
    images->Add(red, nullptr);
    header->SetImages(images);
    Add(75, "Name")->SetImageIndex(0);
    Add(75)->SetImageIndex(0);
    Add(75, "Value");
    std::vector<int> textEvents;
    header->OnChangeTextAttr = [&](fw::Object*, fw::Canvas& canvas, int32_t index) {
        textEvents.push_back(index);
        canvas.GetFont().SetColor(fw::clBlue);
    };
    auto picture = Grab();
    // Text rectangle 2..71 high 2..19: the image's right side lies 4 pixels inside the section, centred.
    const fw::Color red8 = rgbOf(fw::clRed);
    EXPECT_EQ(picture->Pixel(70, 6), red8);
    EXPECT_EQ(picture->Pixel(63, 13), red8);
    EXPECT_NE(picture->Pixel(71, mid), red8);
    EXPECT_NE(picture->Pixel(62, mid), red8);
    EXPECT_EQ(picture->Pixel(145, mid), red8);
    EXPECT_EQ(textEvents, (std::vector<int>{0, 2}));
    // The colour the event chose is the one the caption is drawn in.
    bool blue = false;
    for (int x = 152; x < 220 && !blue; ++x) {
        for (int y = 2; y < 18 && !blue; ++y) {
            blue = picture->Pixel(x, y) == rgbOf(fw::clBlue);
        }
    }
    EXPECT_TRUE(blue);
    // A change of the list repaints; a list that is dropped draws nothing more.
    header->SetImages(nullptr);
    EXPECT_EQ(images->ListenerCount(), 0);
    picture = Grab();
    EXPECT_NE(picture->Pixel(70, 6), red8);
}

TEST_F(ZivButtonHeaderTest, ACaptionStaysInsideItsTextRectangle) {
    auto* section = Add(60, "Temperature readings");
    Add(75, "");
    std::vector<int> textEvents;
    // The caption is drawn in blue, which no face colour is, so its ink can be told apart.
    header->OnChangeTextAttr = [&](fw::Object*, fw::Canvas& canvas, int32_t index) {
        textEvents.push_back(index);
        canvas.GetFont().SetColor(fw::clBlue);
    };
    auto inkRightOf = [&](const fw::Bitmap& picture, int from, int to) {
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < 20; ++y) {
                if (picture.Pixel(x, y) == rgbOf(fw::clBlue)) {
                    return true;
                }
            }
        }
        return false;
    };
    // Cut: nothing is drawn beyond the text rectangle's right edge (x 56).
    auto picture = Grab();
    EXPECT_TRUE(inkRightOf(*picture, 2, 20));
    EXPECT_FALSE(inkRightOf(*picture, 57, 60));
    EXPECT_EQ(textEvents, (std::vector<int>{0}));
    // A margin narrows the text on both sides.
    header->SetTextMargin(10);
    picture = Grab();
    EXPECT_FALSE(inkRightOf(*picture, 2, 12));
    EXPECT_TRUE(inkRightOf(*picture, 12, 30));
    EXPECT_EQ(section->PaintRect(), (Rect{0, 0, 60, 20}));
}

TEST_F(ZivButtonHeaderTest, ACutCaptionEndsInAnEllipsisAndAWrappedOneIsNotCut) {
    header->SetBounds(10, 10, 60, 40);
    auto* section = Add(60, "Temperature readings");
    fw::ProcessMessages();
    auto cut = Grab();
    // The cut caption looks exactly like some leading part of it followed by "...".
    const std::string caption = section->Caption();
    auto samePicture = [&](const fw::Bitmap& a, const fw::Bitmap& b) {
        for (int x = 0; x < 60; ++x) {
            for (int y = 0; y < 40; ++y) {
                if (a.Pixel(x, y) != b.Pixel(x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    int kept = 0;
    for (int length = 1; length < static_cast<int>(caption.size()) && kept == 0; ++length) {
        section->SetCaption(caption.substr(0, length) + "...");
        if (samePicture(*cut, *Grab())) {
            kept = length;
        }
    }
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, static_cast<int>(caption.size()) - 3);

    // Even a section too narrow for one letter keeps the first one.
    section->SetCaption(caption);
    section->SetWidth(8);
    auto narrow = Grab();
    section->SetCaption("T...");
    EXPECT_TRUE(samePicture(*narrow, *Grab()));

    // Wrapped, the words go on the next line instead of being cut.
    section->SetWidth(60);
    section->SetCaption(caption);
    header->SetWordWrap(true);
    auto wrapped = Grab();
    EXPECT_FALSE(samePicture(*cut, *wrapped));
    section->SetCaption(caption.substr(0, kept) + "...");
    EXPECT_FALSE(samePicture(*wrapped, *Grab()));
}

TEST_F(ZivButtonHeaderTest, InTheDesignerEveryDividerCanBeDraggedAndPressesAreNoClicks) {
    Add(75);
    Add(75)->SetAllowResize(false);
    header->SetDesigning(true);
    EXPECT_EQ(MoveTo(150), fw::crSizeWE);
    EXPECT_EQ(header->GetResizeSection(), 1);
    EXPECT_EQ(header->Perform(fw::CM_DESIGNHITTEST, 0, fw::MakeLParam(150, mid)), 1);
    EXPECT_NE(MoveTo(40), fw::crSizeWE);
    EXPECT_EQ(header->Perform(fw::CM_DESIGNHITTEST, 0, fw::MakeLParam(40, mid)), 0);
    Press(100);
    Release(100);
    EXPECT_EQ(header->ItemIndex(), 0);
    EXPECT_EQ(mouseDowns, 0);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ZivButtonHeaderTest, AFormWithAHeaderIsWrittenAsAPicture) {
    form.SetCaption("Readings");
    header->SetBounds(10, 10, 360, 22);
    header->SetDrawingStyle(TZivBHDrawingStyle::bhsEtched);
    Add(90, "&Date");
    Add(80, "&Time")->SetAlignment(TZivSectionAlignment::taCenter);
    Add(90, "&Reading")->SetAlignment(TZivSectionAlignment::taRightJustify);
    Add(60, "&Unit");
    auto* thin = fw::Create<TZivButtonHeader>(&form);
    thin->SetParent(&form);
    thin->SetBounds(10, 50, 360, 20);
    thin->SetBorderStyle(fw::BorderStyle::bsSingle);
    thin->SetStyle(TZivButtonHeaderStyle::bhsButton);
    dynamic_cast<TZivButtonHeaderSection*>(thin->Sections().Add())->SetCaption("Pressable");
    form.Repaint();
    fw::ProcessMessages();
    auto picture = fw::GrabWindow(form.Handle());
    ASSERT_TRUE(picture);
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    picture->SaveToFile((folder / "button-header-form.png").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "button-header-form.png"));
}

} // namespace
} // namespace kx::widgets
