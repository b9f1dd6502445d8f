// The bar chart on a form: stacked counts or percentages, series hidden and shown again in their place and
// colours, the legend in reverse, titles and fonts through the font substitution, category labels through
// the label handler; drawn on a recording canvas, copied to the clipboard as an image, and printed on the
// program's PDF printer, read back by poppler (texts, and hatched bars that differ from solid ones).
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Chart.h"
#include "framework/Clipboard.h"
#include "framework/Form.h"
#include "framework/Printer.h"
#include "framework/RecordingCanvas.h"
#include "framework/Windows.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

namespace fs = std::filesystem;

constexpr int kUnder = 0;
constexpr int kOk = 1;
constexpr int kOver = 2;

// Three series over three categories, the way the graph window fills its chart.
void FillChart(Chart& chart) {
    chart.ClearTitle();
    chart.AddTitleLine("Readings S/N 12345; Walk-in cooler");
    chart.TitleFont().SetName("Arial");
    chart.TitleFont().SetSize(19);
    chart.TitleFont().SetStyle(fsBold);
    chart.SetAxisTitle(ChartAxisKind::caLeft, "Number of Readings");
    chart.SetAxisTitle(ChartAxisKind::caBottom, "Product");
    for (ChartAxisKind axis : {ChartAxisKind::caLeft, ChartAxisKind::caBottom}) {
        chart.AxisTitleFont(axis).SetName("Arial");
        chart.AxisTitleFont(axis).SetSize(16);
        chart.AxisTitleFont(axis).SetStyle(fsBold);
    }
    chart.LegendFont().SetName("Arial");
    chart.LegendFont().SetSize(13);
    chart.SetLegendReversed(true);
    chart.AddSeries("under", clBlue);
    chart.AddSeries("ok", clGreen);
    chart.AddSeries("over", clRed);
    const std::vector<std::string> labels = {"Chicken", "Fish & Chips", "Soup <hot>"};
    const double values[3][3] = {{1, 0, 2}, {5, 3, 4}, {2, 1, 0}};
    for (int s = 0; s < 3; ++s) {
        for (int c = 0; c < 3; ++c) {
            chart.AddValue(s, values[s][c], labels[static_cast<size_t>(c)]);
        }
    }
}

std::vector<std::string> Titles(const ChartShownState& state) {
    std::vector<std::string> titles;
    for (const ChartShownSeries& s : state.series) {
        titles.push_back(s.title);
    }
    return titles;
}

// Pixels of an exact colour in a bitmap.
int CountColour(const Bitmap& bitmap, Color rgb) {
    int count = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            count += bitmap.Pixel(x, y) == rgb ? 1 : 0;
        }
    }
    return count;
}

// Where a picture for a person to look at goes: <build>/screenshots/<suite>.<test>/<name>.
std::string PicturePath(const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder =
        fs::path(KX_TEST_BINARY_DIR) / "screenshots" / (std::string(test->test_suite_name()) + "." + test->name());
    fs::create_directories(folder);
    return (folder / name).string();
}

// The length of the row of pixels of a colour that ends at the rightmost pixel of that colour.
int RightmostRun(const Bitmap& bitmap, Color rgb) {
    for (int x = bitmap.Width() - 1; x >= 0; --x) {
        for (int y = 0; y < bitmap.Height(); ++y) {
            if (bitmap.Pixel(x, y) == rgb) {
                int length = 0;
                while (x - length >= 0 && bitmap.Pixel(x - length, y) == rgb) {
                    ++length;
                }
                return length;
            }
        }
    }
    return 0;
}

class ChartTest : public ::testing::Test {
protected:
    ChartTest() {
        form.SetBounds(0, 0, 640, 480);
        chart = Create<Chart>(&form);
        chart->SetParent(&form);
        chart->SetAlign(Align::alClient);
        FillChart(*chart);
        form.Show();
        ProcessMessages();
    }

    Form form{nullptr};
    Chart* chart = nullptr;
};

TEST_F(ChartTest, StacksAsCountsOrAsPercentagesWithTheMatchingSeries) {
    ChartShownState state = chart->ShownState();
    EXPECT_FALSE(state.percent);
    EXPECT_EQ(Titles(state), (std::vector<std::string>{"under", "ok", "over"}));
    EXPECT_EQ(state.series[kOk].values, (std::vector<double>{5, 3, 4}));
    // The highest stack is 8 (Chicken); the value axis starts at 0 and reaches it.
    EXPECT_EQ(state.valueMin, 0);
    EXPECT_GE(state.valueMax, 8);
    EXPECT_LE(state.valueMax, 10);

    chart->SetStacking(ChartStacking::csPercent);
    state = chart->ShownState();
    EXPECT_TRUE(state.percent);
    EXPECT_EQ(Titles(state), (std::vector<std::string>{"under", "ok", "over"}));
    EXPECT_EQ(state.series[kUnder].values, (std::vector<double>{1, 0, 2}));
    EXPECT_EQ(state.valueMax, 100);

    chart->SetStacking(ChartStacking::csCounts);
    state = chart->ShownState();
    EXPECT_FALSE(state.percent);
    EXPECT_EQ(state.series.size(), 3u);
}

