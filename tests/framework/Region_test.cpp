// Regions made from rectangles and polygons: which points they hold, their bounding boxes, and a window
// repainting the part of its client that a region marks.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Region.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

struct PointCase {
    std::string name;
    Point point;
    bool inside;
};

void ExpectPoints(const Region& region, const std::vector<PointCase>& cases) {
    for (const PointCase& c : cases) {
        EXPECT_EQ(region.Contains(c.point), c.inside) << c.name << " (" << c.point.X << ", " << c.point.Y << ")";
    }
}

TEST(RegionTest, ARectangleHoldsItsLeftAndTopEdgesButNotItsRightAndBottom) {
    const Region region(Rect{10, 20, 30, 50});
    ExpectPoints(region, {
                             {"top-left corner", {10, 20}, true},
                             {"last pixel inside", {29, 49}, true},
                             {"right edge", {30, 30}, false},
                             {"bottom edge", {15, 50}, false},
                             {"left of the left edge", {9, 30}, false},
                             {"above the top edge", {15, 19}, false},
                             {"bottom-right corner", {30, 50}, false},
                         });
    EXPECT_FALSE(region.IsEmpty());
    EXPECT_EQ(region.BoundingBox(), (Rect{10, 20, 30, 50}));
}

TEST(RegionTest, EmptyShapesMakeEmptyRegions) {
    const std::vector<Region> empties{Region(), Region(Rect{5, 5, 5, 20}), Region(Rect{10, 10, 0, 0}),
                                      Region(std::vector<Point>{{0, 0}, {10, 10}})};
    for (const Region& region : empties) {
        EXPECT_TRUE(region.IsEmpty());
        EXPECT_EQ(region.BoundingBox(), Rect{});
        EXPECT_FALSE(region.Contains({5, 5}));
    }
}

TEST(RegionTest, ATriangleHoldsItsInsideOnly) {
    const Region region(std::vector<Point>{{0, 0}, {100, 0}, {0, 100}});
    ExpectPoints(region, {
                             {"near the right angle", {10, 10}, true},
                             {"middle of the area", {30, 30}, true},
                             {"beyond the slanted edge", {70, 70}, false},
                             {"far corner of the box", {95, 95}, false},
                             {"outside the box", {-5, 10}, false},
                         });
    const Rect box = region.BoundingBox();
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Top, 0);
    // The slanted edge's last pixels may or may not be in; the box ends at the outline.
    EXPECT_NEAR(box.Right, 100, 1);
    EXPECT_NEAR(box.Bottom, 100, 1);
}

TEST(RegionTest, ASelfCrossingStarLeavesItsMiddleOutByTheAlternateRule) {
    // A five-point star drawn in one stroke, each point joined to the second next: its middle pentagon is
    // circled twice and so lies outside, its five tips once and so inside.
    const std::vector<Point> star{{100, 0}, {159, 181}, {5, 69}, {195, 69}, {41, 181}};
    const Region region(star);
    ExpectPoints(region, {
                             {"middle", {100, 100}, false},
                             {"top tip", {100, 30}, true},
                             {"left tip", {30, 75}, true},
                             {"right tip", {170, 75}, true},
                             {"lower left tip", {55, 165}, true},
                             {"lower right tip", {145, 165}, true},
                             {"between the lower tips", {100, 175}, false},
                             {"above the left tip", {30, 30}, false},
                         });
    const Rect box = region.BoundingBox();
    EXPECT_NEAR(box.Left, 5, 1);
    EXPECT_NEAR(box.Top, 0, 1);
    EXPECT_NEAR(box.Right, 195, 1);
    EXPECT_NEAR(box.Bottom, 181, 1);
}

// A control that fills its client with the colour it is told, counting its paints.
class Swatch : public CustomControl {
public:
    using CustomControl::CustomControl;
    Color color = clRed;
    int paints = 0;

protected:
    void Paint() override {
        ++paints;
        GetCanvas().GetBrush().SetColor(color);
        GetCanvas().FillRect(ClientRect());
    }
};

class RegionRepaintTest : public ::testing::Test {
protected:
    RegionRepaintTest() {
        form.SetBounds(0, 0, 240, 200);
        swatch = Create<Swatch>(&form);
        swatch->SetParent(&form);
        swatch->SetBounds(0, 0, 200, 160);
        form.Show();
        ProcessMessages();
    }

    Form form{nullptr};
    Swatch* swatch;
};

TEST_F(RegionRepaintTest, AnInvalidatedRegionRepaintsThatPartOfTheClient) {
    ASSERT_EQ(GrabWindow(swatch->Handle())->Pixel(150, 120), clRed);
    const int before = swatch->paints;
    swatch->color = clBlue;
    ASSERT_TRUE(InvalidateRgn(swatch->Handle(), Region(std::vector<Point>{{10, 10}, {60, 10}, {10, 60}})));
    ProcessMessages();
    EXPECT_GT(swatch->paints, before);
    const auto picture = GrabWindow(swatch->Handle());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Pixel(20, 20), clBlue);
    // Far from the region the old colour stays: only the marked part was painted again.
    EXPECT_EQ(picture->Pixel(150, 120), clRed);
}

TEST_F(RegionRepaintTest, NothingIsRepaintedForAnEmptyRegionOrAWindowWithNothingToPaint) {
    const int before = swatch->paints;
    swatch->color = clBlue;
    EXPECT_TRUE(InvalidateRgn(swatch->Handle(), Region()));
    ProcessMessages();
    EXPECT_EQ(swatch->paints, before);
    EXPECT_EQ(GrabWindow(swatch->Handle())->Pixel(20, 20), clRed);

    const WindowHandle hidden = AllocateHWnd([](Message&) {});
    EXPECT_FALSE(InvalidateRgn(hidden, Region(Rect{0, 0, 10, 10})));
    DeallocateHWnd(hidden);
    EXPECT_FALSE(InvalidateRgn(hidden, Region(Rect{0, 0, 10, 10})));
}

} // namespace
} // namespace kx::fw
