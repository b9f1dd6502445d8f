// The URL label on a real form offscreen, used through real mouse input: the text it shows for its caption
// and URL, the highlight while the mouse is over it ending at the first tick of its hover timer that finds
// the cursor gone, a click handing the URL (cut at 1023 characters) to a handler registered for the scheme
// before OnClick runs, the visited colour afterwards, the beep for a URL nothing opens, and colour "none".
#include "app/widgets/controls/ZivURL.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Timer.h"
#include "framework/Url.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using fw::Color;
using fw::Point;

// Lets the test see the hover timer and tick it, as the message loop would once 100 ms have passed.
class ProbeURL : public TZivURL {
public:
    using TZivURL::TZivURL;
    fw::Timer* Timer() const { return HoverTimer(); }
    void Tick() {
        ASSERT_NE(HoverTimer(), nullptr);
        TimerEvent(HoverTimer());
    }
};

class ZivURLTest : public ::testing::Test {
protected:
    ZivURLTest() {
        previousBeep = fw::SetBeepHandler([this](uint32_t type) { events.push_back("beep " + std::to_string(type)); });
        previousHandler =
            fw::SetUrlHandlerForTests("kxtest", [this](const std::string& url) { events.push_back("open " + url); });
        form.SetBounds(50, 50, 300, 200);
        form.BeginLoading();
        url = fw::Create<ProbeURL>(&form);
        url->SetParent(&form);
        url->SetBounds(20, 20, 100, 17);
        url->GetFont().SetColor(fw::clNavy);
        url->SetURL("kxtest://host/page");
        url->OnClick = [this](fw::Object*) { events.push_back("click"); };
        form.EndLoading();
        form.Show();
        fw::ProcessMessages();
    }
    ~ZivURLTest() override {
        fw::SetUrlHandlerForTests("kxtest", previousHandler);
        fw::SetBeepHandler(previousBeep);
    }

