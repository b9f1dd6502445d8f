// Drawing helpers: rotated fonts, text margins, button frames, shortened texts and paths, and the bitmap
// operations (transparent copies, disabled images, parent backgrounds).
#include "app/widgets/base/ZivDrawing.h"
#include "framework/Form.h"
#include "framework/RecordingCanvas.h"
#include "framework/SystemMetrics.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Resolves system colours such as clBtnFace to the plain values that Bitmap::Pixel returns;
// without this the comparisons would set a symbolic colour against a real one.
fw::Color rgb(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

TEST(ZivDrawingTest, RotatedFontsDescribeTheFontTurned) {
    fw::Font font;
    font.SetName("Arial");
    font.SetSize(10);
    font.SetStyle(fw::fsBold | fw::fsUnderline);
    font.SetPitch(fw::FontPitch::fpVariable);
    const fw::LogFont d = CreateRotatedFont(font, 90);
    // Ten points at 96 dots per inch are 10 * 96 / 72 = 13.3 pixels. The minus sign follows the
    // Windows convention for character height without internal leading.
    EXPECT_EQ(d.Height, -13);
    EXPECT_EQ(d.Width, 0);
    // The angle is passed in degrees and stored in tenths, so 90 becomes 900.
    EXPECT_EQ(d.Escapement, 900);
    EXPECT_EQ(d.Orientation, 0);
    EXPECT_EQ(d.Weight, 700);
    EXPECT_FALSE(d.Italic);
    EXPECT_TRUE(d.Underline);
    EXPECT_EQ(d.CharSet, 1);
    // In the Windows font description 2 means variable pitch and 1 fixed pitch, as the second font
    // below shows.
    EXPECT_EQ(d.PitchAndFamily, 2);
    EXPECT_EQ(d.FaceName, "Arial");
    font.SetStyle(0);
    font.SetPitch(fw::FontPitch::fpFixed);
    EXPECT_EQ(CreateRotatedFont(font, 0).Weight, 400);
    EXPECT_EQ(CreateRotatedFont(font, 0).PitchAndFamily, 1);

    // The font made from the description draws turned.
    fw::Font turned;
    turned.SetHandle(d);
    // The description's Orientation is 0, so the font must take its turn from Escapement.
    EXPECT_EQ(turned.Orientation(), 900);
    EXPECT_EQ(turned.Name(), "Arial");
    EXPECT_EQ(turned.Style(), fw::fsBold | fw::fsUnderline);
}

TEST(ZivDrawingTest, TopTextMarginCentresOneLine) {
    // On the recording canvas the default font is 13 pixels high and the system font 16.
    struct Case {
        fw::BorderStyle border;
        bool ctl3D;
        int fontHeight;
        int height;
        int margin;
    };
    // With the 13-pixel font, the unbordered rows fit (height - 16) / 2 cut toward zero and held
    // to at most 0: 14 gives -1, 15 gives 0, 10 gives -3. The bordered rows fit (height - 18) / 2
    // held to at most 1, with or without the 3D look: 20 gives 1, 17 gives 0, 12 gives -3. The two
    // rows with the -30 font show that a tall font counts no higher than the system font, since
    // the margin at height 17 is still only -1.
    const std::vector<Case> cases = {
        {fw::BorderStyle::bsNone, false, -11, 20, 0},    {fw::BorderStyle::bsNone, false, -11, 14, -1},
        {fw::BorderStyle::bsNone, false, -11, 15, 0},    {fw::BorderStyle::bsNone, false, -11, 10, -3},
        {fw::BorderStyle::bsSingle, true, -11, 20, 1},   {fw::BorderStyle::bsSingle, true, -11, 16, -1},
        {fw::BorderStyle::bsSingle, true, -11, 12, -3},  {fw::BorderStyle::bsSingle, false, -11, 20, 1},
        {fw::BorderStyle::bsSingle, false, -11, 16, -1}, {fw::BorderStyle::bsSingle, false, -11, 17, 0},
        {fw::BorderStyle::bsNone, false, -30, 17, -1},   {fw::BorderStyle::bsNone, false, -30, 19, 0},
    };
    for (const Case& c : cases) {
        fw::RecordingCanvas measure;
        fw::Font font;
        font.SetHeight(c.fontHeight);
        EXPECT_EQ(GetTopTextMargin(font, c.border, c.height, c.ctl3D, &measure), c.margin)
            << "height " << c.height << ", font " << c.fontHeight;
    }
    // Measured on the screen by default.
    fw::Font font;
    // A height of 100 leaves ample room, yet the margin stays at 1: spare height does not push the
    // text further down.
    EXPECT_EQ(GetTopTextMargin(font, fw::BorderStyle::bsSingle, 100, true), 1);
}

// The expected colours are sampled at opposite corners of the outermost ring of pixels and of the
// ring just inside it; inside is the rectangle that the draw call returns for the content.
struct FrameCase {
    const char* name;
    bool down;
    bool flat;
    TButtonStyle style;
    fw::Color outerTopLeft;
    fw::Color outerBottomRight;
    fw::Color innerTopLeft;
    fw::Color innerBottomRight;
    fw::Rect inside;
};

TEST(ZivDrawingTest, ButtonFramesByStateFlatnessAndStyle) {
    const fw::Color untouched = fw::clLime;
    // On the 10 by 8 button this is an inset of 3 on each side, two rings and one pixel of space.
    // The other rectangle is an inset of 2, one ring and one pixel.
    const fw::Rect twoFrames{3, 3, 7, 5};
    const fw::Rect oneFrame{2, 2, 8, 6};
    // The raised automatic style expects the same result as bsNew. The pressed old style draws an
    // inner shadow but still returns the larger rectangle, so the content area does not simply
    // follow from the number of rings drawn.
    const std::vector<FrameCase> cases = {
        {"down new", true, false, TButtonStyle::bsNew, fw::clWindowFrame, fw::clBtnHighlight, fw::clBtnShadow,
         fw::clBtnFace, twoFrames},
        {"down new flat", true, true, TButtonStyle::bsNew, fw::clWindowFrame, fw::clBtnHighlight, untouched, untouched,
         oneFrame},
        {"down old flat", true, true, TButtonStyle::bsWin31, fw::clWindowFrame, fw::clBtnHighlight, untouched,
         untouched, oneFrame},
        {"down old", true, false, TButtonStyle::bsWin31, fw::clWindowFrame, fw::clWindowFrame, fw::clBtnShadow,
         untouched, oneFrame},
        {"up new flat", false, true, TButtonStyle::bsNew, fw::clBtnHighlight, fw::clBtnShadow, untouched, untouched,
         oneFrame},
        {"up new", false, false, TButtonStyle::bsNew, fw::clBtnHighlight, fw::clWindowFrame, fw::clBtnFace,
         fw::clBtnShadow, twoFrames},
        {"up automatic", false, false, TButtonStyle::bsAutoDetect, fw::clBtnHighlight, fw::clWindowFrame, fw::clBtnFace,
         fw::clBtnShadow, twoFrames},
        {"up old flat", false, true, TButtonStyle::bsWin31, fw::clBtnHighlight, fw::clWindowFrame, untouched, untouched,
         oneFrame},
        {"up old", false, false, TButtonStyle::bsWin31, fw::clWindowFrame, fw::clWindowFrame, fw::clBtnHighlight,
         fw::clBtnShadow, twoFrames},
    };
    for (const FrameCase& c : cases) {
        fw::Bitmap bitmap(10, 8);
        fw::Canvas& canvas = bitmap.GetCanvas();
        // Lime occurs in none of the frame colours, so a pixel that is still lime was not drawn
        // on.
        canvas.GetBrush().SetColor(untouched);
        canvas.FillRect({0, 0, 10, 8});
        EXPECT_EQ(DrawButtonFrame(canvas, {0, 0, 10, 8}, c.down, c.flat, c.style), c.inside) << c.name;
        EXPECT_EQ(bitmap.Pixel(0, 0), rgb(c.outerTopLeft)) << c.name;
        EXPECT_EQ(bitmap.Pixel(9, 7), rgb(c.outerBottomRight)) << c.name;
        EXPECT_EQ(bitmap.Pixel(1, 1), rgb(c.innerTopLeft)) << c.name;
        EXPECT_EQ(bitmap.Pixel(8, 6), rgb(c.innerBottomRight)) << c.name;
        EXPECT_EQ(bitmap.Pixel(4, 4), untouched) << c.name;
    }
    // The old look pressed: the shadow runs down the left edge and along the top edge only.
    fw::Bitmap bitmap(10, 8);
    DrawButtonFrame(bitmap.GetCanvas(), {0, 0, 10, 8}, true, false, TButtonStyle::bsWin31);
    EXPECT_EQ(bitmap.Pixel(1, 6), rgb(fw::clBtnShadow));
    EXPECT_EQ(bitmap.Pixel(8, 1), rgb(fw::clBtnShadow));
    // Just below the top shadow line on the inner right edge. It keeps the white of a new bitmap,
    // so the shadow does not turn the corner.
    EXPECT_EQ(bitmap.Pixel(8, 2), fw::clWhite);
}

TEST(ZivDrawingTest, DisplayStringsAreCutWithAnEllipsis) {
    // Seven pixels a character on the recording canvas; "..." is 21.
    struct Case {
        const char* text;
        // Takes precedence over maxWidth: at least this many characters of a longer text are kept,
        // even if the result is too wide.
        int minChars;
        int maxWidth;
        const char* shown;
    };
    // At width 50, four characters and the dots take 49 and fit; at 48 one more character has to
    // go. With a minimum of 8 there is no room for dots, so eight bare characters come back, 56
    // wide. At width 10 even the dots do not fit: they shrink to one dot if no character is
    // required, or give way to the single required character.
    const std::vector<Case> cases = {
        {"abc", 0, 21, "abc"},
        {"abcdefghij", 1, 70, "abcdefghij"},
        {"abcdefghij", 1, 50, "abcd..."},
        {"abcdefghij", 1, 49, "abcd..."},
        {"abcdefghij", 1, 48, "abc..."},
        {"abcdefghij", 10, 50, "abcdefghij"},
        {"abcdefghij", 8, 50, "abcdefgh"},
        {"abcdefghij", 0, 10, "."},
        {"abcdefghij", 1, 10, "a"},
        {"", 1, 0, ""},
    };
    for (const Case& c : cases) {
        fw::RecordingCanvas canvas;
        EXPECT_EQ(GetDisplayString(canvas, c.text, c.minChars, c.maxWidth), c.shown)
            << c.text << " " << c.minChars << " " << c.maxWidth;
    }
}

TEST(ZivDrawingTest, PathsLoseTrailingFoldersBeforeTheyAreCut) {
    struct Case {
        const char* path;
        int maxWidth;
        const char* shown;
    };
    // A width of 0 means no limit. Folders are dropped from the end, next to the file name: at 240
    // the first folder survives because 33 characters take 231, while at 200 only the drive is
    // left. The slash path at 190 just fits with 27 characters, 189 wide. Only when no folder is
    // left to drop is the file name itself cut, as in the two rows limited to 100, where 14
    // characters take 98.
    const std::vector<Case> cases = {
        {"C:\\Program Files\\Kestralogix\\Data\\readings.kxd", 0, "C:\\Program Files\\Kestralogix\\Data\\readings.kxd"},
        {"C:\\Data\\a.kxd", 200, "C:\\Data\\a.kxd"},
        {"C:\\Program Files\\Kestralogix\\Data\\readings.kxd", 240, "C:\\Program Files\\...\\readings.kxd"},
        {"C:\\Program Files\\Kestralogix\\Data\\readings.kxd", 200, "C:\\...\\readings.kxd"},
        {"/home/anna/records/2024/readings.kxd", 190, "/home/anna/.../readings.kxd"},
        {"/home/anna/records/2024/readings.kxd", 150, "/.../readings.kxd"},
        {"C:\\a\\averyveryverylongfilename.txt", 100, "C:\\...\\aver..."},
        {"averyveryverylongfilename.txt", 100, "averyveryve..."},
    };
    for (const Case& c : cases) {
        fw::RecordingCanvas canvas;
        EXPECT_EQ(PathEllipsis(c.path, c.maxWidth, &canvas), c.shown) << c.path << " in " << c.maxWidth;
    }
}

TEST(ZivDrawingTest, TransparentStretchedCopiesLeaveOutTheMaskedPixels) {
    fw::Bitmap source(2, 2);
    source.GetCanvas().SetPixel(0, 0, fw::clRed);
    source.GetCanvas().SetPixel(1, 0, fw::clLime);
    source.GetCanvas().SetPixel(0, 1, fw::clBlue);
    source.GetCanvas().SetPixel(1, 1, fw::clYellow);
    fw::Bitmap mask(2, 2);
    // Black mask pixels let the source through and white ones hold it back. A new bitmap is white,
    // so only the two blackened corners, red and yellow, will be copied.
    mask.GetCanvas().SetPixel(0, 0, fw::clBlack);
    mask.GetCanvas().SetPixel(1, 1, fw::clBlack);
    mask.SetMonochrome(true);

    fw::Bitmap dest(4, 4);
    dest.GetCanvas().GetBrush().SetColor(fw::clGray);
    dest.GetCanvas().FillRect({0, 0, 4, 4});
    // Set to a colour found nowhere else in the test, so that a text colour changed during the
    // copy and not put back would show at the end.
    dest.GetCanvas().SetTextColor(fw::clPurple);
    // Doubling the size turns each source pixel into a 2 by 2 block. Destination (2, 0) comes from
    // source (1, 0) and (1, 3) from (0, 1), both masked, so they stay grey; (3, 3) comes from (1,
    // 1) and turns yellow.
    TransStretchBlt(dest.GetCanvas(), 0, 0, 4, 4, source.GetCanvas(), 0, 0, 2, 2, mask.GetCanvas(), 0, 0);
    EXPECT_EQ(dest.Pixel(0, 0), fw::clRed);
    EXPECT_EQ(dest.Pixel(1, 1), fw::clRed);
    EXPECT_EQ(dest.Pixel(2, 0), fw::clGray);
    EXPECT_EQ(dest.Pixel(1, 3), fw::clGray);
    EXPECT_EQ(dest.Pixel(3, 3), fw::clYellow);
    // The destination's colours are restored.
    EXPECT_EQ(dest.GetCanvas().TextColor(), fw::clPurple);
}

TEST(ZivDrawingTest, DisabledImagesAreEmbossedInHighlightAndShadow) {
    // The same picture goes through as colour and as monochrome, and both must end in identical
    // pixels.
    for (bool monochrome : {false, true}) {
        fw::Bitmap original(4, 3);
        fw::Canvas& canvas = original.GetCanvas();
        canvas.GetBrush().SetColor(monochrome ? fw::clWhite : fw::clLime);
        canvas.FillRect({0, 0, 4, 3});
        canvas.SetPixel(1, 1, fw::clBlack);
        canvas.SetPixel(2, 1, fw::clNavy);
        if (monochrome) {
            canvas.GetBrush().SetColor(fw::clWhite);
            original.SetMonochrome(true);
        }
        // The second argument is the colour that counts as background; black and navy both differ
        // from it and are embossed alike.
        const auto disabled = CreateDisabledBitmap(original, monochrome ? fw::clWhite : fw::clLime);
        ASSERT_EQ(disabled->Width(), 4);
        ASSERT_EQ(disabled->Height(), 3);
        const fw::Color face = rgb(fw::clBtnFace);
        const fw::Color highlight = rgb(fw::clBtnHighlight);
        const fw::Color shadow = rgb(fw::clBtnShadow);
        // Indexed by row, then column. The drawn pixels (1, 1) and (2, 1) turn to shadow in place,
        // and a highlight copy lies one pixel right and down, at (2, 2) and (3, 2). The rest is
        // button face.
        const std::vector<std::vector<fw::Color>> expected = {
            {face, face, face, face},
            {face, shadow, shadow, face},
            {face, face, highlight, highlight},
        };
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(disabled->Pixel(x, y), expected[static_cast<size_t>(y)][static_cast<size_t>(x)])
                    << (monochrome ? "monochrome " : "colour ") << x << "," << y;
            }
        }
    }
}

