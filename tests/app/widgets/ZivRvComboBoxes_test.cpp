// The view combo box bound to the readings window's report view, and the printer combo box over a recording
// printer: real controls on real forms offscreen, chosen by keys and by clicks in the dropped list.
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "app/widgets/reportview/ZivRvPrinterBitmaps.h"

#include "app/widgets/base/ZivHelpers.h"
#include "framework/Bitmap.h"
#include "framework/Printer.h"
#include "framework/RecordingPrinter.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"
#include "tests/support/PixelCompare.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using readings::ReadingsReportForm;
using readings::ViewNames;
using readings::ViewTitles;

std::vector<std::string> ItemsOf(const fw::CustomComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.Items().Count(); ++i) {
        items.push_back(combo.Items().Strings(i));
    }
    return items;
}

std::vector<std::string> AllTitles() {
    return {ViewTitles.begin(), ViewTitles.end()};
}

QWidget* WidgetOf(fw::WindowHandle handle) {
    return fw::qt::PeerOf(handle);
}

// The vertical middle of item Index in the dropped list (items stacked from the list's top).
int ItemMiddle(const fw::CustomComboBox& combo, int index) {
    int top = 0;
    for (int i = 0; i < index; ++i) {
        top += combo.ItemHeightOf(i);
    }
    return top + combo.ItemHeightOf(index) / 2;
}

// Drops the list down and clicks item Index in it, as a user chooses an item.
void ClickItem(fw::CustomComboBox& combo, int index) {
    combo.SetDroppedDown(true);
    fw::ProcessMessages();
    ASSERT_TRUE(combo.DroppedDown());
    QWidget* list = WidgetOf(combo.ListHandle());
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(10, ItemMiddle(combo, index)));
    fw::ProcessMessages();
}

void PressKey(fw::WinControl& control, Qt::Key key) {
    QTest::keyClick(WidgetOf(control.Handle()), key);
    fw::ProcessMessages();
}

// ---------------------------------------------------------------------------------------------------------
// The view combo box

class ViewComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        combo = fw::Create<TZivViewComboBox>(&f.form);
        combo->SetName("cboViews");
        combo->SetParent(&f.form);
        combo->SetAlign(fw::Align::alTop);
        combo->SetReportView(f.report);
        f.Show(readings::rvwDefault);
    }

    // A new view of the report view with that name and title.
    TZivRVView* AddView(const std::string& name, const std::string& title) {
        TZivRVView* view = f.report->Views().Add();
        view->SetName(name);
        view->SetTitle(title);
        return view;
    }

    ReadingsReportForm f;
    TZivViewComboBox* combo = nullptr;
};

TEST_F(ViewComboTest, ListsTheTitlesInViewOrderAndSelectsTheActiveOne) {
    EXPECT_EQ(combo->Style(), TZivComboStyle::ocsDropDownList);
    EXPECT_EQ(combo->ReportView(), f.report);
    EXPECT_EQ(ItemsOf(*combo), AllTitles());
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), ViewTitles[readings::rvwDefault]);
}

TEST_F(ViewComboTest, AViewWithoutATitleIsNeverListed) {
    // A new view is listed under the name it takes as its title until the title is emptied.
    TZivRVView* view = AddView("rvwUntitled", "");
    EXPECT_EQ(view->Title(), "");
    EXPECT_EQ(ItemsOf(*combo), AllTitles());

    // Loading the list afresh leaves it out as well.
    combo->SetReportView(nullptr);
    EXPECT_TRUE(ItemsOf(*combo).empty());
    combo->SetReportView(f.report);
    EXPECT_EQ(ItemsOf(*combo), AllTitles());
}

TEST_F(ViewComboTest, ANewViewWithAListedTitleAddsNoSecondItem) {
    AddView("rvwProductAgain", ViewTitles[readings::rvwProduct]);
    EXPECT_EQ(ItemsOf(*combo), AllTitles());

    AddView("rvwSite", "Group by Site");
    std::vector<std::string> expected = AllTitles();
    expected.push_back("Group by Site");
    EXPECT_EQ(ItemsOf(*combo), expected);
}

