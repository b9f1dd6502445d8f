// A cursor loaded from the resources, shown under the pointer: the window under it takes the picture as
// its cursor, the handle in use can be read back, and the framework's own cursors replace it again.
#include "framework/Application.h"
#include "framework/Canvas.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/Resources.h"
#include "framework/qt/Peer.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TempDir.h"

#include <QtTest/QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace kx::fw {
namespace {

TEST(LoadedCursorTest, ALoadedCursorShowsUnderThePointerUntilAnotherIsChosen) {
    Form form{nullptr};
    form.SetBounds(0, 0, 200, 150);
    form.Show();
    ProcessMessages();
    QWidget* widget = qt::PeerOf(form.Handle());
    QTest::mouseMove(widget, QPoint(50, 50));
    ProcessMessages();

    Bitmap picture(9, 7);
    picture.GetCanvas().SetPixel(4, 3, clRed);
    static const std::vector<uint8_t> png = test::PngBytesOf(picture);
    RegisterResource(ResourceType::Cursor, "ZVLOADEDTEST", png.data(), png.size());
    const CursorHandle cursor = LoadCursorResource("ZVLOADEDTEST");
    ASSERT_NE(cursor, 0u);

    SetLoadedCursorInUse(cursor);
    EXPECT_EQ(LoadedCursorInUse(), cursor);
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(widget->cursor().pixmap().width(), 9);
    // The hot spot is the picture's centre.
    EXPECT_EQ(widget->cursor().hotSpot(), QPoint(4, 3));

    SetCursorInUse(crCross);
    EXPECT_EQ(LoadedCursorInUse(), 0u);
    EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);

    // A handle that names no loaded cursor shows the arrow.
    DestroyCursor(cursor);
    SetLoadedCursorInUse(cursor);
    EXPECT_EQ(LoadedCursorInUse(), 0u);
    EXPECT_EQ(CursorInUse(), crDefault);
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
} // namespace kx::fw