TEST_F(ChartTest, AHiddenSeriesLeavesBarsAndLegendAndComesBackInItsPlace) {
    const ChartShownState before = chart->ShownState();
    EXPECT_EQ(before.legend, (std::vector<std::string>{"over", "ok", "under"})) << "legend in reverse";

    chart->SetSeriesVisible(kOk, false);
    ChartShownState state = chart->ShownState();
    EXPECT_EQ(Titles(state), (std::vector<std::string>{"under", "over"}));
    EXPECT_EQ(state.legend, (std::vector<std::string>{"over", "under"}));
    EXPECT_EQ(state.series[1].rgb, static_cast<uint32_t>(clRed));
    EXPECT_LE(state.valueMax, 5) << "the scale follows the shown stacks (highest 4)";

    chart->SetSeriesVisible(kUnder, false);
    chart->SetSeriesVisible(kOk, true);
    chart->SetSeriesVisible(kUnder, true);
    state = chart->ShownState();
    ASSERT_EQ(state.series.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state.series[i].title, before.series[i].title);
        EXPECT_EQ(state.series[i].rgb, before.series[i].rgb);
        EXPECT_EQ(state.series[i].values, before.series[i].values);
    }
    EXPECT_EQ(state.legend, before.legend);
    EXPECT_TRUE(chart->SeriesVisible(kOk));
}

TEST_F(ChartTest, TitlesFontsAndLabelsAsTheDisplayShowsThem) {
    int asked = 0;
    chart->OnGetAxisLabel = [&](Object* sender, ChartAxisKind axis, int index, std::string& label) {
        EXPECT_EQ(sender, chart);
        EXPECT_EQ(axis, ChartAxisKind::caBottom);
        EXPECT_GE(index, 0);
        ++asked;
        label += "  ";
    };
    chart->AddTitleLine("Second line");
    const ChartShownState state = chart->ShownState();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(state.categories, (std::vector<std::string>{"Chicken  ", "Fish & Chips  ", "Soup <hot>  "}));
    EXPECT_EQ(state.titleLines, (std::vector<std::string>{"Readings S/N 12345; Walk-in cooler", "Second line"}));
    EXPECT_EQ(state.leftTitle, "Number of Readings");
    EXPECT_EQ(state.bottomTitle, "Product");
    // Points at 96 pixels per inch, the face substituted as for every control.
    EXPECT_EQ(state.titleFont.face, SubstituteFontFace("Arial"));
    EXPECT_EQ(state.titleFont.pixelSize, 25);
    EXPECT_TRUE(state.titleFont.bold);
    EXPECT_EQ(state.leftTitleFont.pixelSize, 21);
    EXPECT_TRUE(state.bottomTitleFont.bold);
    EXPECT_EQ(state.legendFont.pixelSize, 17);
    EXPECT_FALSE(state.legendFont.bold);

    // Two categories of the same label stay two categories.
    chart->ClearSeries(kUnder);
    chart->AddValue(kUnder, 1, "Same");
    chart->AddValue(kUnder, 2, "Same");
    EXPECT_EQ(chart->ShownState().categories, (std::vector<std::string>{"Same  ", "Same  ", "Soup <hot>  "}));
}

// Eight products under their bars: too narrow a chart cuts the longer labels short ("Crème brûlée" among them),
// a wide enough one draws each whole; asking leaves the chart at its own size.
TEST_F(ChartTest, CategoryLabelsAreWholeOnlyWithRoomForThem) {
    for (int series : {kUnder, kOk, kOver}) {
        chart->ClearSeries(series);
    }
    for (const char* label : {"Cr\xE8me br\xFB"
                              "l\xE9"
                              "e",
                              "Chicken", "Lasagne", "Milk", "Rice", "Soup", "Shepherd's pie", "Fish & Chips"}) {
        for (int series : {kUnder, kOk, kOver}) {
            chart->AddValue(series, 1, label);
        }
    }
    const int width = chart->Width();
    const int height = chart->Height();
    EXPECT_FALSE(chart->CategoryLabelsWhole(400, 420));
    EXPECT_TRUE(chart->CategoryLabelsWhole(1400, 420));
    EXPECT_EQ(chart->Width(), width);
    EXPECT_EQ(chart->Height(), height);
    EXPECT_EQ(chart->ShownState().categories.size(), 8u);
}