TEST(ZivDrawingTest, TransparentBitmapsSkipTheirColourOrDrawAPart) {
    fw::Bitmap picture(3, 2);
    fw::Canvas& canvas = picture.GetCanvas();
    // This pixel is the bottom-left corner, whose colour clDefault picks as the transparent one.
    canvas.SetPixel(0, 1, fw::clRed);
    canvas.SetPixel(1, 0, fw::clBlue);

    fw::Bitmap target(6, 4);
    // Zero width and height keep the picture's own size, and the empty rectangle takes all of it.
    // With the offset of (1, 1), red would land on (1, 2) and blue lands on (2, 1).
    DrawTransparentBitmap(target.GetCanvas(), 1, 1, 0, 0, {}, picture, fw::clDefault);
    EXPECT_EQ(target.Pixel(1, 2), fw::clWhite); // red, the bottom-left colour, left out
    EXPECT_EQ(target.Pixel(2, 1), fw::clBlue);

    fw::Bitmap partial(6, 4);
    partial.GetCanvas().GetBrush().SetColor(fw::clGray);
    partial.GetCanvas().FillRect({0, 0, 6, 4});
    // The part is two pixels wide and one high, blue then white, stretched to 4 by 2. Blue fills
    // columns 0 and 1, and white fills 2 and 3. With clNone nothing is transparent, so the white
    // really covers the grey; column 4 lies outside and stays grey.
    DrawTransparentBitmap(partial.GetCanvas(), 0, 0, 4, 2, {1, 0, 3, 1}, picture, fw::clNone);
    EXPECT_EQ(partial.Pixel(0, 0), fw::clBlue);
    EXPECT_EQ(partial.Pixel(1, 1), fw::clBlue);
    EXPECT_EQ(partial.Pixel(2, 0), fw::clWhite);
    EXPECT_EQ(partial.Pixel(4, 0), fw::clGray);

    fw::Bitmap whole(6, 4);
    DrawTransparentBitmap(whole.GetCanvas(), 2, 1, 0, 0, {}, picture, fw::clNone);
    // The same red corner that clDefault left out is drawn when no colour is transparent.
    EXPECT_EQ(whole.Pixel(2, 2), fw::clRed);
}

