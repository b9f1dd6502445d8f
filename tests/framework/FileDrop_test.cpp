// Files dropped on a form: a drop of local files reaches OnDropFiles with the paths in the drop's order and
// the point in the form's client coordinates (also when it lands on a control inside the form); a drag of
// text or of a remote address is refused at the window, and so is any drop while the target is inactive.
#include "framework/FileDropTarget.h"
#include "framework/Form.h"
#include "framework/Panel.h"
#include "framework/qt/Peer.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

struct Dropped {
    std::vector<std::string> files;
    Point point;
};

class FileDropTest : public ::testing::Test {
protected:
    FileDropTest() {
        form.SetBounds(100, 100, 400, 300);
        panel = Create<Panel>(&form);
        panel->SetParent(&form);
        panel->SetBounds(40, 30, 120, 80);
        target = Create<FileDropTarget>(&form);
        target->OnDropFiles = [this](Object* sender, const std::vector<std::string>& files, Point point) {
            EXPECT_EQ(sender, target);
            drops.push_back({files, point});
        };
        form.Show();
    }

    // Offers Data to the form's window as a drag entering it; true when the window takes it.
    bool Offer(QMimeData& data) {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(qt::PeerOf(form.Handle()), &enter);
        return enter.isAccepted();
    }

    Form form{nullptr};
    Panel* panel;
    FileDropTarget* target;
    std::vector<Dropped> drops;
};

TEST_F(FileDropTest, LocalFilesArriveInOrderWithTheClientPoint) {
    const std::vector<std::string> files = {"/data/zeta.kxd", "/data/Ölmühle run.kxt", "/data/alpha.kxd"};
    ASSERT_TRUE(DropFilesForTests(form, files, {210, 150}));
    // Dropped on the panel, the drop goes to the form at the same place in the form's coordinates.
    ASSERT_TRUE(DropFilesForTests(*panel, {"/data/one.kxd"}, {5, 7}));
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].files, files);
    EXPECT_EQ(drops[0].point, (Point{210, 150}));
    EXPECT_EQ(drops[1].files, std::vector<std::string>{"/data/one.kxd"});
    EXPECT_EQ(drops[1].point, (Point{45, 37}));
}

TEST_F(FileDropTest, TextAndRemoteAddressesAreRefused) {
    QMimeData text;
    text.setText("/data/zeta.kxd");
    EXPECT_FALSE(Offer(text));
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile("/data/zeta.kxd"), QUrl("https://example.com/a.kxd")});
    EXPECT_FALSE(Offer(mixed));
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile("/data/zeta.kxd")});
    EXPECT_TRUE(Offer(local));
    EXPECT_TRUE(drops.empty());
}

TEST_F(FileDropTest, InactiveTargetRefusesDrops) {
    target->SetActive(false);
    EXPECT_FALSE(qt::PeerOf(form.Handle())->acceptDrops());
    EXPECT_FALSE(DropFilesForTests(form, {"/data/zeta.kxd"}));
    // A window shown again keeps refusing.
    form.Hide();
    form.Show();
    EXPECT_FALSE(DropFilesForTests(form, {"/data/zeta.kxd"}));
    EXPECT_TRUE(drops.empty());

    target->SetActive(true);
    EXPECT_TRUE(DropFilesForTests(form, {"/data/zeta.kxd"}));
    EXPECT_EQ(drops.size(), 1u);
}

} // namespace
} // namespace kx::fw
