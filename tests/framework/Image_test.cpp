// Pictures and the image control on a real form offscreen: a picture keeps its own copy of a bitmap, reads
// picture files and refuses others by name; the control draws its picture in the top-left corner, centred
// or stretched (read back from the window's pixels), takes the picture's size with AutoSize, and a real
// click over it reaches OnClick.
#include "framework/Application.h"
#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Image.h"
#include "framework/Panel.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TempDir.h"

#include <QtTest/QTest>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

constexpr Color kRed = RGB(0xFF, 0, 0);
constexpr Color kGreen = RGB(0, 0xFF, 0);
constexpr Color kBlue = RGB(0, 0, 0xFF);
constexpr Color kYellow = RGB(0xFF, 0xFF, 0);
constexpr Color kWhite = RGB(0xFF, 0xFF, 0xFF);

void Fill(Bitmap& bitmap, const Rect& r, Color color) {
    Canvas& canvas = bitmap.GetCanvas();
    canvas.GetBrush().SetColor(color);
    canvas.FillRect(r);
}

// A picture of Width x Height in four coloured quarters: red, green above; blue, yellow below.
std::unique_ptr<Bitmap> Quarters(int width, int height) {
    auto bitmap = std::make_unique<Bitmap>(width, height);
    Fill(*bitmap, {0, 0, width / 2, height / 2}, kRed);
    Fill(*bitmap, {width / 2, 0, width, height / 2}, kGreen);
    Fill(*bitmap, {0, height / 2, width / 2, height}, kBlue);
    Fill(*bitmap, {width / 2, height / 2, width, height}, kYellow);
    return bitmap;
}

// The colour of Quarters(width, height) at (x, y).
Color QuarterAt(int x, int y, int width, int height) {
    const bool right = x >= width / 2;
    const bool below = y >= height / 2;
    return below ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
}

TEST(PictureTest, HoldsItsOwnCopyAndReportsChanges) {
    Picture picture;
    int changes = 0;
    picture.OnChange = [&](Object*) { ++changes; };
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);

    auto source = Quarters(8, 6);
    picture.SetGraphic(source.get());
    EXPECT_EQ(changes, 1);
    ASSERT_FALSE(picture.Empty());
    EXPECT_EQ(picture.Width(), 8);
    EXPECT_EQ(picture.Height(), 6);
    EXPECT_NE(picture.Graphic(), source.get());

    // The source changed or freed later leaves the picture as it was.
    Fill(*source, {0, 0, 8, 6}, kWhite);
    source.reset();
    EXPECT_EQ(picture.Graphic()->Pixel(0, 0), kRed);

    // A copy made by Assign is independent of the picture it came from.
    Picture copy;
    copy.Assign(picture);
    EXPECT_EQ(copy.Width(), 8);
    picture.SetGraphic(nullptr);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(picture.Empty());
    ASSERT_FALSE(copy.Empty());
    EXPECT_EQ(copy.Graphic()->Pixel(7, 5), kYellow);

    // A bitmap may be assigned directly; other classes are refused.
    Bitmap plain(3, 2);
    picture.Assign(plain);
    EXPECT_EQ(picture.Width(), 3);
    Font font;
    EXPECT_THROW(picture.Assign(font), EConvertError);
}