// The view in the chart's window, and what it shows now.
QGraphicsView* ShownView() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* view = dynamic_cast<QGraphicsView*>(widget); view && view->isVisible()) {
            return view;
        }
    }
    return nullptr;
}

int CountColour(const QImage& image, Color rgb) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            count += pixels.pixel(x, y) == wanted ? 1 : 0;
        }
    }
    return count;
}

TEST_F(ChartTest, TheWindowShowsTheChartAtItsSizeOnceChangesAreHandled) {
    QGraphicsView* view = ShownView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(chart->ClientWidth(), chart->ClientHeight()));
    QImage shown = view->grab().toImage();
    EXPECT_GT(CountColour(shown, clRed), 100);
    EXPECT_GT(CountColour(shown, clBlue), 100);
    shown.save(QString::fromStdString(PicturePath("shown.png")));
    // A picture of the form (as screenshots take) holds the chart too.
    const std::unique_ptr<Bitmap> formPicture = GrabWindow(form.Handle());
    ASSERT_NE(formPicture, nullptr);
    EXPECT_GT(CountColour(*formPicture, clRed), 100);

    chart->SetSeriesVisible(kOver, false);
    form.SetBounds(0, 0, 500, 400);
    ProcessMessages();
    EXPECT_EQ(view->size(), QSize(chart->ClientWidth(), chart->ClientHeight()));
    shown = view->grab().toImage();
    EXPECT_EQ(CountColour(shown, clRed), 0);
    EXPECT_GT(CountColour(shown, clBlue), 100);
}

TEST_F(ChartTest, DrawsOnARecordingCanvasAndCopiesAnImageOfItsSize) {
    RecordingCanvas canvas({800, 600});
    chart->DrawTo(canvas, {10, 20, 410, 320});
    const std::vector<RecordedOp> bitmaps = canvas.OpsOf(RecordedOp::Kind::DrawBitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].Area, (Rect{10, 20, 410, 320}));
    // On a device of a printer's resolution the picture is stretched over the place all the same.
    RecordingCanvas page({5000, 7000});
    page.SetFontPixelsPerInch(600);
    chart->DrawTo(page, {100, 100, 4600, 3100});
    ASSERT_EQ(page.OpsOf(RecordedOp::Kind::DrawBitmap).size(), 1u);
    EXPECT_EQ(page.OpsOf(RecordedOp::Kind::DrawBitmap)[0].Area, (Rect{100, 100, 4600, 3100}));

    chart->CopyToClipboard();
    ASSERT_TRUE(ClipboardHasImage());
    Bitmap copied;
    ASSERT_TRUE(GetClipboardBitmap(copied));
    EXPECT_EQ(copied.Width(), chart->Width());
    EXPECT_EQ(copied.Height(), chart->Height());
    EXPECT_GT(CountColour(copied, clBlue), 100);
    EXPECT_GT(CountColour(copied, clGreen), 100);
    EXPECT_GT(CountColour(copied, clRed), 100);
    copied.SaveToFile(PicturePath("copied.png"));

    // The legend stands right of the bars: its colour boxes are the rightmost patches of their colour.
    EXPECT_LE(RightmostRun(copied, clRed), 20);
    chart->SetLegendColorWidth(50);
    EXPECT_EQ(chart->ShownState().legendBoxWidth, 50);
    chart->CopyToClipboard();
    ASSERT_TRUE(GetClipboardBitmap(copied));
    EXPECT_GE(RightmostRun(copied, clRed), 46) << "a box 50 pixels wide inside its outline";
    EXPECT_LE(RightmostRun(copied, clRed), 50);
    copied.SaveToFile(PicturePath("wide-legend-boxes.png"));

    chart->SetSeriesVisible(kOver, false);
    chart->CopyToClipboard();
    ASSERT_TRUE(GetClipboardBitmap(copied));
    EXPECT_EQ(CountColour(copied, clRed), 0) << "a hidden series is neither in the bars nor in the legend";
    EXPECT_GT(CountColour(copied, clGreen), 100);
}