TEST_F(ViewComboTest, DestroyingAViewRemovesExactlyTheTitlesNoViewBearsAnyMore) {
    AddView("rvwProductAgain", ViewTitles[readings::rvwProduct]);

    // The product title still names the second view.
    delete f.report->FindView(ViewNames[readings::rvwProduct]);
    EXPECT_EQ(ItemsOf(*combo), AllTitles());

    delete f.report->FindView(ViewNames[readings::rvwUser]);
    EXPECT_EQ(ItemsOf(*combo), (std::vector<std::string>{ViewTitles[0], ViewTitles[1], ViewTitles[2], ViewTitles[4]}));

    // A renamed title: the old one goes, the new one comes last.
    static_cast<TZivRVView*>(f.report->FindView(ViewNames[readings::rvwLocation]))->SetTitle("Group by Site");
    EXPECT_EQ(ItemsOf(*combo),
              (std::vector<std::string>{ViewTitles[0], ViewTitles[1], ViewTitles[4], "Group by Site"}));
}

TEST_F(ViewComboTest, DestroyingAChosenViewRemovesItsRecentCopyAsWell) {
    combo->SetMRUListCount(3);
    combo->SetFocus();
    fw::ProcessMessages();
    ClickItem(*combo, readings::rvwUser);
    ASSERT_EQ(f.report->ActiveView(), ViewNames[readings::rvwUser]);
    ASSERT_EQ(combo->MRUCount(), 1);
    ASSERT_EQ(combo->Items().Strings(0), ViewTitles[readings::rvwUser]);
    // The choice stays on the regular item, as the box keeps it, not on its recent copy: the arrow keys go on
    // from there to the item below it.
    EXPECT_EQ(combo->ItemIndex(), 1 + readings::rvwUser);

    delete f.report->FindView(ViewNames[readings::rvwProduct]);
    EXPECT_EQ(ItemsOf(*combo),
              (std::vector<std::string>{ViewTitles[3], ViewTitles[0], ViewTitles[2], ViewTitles[3], ViewTitles[4]}));
    EXPECT_EQ(combo->MRUCount(), 1);

    delete f.report->FindView(ViewNames[readings::rvwUser]);
    EXPECT_EQ(ItemsOf(*combo), (std::vector<std::string>{ViewTitles[0], ViewTitles[2], ViewTitles[4]}));
    EXPECT_EQ(combo->MRUCount(), 0);
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ViewComboTest, SelectingAViewInTheReportViewSelectsItsTitle) {
    f.report->SetActiveView(ViewNames[readings::rvwLocation]);
    EXPECT_EQ(combo->ItemIndex(), readings::rvwLocation);
    EXPECT_EQ(combo->Text(), ViewTitles[readings::rvwLocation]);

    f.report->SetActiveView("");
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ViewComboTest, ChoosingATitleByKeyActivatesItsViewAndFocusesTheReportView) {
    combo->SetFocus();
    fw::ProcessMessages();
    ASSERT_TRUE(combo->Focused());

    // The arrow moves the choice in the closed box; Return takes it.
    PressKey(*combo, Qt::Key_Down);
    EXPECT_EQ(f.report->ActiveView(), ViewNames[readings::rvwDefault]);
    PressKey(*combo, Qt::Key_Return);
    EXPECT_EQ(combo->Text(), ViewTitles[readings::rvwProduct]);
    EXPECT_EQ(f.report->ActiveView(), ViewNames[readings::rvwProduct]);
    EXPECT_TRUE(f.report->Focused());
    EXPECT_FALSE(combo->Focused());
}

TEST_F(ViewComboTest, ChoosingATitleInTheDroppedListActivatesItsViewAndFocusesTheReportView) {
    combo->SetFocus();
    fw::ProcessMessages();

    ClickItem(*combo, readings::rvwYearMonth);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), ViewTitles[readings::rvwYearMonth]);
    EXPECT_EQ(f.report->ActiveView(), ViewNames[readings::rvwYearMonth]);
    EXPECT_EQ(f.report->ActiveViewTitle(), ViewTitles[readings::rvwYearMonth]);
    EXPECT_TRUE(f.report->Focused());
}

TEST_F(ViewComboTest, UnboundItHearsNothingMoreAndAnotherReportViewTakesOver) {
    ReadingsReportForm other;
    combo->SetReportView(other.report);
    EXPECT_EQ(ItemsOf(*combo), AllTitles());
    EXPECT_EQ(combo->ItemIndex(), -1);

    // Changes to the former report view no longer reach the combo box.
    AddView("rvwExtra", "Extra");
    f.report->SetActiveView(ViewNames[readings::rvwUser]);
    EXPECT_EQ(ItemsOf(*combo), AllTitles());
    EXPECT_EQ(combo->ItemIndex(), -1);

    other.report->SetActiveView(ViewNames[readings::rvwUser]);
    EXPECT_EQ(combo->ItemIndex(), readings::rvwUser);
}