TEST(PictureTest, LoadsPictureFilesAndNamesTheOnesItCannot) {
    test::TempDir dir("picture");
    const std::string png = dir.File("quarters.png");
    Quarters(10, 4)->SaveToFile(png);
    const std::string notPicture = dir.File("notes.png");
    std::ofstream(notPicture) << "no picture here";

    Picture picture;
    picture.LoadFromFile(png);
    EXPECT_EQ(picture.Width(), 10);
    EXPECT_EQ(picture.Height(), 4);
    EXPECT_EQ(picture.Graphic()->Pixel(9, 3), kYellow);

    struct Case {
        std::string name;
        std::string path;
        int code;
    };
    const std::vector<Case> cases = {
        {"missing file", dir.File("missing.png"), IoFileNotFound},
        {"file that is no picture", notPicture, IoReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            picture.LoadFromFile(c.path);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        // A failed load leaves the picture as it was.
        EXPECT_EQ(picture.Width(), 10);
    }
}

class ImageTest : public ::testing::Test {
protected:
    ImageTest() {
        form.SetBounds(0, 0, 300, 200);
        sheet = Create<Panel>(&form);
        sheet->SetParent(&form);
        sheet->SetBounds(0, 0, 200, 150);
        sheet->SetColor(kWhite);
        image = Create<Image>(&form);
        image->SetParent(sheet);
        image->SetBounds(20, 30, 40, 40);
        form.Show();
        ProcessMessages();
    }

    // Grabs the sheet and counts the pixels of the image's area (and a 5-pixel white margin around it) that
    // differ from Expected (in the image's coordinates).
    int Mismatches(const std::function<Color(int x, int y)>& expected, std::string& first) {
        ProcessMessages();
        const auto picture = GrabWindow(sheet->Handle());
        const int margin = 5;
        return test::CountMismatches(
            *picture, image->Left() - margin, image->Top() - margin, image->Width() + 2 * margin,
            image->Height() + 2 * margin,
            [&](int x, int y) {
                const int ix = x - margin;
                const int iy = y - margin;
                if (ix < 0 || iy < 0 || ix >= image->Width() || iy >= image->Height()) {
                    return kWhite;
                }
                return expected(ix, iy);
            },
            first);
    }

    Form form{nullptr};
    Panel* sheet;
    Image* image;
};

TEST_F(ImageTest, DrawsThePicturePlainCentredOrStretched) {
    auto quarters = Quarters(10, 8);
    image->GetPicture().SetGraphic(quarters.get());
    // Inside the picture's area the picture; outside it the image is clear, showing its parent.
    auto placed = [](int left, int top) {
        return [left, top](int x, int y) {
            const int px = x - left;
            const int py = y - top;
            return px >= 0 && py >= 0 && px < 10 && py < 8 ? QuarterAt(px, py, 10, 8) : kWhite;
        };
    };
    std::string first;
    EXPECT_EQ(Mismatches(placed(0, 0), first), 0) << "top-left: " << first;

    image->SetCenter(true);
    EXPECT_EQ(Mismatches(placed(15, 16), first), 0) << "centred: " << first;

    // Stretched, the quarters fill the image: compare away from the lines where they meet, where scaling
    // may blend.
    image->SetStretch(true);
    ProcessMessages();
    const auto picture = GrabWindow(sheet->Handle());
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {18, 18}, {22, 0}, {39, 18}, {0, 22}, {18, 39}, {22, 22}, {39, 39}}) {
        SCOPED_TRACE("stretched at " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(picture->Pixel(image->Left() + x, image->Top() + y), QuarterAt(x, y, 40, 40));
    }
    EXPECT_EQ(picture->Pixel(image->Left() + 40, image->Top() + 20), kWhite);
}

TEST_F(ImageTest, AutoSizeTakesThePicturesSize) {
    auto quarters = Quarters(12, 6);
    image->SetAutoSize(true);
    image->GetPicture().SetGraphic(quarters.get());
    EXPECT_EQ(image->BoundsRect(), Bounds(20, 30, 12, 6));
    std::string first;
    EXPECT_EQ(Mismatches([](int x, int y) { return QuarterAt(x, y, 12, 6); }, first), 0) << first;

    // An emptied picture leaves the size as it is.
    image->GetPicture().SetGraphic(nullptr);
    EXPECT_EQ(image->BoundsRect(), Bounds(20, 30, 12, 6));
}

TEST_F(ImageTest, ARealClickOverTheImageReachesOnClick) {
    auto quarters = Quarters(10, 10);
    image->GetPicture().SetGraphic(quarters.get());
    int clicks = 0;
    int doubleClicks = 0;
    image->OnClick = [&](Object* sender) {
        EXPECT_EQ(sender, image);
        ++clicks;
    };
    image->OnDblClick = [&](Object*) { ++doubleClicks; };
    QWidget* peer = qt::PeerOf(sheet->Handle());
    ASSERT_NE(peer, nullptr);

    QTest::mouseClick(peer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    ProcessMessages();
    EXPECT_EQ(clicks, 0) << "a click beside the image is not its";

    QTest::mouseClick(peer, Qt::LeftButton, Qt::NoModifier, QPoint(image->Left() + 5, image->Top() + 5));
    ProcessMessages();
    EXPECT_EQ(clicks, 1);

    QTest::mouseDClick(peer, Qt::LeftButton, Qt::NoModifier, QPoint(image->Left() + 5, image->Top() + 5));
    ProcessMessages();
    EXPECT_EQ(doubleClicks, 1);
}

} // namespace
} // namespace kx::fw