// Charts without bars to speak of draw and copy without fault: no series, zero totals stacked as
// percentages, every series hidden, and an empty place to draw in.
TEST(ChartEdges, DrawAndCopyWithoutBars) {
    struct Case {
        const char* name;
        std::function<void(Chart&)> fill;
    };
    const std::vector<Case> cases = {
        {"no series", [](Chart&) {}},
        {"zero totals in percent",
         [](Chart& c) {
             FillChart(c);
             for (int s = 0; s < 3; ++s) {
                 c.ClearSeries(s);
                 c.AddValue(s, 0, "Empty");
             }
             c.SetStacking(ChartStacking::csPercent);
         }},
        {"all hidden",
         [](Chart& c) {
             FillChart(c);
             for (int s = 0; s < 3; ++s) {
                 c.SetSeriesVisible(s, false);
             }
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Chart chart(nullptr);
        test.fill(chart);
        RecordingCanvas canvas({400, 300});
        chart.DrawTo(canvas, {0, 0, 400, 300});
        chart.DrawTo(canvas, {50, 50, 50, 80});
        EXPECT_EQ(canvas.OpsOf(RecordedOp::Kind::DrawBitmap).size(), 1u) << "an empty place draws nothing";
        chart.CopyToClipboard();
        Bitmap copied;
        ASSERT_TRUE(GetClipboardBitmap(copied));
        EXPECT_FALSE(copied.Empty());
        EXPECT_TRUE(chart.ShownState().legend.empty() || std::string(test.name) == "zero totals in percent");
    }
}

// A grey picture as pdftoppm -gray writes it (binary PGM, 8 bits): the sum of its darkness.
long long Darkness(const std::string& pgmPath) {
    std::ifstream in(pgmPath, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    EXPECT_EQ(magic, "P5");
    long long dark = 0;
    for (const char c : pixels) {
        dark += 255 - static_cast<unsigned char>(c);
    }
    return dark;
}

class ChartPrintTest : public ChartTest {
protected:
    void SetUp() override {
        former_ = SetPrinter(nullptr);
        GetPrinter().SetOutputPath(dir_.File("chart.pdf"));
    }
    void TearDown() override { SetPrinter(std::move(former_)); }

    // Prints a hidden copy of the chart (as the graph window does for paper) and answers the page's darkness.
    long long PrintCopy(const std::string& name, bool hatched, std::string* text) {
        Chart copy(nullptr);
        copy.AssignChart(*chart);
        copy.OnGetAxisLabel = chart->OnGetAxisLabel;
        if (hatched) {
            copy.SetSeriesPattern(kOk, ChartFillPattern::cfDiagonalCross);
            copy.SetSeriesPattern(kOver, ChartFillPattern::cfHorizontal);
            copy.SetSeriesPattern(kUnder, ChartFillPattern::cfVertical);
            copy.SetLegendColorWidth(50);
        }
        const std::string pdf = dir_.File(name + ".pdf");
        GetPrinter().SetOutputPath(pdf);
        copy.Print(GetPrinter());
        EXPECT_TRUE(fs::exists(pdf));
        if (text) {
            *text = test::CommandOutput("pdftotext -layout '" + pdf + "' -");
        }
        EXPECT_EQ(test::CommandOutput("pdfinfo '" + pdf + "' | grep '^Pages:' | tr -s ' '"), "Pages: 1\n");
        const std::string prefix = dir_.File(name);
        test::CommandOutput("pdftoppm -gray -r 40 -singlefile '" + pdf + "' '" + prefix + "'");
        test::CommandOutput("pdftoppm -png -r 60 -singlefile '" + pdf + "' '" + PicturePath(name) + "'");
        fs::copy_file(pdf, PicturePath(name + ".pdf"), fs::copy_options::overwrite_existing);
        return Darkness(prefix + ".pgm");
    }

    test::TempDir dir_{"chart-print"};

private:
    std::unique_ptr<Printer> former_;
};

TEST_F(ChartPrintTest, PrintsOnOnePageAsTextAndBarsThatPopplerReadsBack) {
    chart->OnGetAxisLabel = [](Object*, ChartAxisKind, int, std::string& label) { label = "[" + label + "]"; };
    // A second title line in the program's 8-bit code page (a degree sign).
    chart->AddTitleLine("Limits 0 to 5 \xB0"
                        "C");
    std::string text;
    const long long solid = PrintCopy("solid", false, &text);
    // pdftotext may break a word where the glyphs are spaced apart: spaces are left out of the comparison.
    const auto squeeze = [](std::string s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                s.end());
        return s;
    };
    const std::string squeezed = squeeze(text);
    for (const char* expected : {"Readings S/N 12345; Walk-in cooler", "Number of Readings", "Product", "[Chicken]",
                                 "[Fish & Chips]", "[Soup <hot>]", "under", "ok", "over", "Limits 0 to 5 \u00B0C"}) {
        EXPECT_NE(squeezed.find(squeeze(expected)), std::string::npos) << expected << " in\n" << text;
    }
    EXPECT_GT(solid, 0) << "the page is not blank";
    const long long hatched = PrintCopy("hatched", true, nullptr);
    EXPECT_GT(hatched, 0);
    // Hatching leaves most of each bar white.
    EXPECT_LT(hatched * 10, solid * 9) << "solid " << solid << ", hatched " << hatched;
}

} // namespace
} // namespace kx::fw
