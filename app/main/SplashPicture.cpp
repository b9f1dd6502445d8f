/*
 * Draws the splash picture and the program icon in code, so no image file is loaded.
 * LoadProgramBitmap picks the maker by number, and each call builds a new bitmap that the caller
 * owns. The makers paint from back to front: background first, then the thermometer, then any
 * text. Pen, brush and font settings stay on the canvas between calls, so each drawing step relies
 * on the colours set before it.
 */
#include "app/main/SplashPicture.h"

#include "framework/Canvas.h"
#include "framework/Font.h"

#include <cmath>
#include <vector>

#ifndef KX_PROGRAM_VERSION_TEXT
// Used only when the build defines no version text; the splash picture then reads "Version 0.0.0".
#define KX_PROGRAM_VERSION_TEXT "0.0.0"
#endif

namespace kx::app {

namespace {

constexpr fw::Color kBackground = fw::RGB(0xF4, 0xF1, 0xE8);
constexpr fw::Color kBand = fw::RGB(0x1F, 0x3A, 0x5F);
constexpr fw::Color kGlass = fw::RGB(0xFF, 0xFF, 0xFF);
constexpr fw::Color kOutline = fw::RGB(0x40, 0x40, 0x40);
constexpr fw::Color kMercury = fw::RGB(0xC8, 0x20, 0x20);

// A filled circle as a polygon of many sides (the canvas draws no ellipses).
void Disc(fw::Canvas& canvas, int centreX, int centreY, int radius) {
    std::vector<fw::Point> points;
    constexpr int kSides = 48;
    for (int i = 0; i < kSides; ++i) {
        const double angle = 2.0 * M_PI * i / kSides;
        // Rounding keeps the outline even: at radius 16 and 30 degrees the offset 13.86 becomes
        // 14, where plain truncation would pull it in to 13.
        points.push_back({centreX + static_cast<int>(std::lround(radius * std::cos(angle))),
                          centreY + static_cast<int>(std::lround(radius * std::sin(angle)))});
    }
    // Outline and fill come from the canvas's current pen and brush, so callers set both first.
    canvas.Polygon(points);
}

void Thermometer(fw::Canvas& canvas, int left, int top, int height) {
    const int bulbRadius = 16;
    const int tubeWidth = 14;
    const int centreX = left + bulbRadius;
    const int bulbY = top + height - bulbRadius;
    canvas.GetPen().SetColor(kOutline);
    canvas.GetPen().SetWidth(2);
    // The glass: tube and bulb.
    canvas.GetBrush().SetColor(kGlass);
    canvas.Rectangle(centreX - tubeWidth / 2, top, centreX + tubeWidth / 2 + 1, bulbY);
    // Drawn after the tube, whose lower end lies at the bulb's centre, so the bulb covers that
    // end.
    Disc(canvas, centreX, bulbY, bulbRadius);
    // The mercury, two thirds up, and the scale marks beside the tube.
    canvas.GetPen().SetColor(kMercury);
    canvas.GetBrush().SetColor(kMercury);
    Disc(canvas, centreX, bulbY, bulbRadius - 5);
    const int columnTop = top + height / 3;
    canvas.Rectangle(centreX - 3, columnTop, centreX + 4, bulbY);
    canvas.GetPen().SetColor(kOutline);
    canvas.GetPen().SetWidth(1);
    // Marks stand 10 pixels apart, alternately 10 and 5 long, and stop above the bulb. On the
    // splash picture (top 28, height 170) bulbY is 182, so y runs from 36 to 156.
    for (int y = top + 8, i = 0; y < bulbY - bulbRadius - 4; y += 10, ++i) {
        canvas.MoveTo(centreX + tubeWidth / 2 + 4, y);
        canvas.LineTo(centreX + tubeWidth / 2 + (i % 2 == 0 ? 14 : 9), y);
    }
}

std::unique_ptr<fw::Bitmap> MakeSplashPicture() {
    auto bitmap = std::make_unique<fw::Bitmap>(kSplashPictureWidth, kSplashPictureHeight);
    fw::Canvas& canvas = bitmap->GetCanvas();
    canvas.GetBrush().SetColor(kBackground);
    canvas.FillRect({0, 0, kSplashPictureWidth, kSplashPictureHeight});
    canvas.GetBrush().SetColor(kBand);
    // The band takes the bottom 36 rows, from 212; the thermometer ends at 198, clear of it.
    canvas.FillRect({0, kSplashPictureHeight - 36, kSplashPictureWidth, kSplashPictureHeight});

    Thermometer(canvas, 40, 28, 170);

    // A clear brush lets the background and the band show between the letters; the solid style is
    // put back before the bitmap is returned.
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsClear);
    fw::Font& font = canvas.GetFont();
    font.SetName("Sans Serif");
    font.SetColor(kBand);
    font.SetSize(14);
    font.SetStyle(0);
    canvas.TextOut(110, 52, "Morvil");
    font.SetSize(26);
    font.SetStyle(fw::fsBold);
    canvas.TextOut(110, 76, "Kestralogix");
    font.SetSize(10);
    font.SetStyle(0);
    font.SetColor(kOutline);
    canvas.TextOut(112, 128, "Food-safety temperature records");
    font.SetColor(fw::clWhite);
    canvas.TextOut(16, kSplashPictureHeight - 27, ProgramVersionText());
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    return bitmap;
}

// A thermometer on the splash picture's band colour, small enough for a caption.
std::unique_ptr<fw::Bitmap> MakeProgramIcon() {
    auto bitmap = std::make_unique<fw::Bitmap>(kProgramIconSize, kProgramIconSize);
    fw::Canvas& canvas = bitmap->GetCanvas();
    canvas.GetBrush().SetColor(kBand);
    canvas.FillRect({0, 0, kProgramIconSize, kProgramIconSize});
    canvas.GetPen().SetColor(kGlass);
    canvas.GetPen().SetWidth(1);
    canvas.GetBrush().SetColor(kGlass);
    canvas.Rectangle(13, 3, 20, 23);
    Disc(canvas, 16, 24, 6);
    canvas.GetPen().SetColor(kMercury);
    canvas.GetBrush().SetColor(kMercury);
    canvas.Rectangle(15, 10, 18, 24);
    // Radius 4 inside the glass disc of 6 leaves a white rim about the mercury.
    Disc(canvas, 16, 24, 4);
    return bitmap;
}

} // namespace

std::string ProgramVersionText() {
    return std::string("Version ") + KX_PROGRAM_VERSION_TEXT;
}

std::unique_ptr<fw::Bitmap> LoadProgramBitmap(uint32_t id) {
    if (id == kSplashBitmapId) {
        return MakeSplashPicture();
    }
    if (id == kProgramIconId) {
        return MakeProgramIcon();
    }
    return nullptr;
}

} // namespace kx::app
