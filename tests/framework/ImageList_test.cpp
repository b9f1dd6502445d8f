// Image lists: strips cut into equal images with their masks, drawn over what lies beneath on a bitmap, in
// the recording canvas and on screen; change notices to several listeners; freeing the list or a link at
// any point, also from inside a notice.
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Form.h"
#include "framework/ImageList.h"
#include "framework/RecordingCanvas.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// A strip of two 4 x 3 images on a fuchsia ground: the first a red bar along its top row, the second a
// blue column at its x 2.
std::unique_ptr<Bitmap> strip() {
    auto bitmap = std::make_unique<Bitmap>(8, 3);
    Canvas& canvas = bitmap->GetCanvas();
    canvas.GetBrush().SetColor(clFuchsia);
    canvas.FillRect({0, 0, 8, 3});
    canvas.GetBrush().SetColor(clRed);
    canvas.FillRect({0, 0, 4, 1});
    canvas.GetBrush().SetColor(clBlue);
    canvas.FillRect({6, 0, 7, 3});
    return bitmap;
}

std::unique_ptr<Bitmap> ground(Color color) {
    auto bitmap = std::make_unique<Bitmap>(12, 10);
    bitmap->GetCanvas().GetBrush().SetColor(color);
    bitmap->GetCanvas().FillRect({0, 0, 12, 10});
    return bitmap;
}

TEST(ImageListTest, ImagesAreCutFromAStripAndDrawnOverWhatLiesBeneath) {
    ImageList list(nullptr, 4, 3);
    const auto source = strip();
    EXPECT_EQ(list.AddMasked(*source, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 2);
    // The ground colour taken from the bottom-left pixel gives the same images.
    EXPECT_EQ(list.AddMasked(*source, clDefault), 2);
    EXPECT_EQ(list.Count(), 4);

    for (const int index : {1, 3}) {
        auto target = ground(clLime);
        list.Draw(target->GetCanvas(), 5, 2, index);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool blue = x == 7 && y >= 2 && y < 5;
                EXPECT_EQ(target->Pixel(x, y), blue ? clBlue : clLime) << index << " at " << x << "," << y;
            }
        }
    }
    auto first = ground(clLime);
    list.Draw(first->GetCanvas(), 0, 0, 0);
    EXPECT_EQ(first->Pixel(3, 0), clRed);
    EXPECT_EQ(first->Pixel(4, 0), clLime);
    EXPECT_EQ(first->Pixel(0, 1), clLime);

    // An explicit mask: white is transparent, so only the second image's middle row shows.
    ImageList masked(nullptr, 4, 3);
    Bitmap mask(8, 3);
    mask.GetCanvas().GetBrush().SetColor(clWhite);
    mask.GetCanvas().FillRect({0, 0, 8, 3});
    mask.GetCanvas().GetBrush().SetColor(clBlack);
    mask.GetCanvas().FillRect({4, 1, 8, 2});
    EXPECT_EQ(masked.Add(*source, &mask), 0);
    auto target = ground(clLime);
    masked.Draw(target->GetCanvas(), 0, 0, 1);
    EXPECT_EQ(target->Pixel(0, 1), clFuchsia);
    EXPECT_EQ(target->Pixel(2, 1), clBlue);
    EXPECT_EQ(target->Pixel(2, 0), clLime);
    EXPECT_EQ(target->Pixel(2, 2), clLime);

    // The recording canvas sees the mask kept by AND, then the picture added by OR, on the image's cell.
    RecordingCanvas recording;
    list.Draw(recording, 5, 2, 1);
    const auto blits = recording.OpsOf(RecordedOp::Kind::Blt);
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].Rop, SRCAND);
    EXPECT_EQ(blits[1].Rop, SRCPAINT);
    EXPECT_EQ(blits[0].Area, (Rect{5, 2, 9, 5}));
    EXPECT_EQ(blits[1].Area, (Rect{5, 2, 9, 5}));
}

TEST(ImageListTest, BadIndexesAndStripsThatHoldNoImageChangeNothing) {
    ImageList list(nullptr, 4, 3);
    int changes = 0;
    list.OnChange = [&](Object*) { ++changes; };
    Bitmap narrow(3, 3);
    EXPECT_EQ(list.AddMasked(narrow, clDefault), -1);
    Bitmap empty;
    EXPECT_EQ(list.Add(empty, nullptr), -1);
    EXPECT_EQ(list.Count(), 0);
    list.Delete(0);
    list.Delete(-1);
    EXPECT_EQ(changes, 0);

    // A short strip: the rows it lacks are transparent; a piece left over at the right is dropped.
    Bitmap shortStrip(9, 2);
    shortStrip.GetCanvas().GetBrush().SetColor(clRed);
    shortStrip.GetCanvas().FillRect({0, 0, 9, 2});
    EXPECT_EQ(list.Add(shortStrip, nullptr), 0);
    EXPECT_EQ(list.Count(), 2);
    auto target = ground(clLime);
    for (const int index : {-1, 2, 1000}) {
        list.Draw(target->GetCanvas(), 0, 0, index);
    }
    EXPECT_EQ(target->Pixel(0, 0), clLime);
    list.Draw(target->GetCanvas(), 0, 0, 1);
    EXPECT_EQ(target->Pixel(0, 1), clRed);
    EXPECT_EQ(target->Pixel(0, 2), clLime);
    // A new size drops the images.
    list.SetSize(0, -5);
    EXPECT_EQ(list.Width(), 1);
    EXPECT_EQ(list.Height(), 1);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ImageListTest, EveryListenerHearsEachChangeUntilItLeaves) {
    auto list = std::make_unique<ImageList>(nullptr, 4, 3);
    std::vector<std::string> heard;
    list->OnChange = [&](Object* sender) {
        EXPECT_EQ(sender, list.get());
        heard.push_back("list");
    };
    ChangeLink a;
    ChangeLink b;
    a.OnChange = [&](Object* sender) {
        EXPECT_EQ(sender, list.get());
        heard.push_back("a");
    };
    b.OnChange = [&](Object*) { heard.push_back("b"); };
    list->RegisterChanges(a);
    list->RegisterChanges(b);
    list->RegisterChanges(a);
    EXPECT_EQ(list->ListenerCount(), 2);
    EXPECT_EQ(a.Sender(), list.get());

    list->AddMasked(*strip(), clFuchsia);
    list->Delete(0);
    EXPECT_EQ(heard, (std::vector<std::string>{"list", "a", "b", "list", "a", "b"}));

    heard.clear();
    list->UnRegisterChanges(a);
    EXPECT_EQ(a.Sender(), nullptr);
    {
        ChangeLink c;
        c.OnChange = [&](Object*) { heard.push_back("c"); };
        list->RegisterChanges(c);
        EXPECT_EQ(list->ListenerCount(), 2);
    }
    EXPECT_EQ(list->ListenerCount(), 1);
    list->Clear();
    EXPECT_EQ(heard, (std::vector<std::string>{"list", "b"}));

    // Moving a link to another list takes it off the first.
    ImageList other(nullptr);
    other.RegisterChanges(b);
    EXPECT_EQ(list->ListenerCount(), 0);
    EXPECT_EQ(b.Sender(), &other);
}