// A panel that paints its client blue with a red square at (30, 20)-(40, 30).
class Panel : public fw::CustomControl {
public:
    using fw::CustomControl::CustomControl;

protected:
    void Paint() override {
        GetCanvas().GetBrush().SetColor(fw::clBlue);
        GetCanvas().FillRect(ClientRect());
        GetCanvas().GetBrush().SetColor(fw::clRed);
        GetCanvas().FillRect({30, 20, 40, 30});
    }
};

// Paints its whole area in one colour, so a sampled pixel tells which control produced it.
class Square : public fw::GraphicControl {
public:
    Square(fw::Component* owner, fw::Color color) : fw::GraphicControl(owner), color_(color) {}

protected:
    void Paint() override {
        GetCanvas()->GetBrush().SetColor(color_);
        GetCanvas()->FillRect(ClientRect());
    }

private:
    fw::Color color_;
};

TEST(ZivDrawingTest, ParentImagesShowTheParentAndTheGraphicSiblingsBelow) {
    fw::Form form(nullptr);
    auto* panel = fw::Create<Panel>(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 100, 60);
    auto* below = fw::Create<Square>(&form, fw::clGreen);
    below->SetParent(panel);
    below->SetBounds(10, 10, 15, 15);
    // Creation order sets the stacking: this control overlaps the green sibling made before it and
    // is overlapped by the yellow one made after it.
    auto* control = fw::Create<Square>(&form, fw::clBlack);
    control->SetParent(panel);
    control->SetBounds(20, 15, 30, 30);
    auto* above = fw::Create<Square>(&form, fw::clYellow);
    above->SetParent(panel);
    above->SetBounds(45, 40, 10, 10);

    fw::Bitmap image(30, 30);
    // Image pixel (x, y) shows panel point (x + 20, y + 15), the control's own position being the
    // offset. The control's black must not appear, since the result serves as the background
    // behind it.
    CopyParentImage(*control, image.GetCanvas());
    EXPECT_EQ(image.Pixel(0, 0), fw::clGreen);  // (20, 15) on the panel: the sibling below
    EXPECT_EQ(image.Pixel(4, 9), fw::clGreen);  // (24, 24)
    EXPECT_EQ(image.Pixel(5, 0), fw::clBlue);   // (25, 15)
    EXPECT_EQ(image.Pixel(10, 5), fw::clRed);   // (30, 20)
    EXPECT_EQ(image.Pixel(19, 14), fw::clRed);  // (39, 29)
    EXPECT_EQ(image.Pixel(20, 15), fw::clBlue); // (40, 30)
    EXPECT_EQ(image.Pixel(27, 27), fw::clBlue); // (47, 42): the sibling above is not copied
    // The canvas is left as it was.
    EXPECT_EQ(image.GetCanvas().WindowOrg(), (fw::Point{0, 0}));
    EXPECT_EQ(image.GetCanvas().ClipRect(), (fw::Rect{0, 0, 30, 30}));

    fw::Bitmap untouched(5, 5);
    // Without a parent there is nothing to copy; the call returns normally and the bitmap keeps
    // its initial white.
    Square orphan(nullptr, fw::clBlack);
    CopyParentImage(orphan, untouched.GetCanvas());
    EXPECT_EQ(untouched.Pixel(2, 2), fw::clWhite);
}

} // namespace
} // namespace kx::widgets