    QWidget* FormWidget() { return fw::qt::PeerOf(form.Handle()); }
    // A real move of the mouse over the form, to a client point of the label.
    // Qt delivers no move to the point the pointer is already at: a nearby point inside comes first.
    void MoveOver(int x, int y) {
        QTest::mouseMove(FormWidget(), QPoint(url->Left() + x + 1, url->Top() + y + 1));
        QTest::mouseMove(FormWidget(), QPoint(url->Left() + x, url->Top() + y));
        fw::ProcessMessages();
    }
    void ClickOn(int x, int y) {
        const QPoint at(url->Left() + x, url->Top() + y);
        QTest::mousePress(FormWidget(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(FormWidget(), Qt::LeftButton, Qt::NoModifier, at);
        fw::ProcessMessages();
    }
    // The cursor goes elsewhere without the label hearing of it: only the timer notices.
    void CursorAway() { fw::SetCursorPosForTests(form.ClientToScreen({250, 150})); }
    // Pixels of the label's area in the form's picture that show Color.
    int PixelsOf(Color color) {
        url->Repaint();
        fw::ProcessMessages();
        const auto picture = fw::GrabWindow(form.Handle());
        int count = 0;
        for (int y = url->Top(); y < url->Top() + url->Height(); ++y) {
            for (int x = url->Left(); x < url->Left() + url->Width(); ++x) {
                count += picture->Pixel(x, y) == static_cast<Color>(fw::ColorToRGB(color)) ? 1 : 0;
            }
        }
        return count;
    }

    std::vector<std::string> events;
    fw::BeepHandler previousBeep;
    fw::UrlHandler previousHandler;
    fw::Form form{nullptr};
    ProbeURL* url;
};

TEST_F(ZivURLTest, StartsAsALinkAndShowsItsCaptionOrElseItsUrl) {
    EXPECT_EQ(url->About(), "v3.08");
    EXPECT_EQ(url->HighlightColor(), 255);
    EXPECT_EQ(url->VisitedColor(), fw::clBlack);
    EXPECT_FALSE(url->UseVisitedColor());
    EXPECT_EQ(url->GetCursor(), fw::crHandPoint);
    // Loading ends with the font underlined.
    EXPECT_TRUE(url->GetFont().Style() & fw::fsUnderline);

    const auto shown = [this] { return url->fw::Control::Caption(); };
    EXPECT_EQ(shown(), "kxtest://host/page");
    url->SetCaption("Home page");
    EXPECT_EQ(shown(), "Home page");
    // A new URL leaves a caption alone.
    url->SetURL("kxtest://host/other");
    EXPECT_EQ(shown(), "Home page");
    url->SetCaption("");
    EXPECT_EQ(shown(), "kxtest://host/other");
    url->SetURL("kxtest://x");
    EXPECT_EQ(shown(), "kxtest://x");
    EXPECT_EQ(url->Caption(), "");
    // The label sizes itself to the text shown; naming the component shows nothing new.
    const int shortWidth = url->Width();
    url->SetCaption("A much longer caption than that");
    EXPECT_GT(url->Width(), shortWidth);
    url->SetCaption("");
    url->SetName("Link1");
    EXPECT_EQ(shown(), "kxtest://x");
}

TEST_F(ZivURLTest, TheHighlightEndsAtTheFirstTickAfterTheCursorLeaves) {
    ASSERT_GT(PixelsOf(fw::clNavy), 0);
    ASSERT_EQ(PixelsOf(fw::clRed), 0);
    EXPECT_EQ(url->Timer(), nullptr);

    MoveOver(10, 8);
    EXPECT_EQ(url->GetFont().GetColor(), fw::clRed);
    ASSERT_NE(url->Timer(), nullptr);
    EXPECT_EQ(url->Timer()->Interval(), 100u);
    EXPECT_TRUE(url->Timer()->Enabled());
    EXPECT_GT(PixelsOf(fw::clRed), 0);
    EXPECT_EQ(PixelsOf(fw::clNavy), 0);
    // More moves inside keep the one timer; ticks while the cursor is inside change nothing.
    fw::Timer* timer = url->Timer();
    MoveOver(40, 10);
    EXPECT_EQ(url->Timer(), timer);
    url->Tick();
    url->Tick();
    EXPECT_EQ(url->GetFont().GetColor(), fw::clRed);

    CursorAway();
    EXPECT_EQ(url->GetFont().GetColor(), fw::clRed);
    url->Tick();
    EXPECT_EQ(url->Timer(), nullptr);
    EXPECT_EQ(url->GetFont().GetColor(), fw::clNavy);
    EXPECT_GT(PixelsOf(fw::clNavy), 0);
    EXPECT_EQ(PixelsOf(fw::clRed), 0);

    // A colour the program gives the font between hovers is the one the next hover gives back; the label
    // freed while hovering takes its timer with it.
    url->GetFont().SetColor(fw::clGreen);
    MoveOver(10, 8);
    EXPECT_EQ(url->GetFont().GetColor(), fw::clRed);
    CursorAway();
    url->Tick();
    EXPECT_EQ(url->GetFont().GetColor(), fw::clGreen);
    MoveOver(10, 8);
    ASSERT_NE(url->Timer(), nullptr);
    delete url;
    fw::ProcessMessages();
}

TEST_F(ZivURLTest, AClickOpensTheUrlCutAt1023CharactersBeforeOnClick) {
    const std::string longUrl = "kxtest://host/" + std::string(2000, 'x');
    url->SetURL(longUrl);
    url->SetCaption("Long");
    ClickOn(5, 5);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "open " + longUrl.substr(0, 1023));
    EXPECT_EQ(events[1], "click");

    // Without UseVisitedColor the colour before the hover comes back.
    events.clear();
    MoveOver(5, 5);
    ClickOn(5, 5);
    CursorAway();
    url->Tick();
    EXPECT_EQ(url->GetFont().GetColor(), fw::clNavy);
    // With it, the visited colour shows once the mouse has left, and stays for the next hover's end.
    url->SetVisitedColor(fw::clPurple);
    url->SetUseVisitedColor(true);
    MoveOver(5, 5);
    ClickOn(5, 5);
    EXPECT_EQ(url->GetFont().GetColor(), fw::clRed);
    CursorAway();
    url->Tick();
    EXPECT_EQ(url->GetFont().GetColor(), fw::clPurple);
    EXPECT_GT(PixelsOf(fw::clPurple), 0);
    MoveOver(5, 5);
    CursorAway();
    url->Tick();
    EXPECT_EQ(url->GetFont().GetColor(), fw::clPurple);
    EXPECT_EQ(std::count(events.begin(), events.end(), "click"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "beep 0"), 0);
}

TEST_F(ZivURLTest, AUrlNothingOpensBeepsAndAnEmptyOneOpensNothing) {
    url->SetURL("kxnothing://host/page");
    ClickOn(5, 5);
    EXPECT_EQ(events, (std::vector<std::string>{"beep 0", "click"}));

    events.clear();
    url->SetCaption("No link");
    url->SetURL("");
    ClickOn(5, 5);
    EXPECT_EQ(events, (std::vector<std::string>{"click"}));

    // OnClick may free the label: a real click on it ends without touching it again.
    events.clear();
    url->SetURL("kxtest://host/bye");
    url->SetUseVisitedColor(true);
    url->OnClick = [this](fw::Object*) {
        events.push_back("click");
        delete url;
    };
    url->OnMouseUp = [this](fw::Object*, fw::MouseButton, fw::ShiftState, int, int) { events.push_back("up"); };
    ClickOn(5, 5);
    EXPECT_EQ(events, (std::vector<std::string>{"open kxtest://host/bye", "click"}));
    EXPECT_EQ(form.ControlCount(), 0);

    // So may the program's own handler of the URL, before OnClick could run.
    events.clear();
    url = fw::Create<ProbeURL>(&form);
    url->SetParent(&form);
    url->SetBounds(20, 20, 100, 17);
    url->SetURL("kxtest://host/gone");
    url->OnClick = [this](fw::Object*) { events.push_back("click"); };
    fw::SetUrlHandlerForTests("kxtest", [this](const std::string& opened) {
        events.push_back("open " + opened);
        delete url;
    });
    ClickOn(5, 5);
    EXPECT_EQ(events, (std::vector<std::string>{"open kxtest://host/gone"}));
    EXPECT_EQ(form.ControlCount(), 0);
}

TEST_F(ZivURLTest, ColourNoneTakesTheFontsColourSoHoveringChangesNothing) {
    url->GetFont().SetColor(fw::clGreen);
    url->SetHighlightColor(fw::clNone);
    EXPECT_EQ(url->HighlightColor(), fw::clGreen);
    url->SetVisitedColor(fw::clNone);
    EXPECT_EQ(url->VisitedColor(), fw::clGreen);
    MoveOver(5, 5);
    EXPECT_EQ(url->GetFont().GetColor(), fw::clGreen);
    EXPECT_EQ(PixelsOf(fw::clRed), 0);
    CursorAway();
    url->Tick();
    EXPECT_EQ(url->GetFont().GetColor(), fw::clGreen);

    // A highlight colour changed during a hover still gives back the colour from before it.
    url->SetHighlightColor(fw::clRed);
    MoveOver(5, 5);
    EXPECT_EQ(url->GetFont().GetColor(), fw::clRed);
    url->SetHighlightColor(fw::clBlue);
    CursorAway();
    url->Tick();
    EXPECT_EQ(url->GetFont().GetColor(), fw::clGreen);
}

} // namespace
} // namespace kx::widgets