TEST_F(ViewComboTest, AReportViewFreedFirstUnbindsTheComboBox) {
    // The report view's list holds the focus, which passes to the combo box as the report view goes.
    f.List().SetFocus();
    fw::ProcessMessages();
    ASSERT_TRUE(f.List().Focused());
    delete f.report;
    f.report = nullptr;
    fw::ProcessMessages();
    EXPECT_TRUE(combo->Focused());
    EXPECT_EQ(combo->ReportView(), nullptr);
    EXPECT_TRUE(ItemsOf(*combo).empty());
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ViewComboTest, AComboBoxFreedFirstIsNoLongerCalled) {
    delete combo;
    combo = nullptr;
    // Under the address sanitizer a call into the freed combo box would fail here, and when the form frees
    // the report view with its last notice.
    AddView("rvwExtra", "Extra");
    f.report->SetActiveView(ViewNames[readings::rvwProduct]);
    delete f.report->FindView("rvwExtra");
}

TEST(ViewComboLoading, TheListIsLoadedWhenTheFormHasLoaded) {
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    form.BeginLoading();
    fw::Create<TZivController>(&form);
    auto* report = fw::Create<TZivDataReportView>(&form);
    report->SetParent(&form);
    readings::BuildReadingsSchema(*report);
    auto* combo = fw::Create<TZivViewComboBox>(&form);
    combo->SetParent(&form);
    combo->SetReportView(report);
    EXPECT_TRUE(ItemsOf(*combo).empty());
    report->SetActiveView(ViewNames[readings::rvwUser]);
    form.EndLoading();

    EXPECT_EQ(ItemsOf(*combo), AllTitles());
    EXPECT_EQ(combo->Text(), ViewTitles[readings::rvwUser]);

    // The form not shown yet: the choice follows the report view all the same.
    EXPECT_FALSE(combo->HandleAllocated());
    report->SetActiveView(ViewNames[readings::rvwProduct]);
    EXPECT_EQ(combo->Text(), ViewTitles[readings::rvwProduct]);
}

// ---------------------------------------------------------------------------------------------------------
// The printer combo box

// Whether the icon shows with its top-left corner at (x, y) of the picture, its white pixels showing Fill.
bool IconAt(const fw::Bitmap& picture, int x, int y, const fw::Bitmap& icon, uint32_t fill) {
    for (int iy = 0; iy < icon.Height(); ++iy) {
        for (int ix = 0; ix < icon.Width(); ++ix) {
            const uint32_t pixel = fw::ColorToRGB(icon.Pixel(ix, iy));
            const uint32_t want = pixel == 0xFFFFFF ? fill : pixel;
            if (fw::ColorToRGB(picture.Pixel(x + ix, y + iy)) != want) {
                return false;
            }
        }
    }
    return true;
}

class PrinterComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto recording = std::make_unique<fw::RecordingPrinter>();
        printer = recording.get();
        printer->SetPrinterNames({"Office", "\\\\server\\Laser", "Lab\\\\Label", "Lab\\Label", fw::kPdfPrinterName});
        printer->SetPrinterIndex(1);
        former = fw::SetPrinter(std::move(recording));
        form.SetBounds(0, 0, 400, 300);
    }
    void TearDown() override {
        delete combo;
        fw::SetPrinter(std::move(former));
    }

    // A printer combo box made as a form makes it, so that its list is filled when the form has loaded.
    void MakeCombo(const std::function<void(TZivPrinterComboBox&)>& setUp = nullptr) {
        form.BeginLoading();
        if (form.FindComponent("controller") == nullptr) {
            fw::Create<TZivController>(&form)->SetName("controller");
        }
        combo = fw::Create<TZivPrinterComboBox>(&form);
        combo->SetParent(&form);
        combo->SetBounds(10, 10, 250, 24);
        if (setUp) {
            setUp(*combo);
        }
        form.EndLoading();
        form.Show();
        fw::ProcessMessages();
    }

    fw::RecordingPrinter* printer = nullptr;
    std::unique_ptr<fw::Printer> former;
    fw::Form form{nullptr};
    TZivPrinterComboBox* combo = nullptr;
};