TEST(ImageListTest, FreeingTheListOrALinkIsSafeAtAnyPoint) {
    // The list freed first: the links are left without a sender and free safely afterwards.
    auto link = std::make_unique<ChangeLink>();
    auto list = std::make_unique<ImageList>(nullptr);
    list->RegisterChanges(*link);
    list.reset();
    EXPECT_EQ(link->Sender(), nullptr);
    link.reset();

    // A listener that frees the list in its notice: no later listener is called.
    auto* doomed = new ImageList(nullptr, 4, 3);
    ChangeLink first;
    ChangeLink second;
    ChangeLink third;
    std::vector<std::string> heard;
    first.OnChange = [&](Object*) { heard.push_back("first"); };
    second.OnChange = [&](Object* sender) {
        heard.push_back("second");
        delete static_cast<ImageList*>(sender);
    };
    third.OnChange = [&](Object*) { heard.push_back("third"); };
    doomed->RegisterChanges(first);
    doomed->RegisterChanges(second);
    doomed->RegisterChanges(third);
    doomed->AddMasked(*strip(), clFuchsia);
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.Sender(), nullptr);
    EXPECT_EQ(third.Sender(), nullptr);

    // A listener that frees a later link (and one that frees itself) in its notice.
    ImageList survivor(nullptr, 4, 3);
    heard.clear();
    auto* later = new ChangeLink;
    auto* self = new ChangeLink;
    ChangeLink last;
    first.OnChange = [&](Object*) {
        heard.push_back("first");
        delete later;
    };
    later->OnChange = [&](Object*) { heard.push_back("later"); };
    self->OnChange = [&, self](Object*) {
        heard.push_back("self");
        delete self;
    };
    last.OnChange = [&](Object*) { heard.push_back("last"); };
    survivor.RegisterChanges(first);
    survivor.RegisterChanges(*later);
    survivor.RegisterChanges(*self);
    survivor.RegisterChanges(last);
    survivor.AddMasked(*strip(), clFuchsia);
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "self", "last"}));
    EXPECT_EQ(survivor.ListenerCount(), 2);
}

// A control that shows image 0 of the list its link is registered with and repaints on each change.
class Glyph : public CustomControl {
public:
    explicit Glyph(Component* owner) : CustomControl(owner) {
        link.OnChange = [this](Object*) { Invalidate(); };
    }
    ChangeLink link;

protected:
    void Paint() override {
        Canvas& canvas = GetCanvas();
        canvas.GetBrush().SetColor(clLime);
        canvas.FillRect(ClientRect());
        if (ImageList* list = link.Sender()) {
            list->Draw(canvas, 2, 2, 0);
        }
    }
};

TEST(ImageListTest, AControlShowsTheImageAndOutlivesTheListItListensTo) {
    Form form(nullptr);
    form.SetBounds(0, 0, 80, 60);
    auto* glyph = Create<Glyph>(&form);
    glyph->SetParent(&form);
    glyph->SetBounds(5, 5, 20, 20);
    auto* list = Create<ImageList>(&form, 4, 3);
    list->RegisterChanges(glyph->link);
    form.Show();
    ProcessMessages();
    EXPECT_EQ(GrabWindow(glyph->Handle())->Pixel(4, 2), clLime);

    // The change notice repaints the control with the new image.
    list->AddMasked(*strip(), clFuchsia);
    ProcessMessages();
    auto picture = GrabWindow(glyph->Handle());
    EXPECT_EQ(picture->Pixel(2, 2), clRed);
    EXPECT_EQ(picture->Pixel(5, 2), clRed);
    EXPECT_EQ(picture->Pixel(6, 2), clLime);
    EXPECT_EQ(picture->Pixel(2, 3), clLime);

    delete list;
    glyph->Invalidate();
    ProcessMessages();
    EXPECT_EQ(GrabWindow(glyph->Handle())->Pixel(2, 2), clLime);
    EXPECT_EQ(glyph->link.Sender(), nullptr);
}

} // namespace
} // namespace kx::fw
