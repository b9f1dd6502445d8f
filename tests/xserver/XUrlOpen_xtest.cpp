// Opening a URL on the X platform goes to the desktop's opener: Qt's X services look for xdg-open on PATH
// first (then DEFAULT_BROWSER or BROWSER, then the desktop's own tools) and start it with the encoded URL as
// its one argument, never through a shell. A stand-in xdg-open, first on PATH and named by BROWSER too,
// records the arguments it receives, and a real click on a URL label shown on the X server must reach it.
//
// Qt keeps the opener it found for the rest of the process, so this is the program's only test that opens
// URLs on the desktop.
#include "app/widgets/controls/ZivURL.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Url.h"
#include "framework/qt/Peer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/xserver/XTest.h"

#include <QGuiApplication>
#include <QtTest/QTest>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace kx::test {
namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class XUrlOpenTest : public XTest {
protected:
    void SetUp() override {
        XTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The stand-in writes its argument count and arguments, one a line, and renames the file into place
        // when done, so the test never reads half of it.
        script = dir.File("xdg-open");
        record = dir.File("opened.txt");
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n"
                << "printf '%s\\n' \"$#\" \"$@\" > '" << record << ".part' && mv '" << record << ".part' '" << record
                << "'\n";
        }
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        environment.Set("PATH", (dir.Path() + ":" + (path ? path : "/usr/bin:/bin")).c_str());
        environment.Set("BROWSER", script.c_str());
        environment.Set("DEFAULT_BROWSER", nullptr);
        // No sandbox portal: the opener is started directly.
        environment.Set("SNAP", nullptr);
        environment.Set("QT_NO_XDG_DESKTOP_PORTAL", "1");
    }

    TempDir dir{"xurl"};
    ScopedEnvironment environment;
    std::string script;
    std::string record;
};

TEST_F(XUrlOpenTest, AClickOnAUrlLabelStartsTheDesktopsOpenerWithTheUrl) {
    int beeps = 0;
    const fw::BeepHandler previousBeep = fw::SetBeepHandler([&](uint32_t) { ++beeps; });
    fw::Form form(nullptr);
    form.SetBounds(40, 40, 240, 120);
    auto* url = fw::Create<widgets::TZivURL>(&form);
    url->SetParent(&form);
    url->SetBounds(10, 10, 150, 17);
    // Characters a shell would act on reach the opener as one encoded argument.
    url->SetURL("http://example.invalid/a b?q=1&r=$(x);y");
    url->SetCaption("Example");
    int clicks = 0;
    url->OnClick = [&](fw::Object*) { ++clicks; };
    form.Show();
    QWidget* widget = fw::qt::PeerOf(form.Handle());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(url->Left() + 5, url->Top() + 5));
    fw::ProcessMessages();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(HandleEventsUntil([&] { return !ReadFile(record).empty(); }, 10s)) << "the opener was not started";
    EXPECT_EQ(ReadFile(record), "1\nhttp://example.invalid/a%20b?q=1&r=$(x);y\n");
    fw::SetBeepHandler(previousBeep);
}

} // namespace
} // namespace kx::test