TEST_F(PrinterComboTest, ListsThePrintersAndSelectsTheCurrentOne) {
    MakeCombo();
    EXPECT_EQ(ItemsOf(*combo), (std::vector<std::string>{"Office", "\\\\server\\Laser", "Lab\\\\Label", "Lab\\Label",
                                                         fw::kPdfPrinterName}));
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "\\\\server\\Laser");
    EXPECT_TRUE(combo->SelectPrinter());
    ASSERT_TRUE(combo->ShowIcons());
    ASSERT_NE(combo->Icons(), nullptr);
    EXPECT_EQ(combo->Icons()->Count(), 2);
    EXPECT_EQ(combo->ItemHeight(), combo->Icons()->Height() + 4);
}

TEST_F(PrinterComboTest, AnEmptyPrinterListLeavesTheComboEmptyWithNoSelection) {
    printer->SetPrinterNames({});
    MakeCombo();
    EXPECT_EQ(combo->Items().Count(), 0);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");

    // Filled again once there are printers.
    printer->SetPrinterNames({"Office", fw::kPdfPrinterName});
    combo->Populate();
    EXPECT_EQ(ItemsOf(*combo), (std::vector<std::string>{"Office", fw::kPdfPrinterName}));
}

TEST_F(PrinterComboTest, ChoosingAPrinterMakesItCurrentOnlyWithSelectPrinter) {
    struct Case {
        bool selectPrinter;
        int chosen;
        int expectedCurrent;
    };
    for (const Case& c : {Case{false, 3, 1}, Case{true, 3, 3}, Case{true, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "SelectPrinter " << c.selectPrinter << ", item " << c.chosen);
        printer->SetPrinterIndex(1);
        MakeCombo([&](TZivPrinterComboBox& box) { box.SetSelectPrinter(c.selectPrinter); });
        combo->SetFocus();
        ClickItem(*combo, c.chosen);
        EXPECT_EQ(combo->Text(), printer->Printers().Strings(c.chosen));
        EXPECT_EQ(printer->PrinterIndex(), c.expectedCurrent);
        delete combo;
        combo = nullptr;
    }
}

TEST_F(PrinterComboTest, ANameWithTwoBackslashesInARowShowsTheNetworkIcon) {
    MakeCombo();
    const std::unique_ptr<fw::Bitmap> local = LoadBaseBitmap(kZivLocalPrinterBitmapName);
    const std::unique_ptr<fw::Bitmap> network = LoadBaseBitmap(kZivNetworkPrinterBitmapName);
    ASSERT_TRUE(local && network);
    ASSERT_FALSE(kx::test::SameBitmaps(*local, *network));

    combo->SetDroppedDown(true);
    fw::ProcessMessages();
    const std::unique_ptr<fw::Bitmap> grab = fw::GrabWindow(combo->ListHandle());
    ASSERT_NE(grab, nullptr);

    // Item 1 is the current printer, drawn selected; the icon's white shows the item's fill.
    const uint32_t window = fw::ColorToRGB(combo->GetColor());
    const uint32_t highlight = fw::ColorToRGB(fw::clHighlight);
    // The list's own frame, if any: found where the first item's icon stands.
    int frameX = -1;
    int frameY = -1;
    for (int y = 0; y <= 4 && frameX < 0; ++y) {
        for (int x = 0; x <= 4 && frameX < 0; ++x) {
            if (IconAt(*grab, x + 1, y + 1, *local, window)) {
                frameX = x;
                frameY = y;
            }
        }
    }
    ASSERT_GE(frameX, 0) << "no local printer icon at the first item";

    const bool isNetwork[] = {false, true, true, false, false};
    for (int i = 0; i < combo->Items().Count(); ++i) {
        SCOPED_TRACE(combo->Items().Strings(i));
        const int top = frameY + ItemMiddle(*combo, i) - combo->ItemHeightOf(i) / 2;
        const uint32_t fill = i == combo->ItemIndex() ? highlight : window;
        EXPECT_EQ(IconAt(*grab, frameX + 1, top + 1, *network, fill), isNetwork[i]);
        EXPECT_EQ(IconAt(*grab, frameX + 1, top + 1, *local, fill), !isNetwork[i]);
    }
    combo->SetDroppedDown(false);
    fw::ProcessMessages();
}

TEST_F(PrinterComboTest, RecentPrintersStandOnTopInTheirColourAboveAGreyBand) {
    const fw::Color recentColor = fw::RGB(0xFF, 0xFF, 0xC0);
    MakeCombo([&](TZivPrinterComboBox& box) { box.SetMRUListColor(recentColor); });
    combo->AddItemToMRUList(3);
    combo->AddItemToMRUList(1);
    combo->UpdateMRUList();
    ASSERT_EQ(combo->MRUCount(), 2);
    ASSERT_EQ(ItemsOf(*combo), (std::vector<std::string>{"Office", "Lab\\Label", "Office", "\\\\server\\Laser",
                                                         "Lab\\\\Label", "Lab\\Label", fw::kPdfPrinterName}));
    ASSERT_EQ(combo->ItemIndex(), 3);

    combo->SetDroppedDown(true);
    fw::ProcessMessages();
    const std::unique_ptr<fw::Bitmap> grab = fw::GrabWindow(combo->ListHandle());
    ASSERT_NE(grab, nullptr);
    const std::unique_ptr<fw::Bitmap> local = LoadBaseBitmap(kZivLocalPrinterBitmapName);
    const uint32_t recent = fw::ColorToRGB(recentColor);
    int frameX = -1;
    int frameY = -1;
    for (int y = 0; y <= 4 && frameX < 0; ++y) {
        for (int x = 0; x <= 4 && frameX < 0; ++x) {
            if (IconAt(*grab, x + 1, y + 1, *local, recent)) {
                frameX = x;
                frameY = y;
            }
        }
    }
    ASSERT_GE(frameX, 0) << "no local printer icon on the recent colour at the first item";

    const int right = grab->Width() - frameX;
    const auto itemTop = [&](int index) { return frameY + ItemMiddle(*combo, index) - combo->ItemHeightOf(index) / 2; };
    const auto rowIs = [&](int y, uint32_t rgb) {
        for (int x = frameX; x < right; ++x) {
            if (fw::ColorToRGB(grab->Pixel(x, y)) != rgb) {
                return false;
            }
        }
        return true;
    };
    // The recent items' fill beside the text, the grey band over the last three rows of the last recent item,
    // the window colour below it.
    EXPECT_EQ(fw::ColorToRGB(grab->Pixel(right - 3, itemTop(0) + 2)), recent);
    EXPECT_EQ(fw::ColorToRGB(grab->Pixel(right - 3, itemTop(1) + 2)), recent);
    const int bandBottom = itemTop(1) + combo->ItemHeightOf(1);
    EXPECT_EQ(fw::ColorToRGB(grab->Pixel(right - 3, bandBottom - 4)), recent);
    for (int y = bandBottom - 3; y < bandBottom; ++y) {
        EXPECT_TRUE(rowIs(y, fw::ColorToRGB(fw::clGrayText))) << "row " << y;
    }
    EXPECT_EQ(fw::ColorToRGB(grab->Pixel(right - 3, itemTop(2) + 2)), fw::ColorToRGB(combo->GetColor()));
    EXPECT_EQ(fw::ColorToRGB(grab->Pixel(right - 3, itemTop(3) + 2)), fw::ColorToRGB(fw::clHighlight));
    combo->SetDroppedDown(false);
    fw::ProcessMessages();
}

TEST_F(PrinterComboTest, WithoutIconsNoIconIsDrawn) {
    MakeCombo([](TZivPrinterComboBox& box) { box.SetShowIcons(false); });
    combo->SetDroppedDown(true);
    fw::ProcessMessages();
    const std::unique_ptr<fw::Bitmap> grab = fw::GrabWindow(combo->ListHandle());
    ASSERT_NE(grab, nullptr);
    const std::unique_ptr<fw::Bitmap> local = LoadBaseBitmap(kZivLocalPrinterBitmapName);
    const uint32_t window = fw::ColorToRGB(combo->GetColor());
    for (int y = 0; y <= 4; ++y) {
        for (int x = 0; x <= 4; ++x) {
            EXPECT_FALSE(IconAt(*grab, x + 1, y + 1, *local, window)) << "icon at " << x << "," << y;
        }
    }
    combo->SetDroppedDown(false);
    fw::ProcessMessages();
}

} // namespace
} // namespace kx::widgets
