/*
 * Keeps a private copy of a bitmap and paints it in a control. Whatever replaces the graphic, be
 * it a file, another picture or a bitmap, goes through Picture::SetGraphic, which raises OnChange.
 * Image listens there and answers by taking the picture's size if asked to, then repainting.
 */
#include "framework/Image.h"

#include "framework/Canvas.h"
#include "framework/Exception.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace kx::fw {

Picture::~Picture() = default;

// The copy is finished before the old graphic is let go, so passing the picture's own graphic
// works and a failed copy leaves the old one in place. OnChange is raised for null too, even if
// there was no graphic before.
void Picture::SetGraphic(const Bitmap* graphic) {
    if (graphic) {
        auto copy = std::make_unique<Bitmap>();
        copy->Assign(*graphic);
        graphic_ = std::move(copy);
    } else {
        graphic_.reset();
    }
    if (OnChange) {
        OnChange(this);
    }
}

bool Picture::Empty() const {
    return !graphic_ || graphic_->Empty();
}

int Picture::Width() const {
    return graphic_ ? graphic_->Width() : 0;
}

int Picture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}

void Picture::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Taken from errno before anything else can overwrite it; causes other than a missing file
        // or denied access count as a read error.
        const int code = errno == ENOENT ? IoFileNotFound : errno == EACCES ? IoAccessDenied : IoReadError;
        throw EInOutError("Cannot open picture file \"" + path + "\"", code);
    }
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw EInOutError("Cannot read picture file \"" + path + "\"", IoReadError);
    }
    // The picture is replaced only by a file that reads as a whole picture.
    Bitmap loaded;
    if (!loaded.LoadFromData(data.data(), data.size())) {
        throw EInOutError("The file \"" + path + "\" holds no picture this program can read", IoReadError);
    }
    SetGraphic(&loaded);
}

void Picture::Assign(const Persistent& source) {
    if (const auto* picture = dynamic_cast<const Picture*>(&source)) {
        // Assigning a picture to itself does nothing and raises no OnChange.
        if (picture != this) {
            SetGraphic(picture->Graphic());
        }
        return;
    }
    if (const auto* bitmap = dynamic_cast<const Bitmap*>(&source)) {
        SetGraphic(bitmap);
        return;
    }
    Persistent::Assign(source);
}

Image::Image(Component* owner) : GraphicControl(owner) {
    SetBounds(Left(), Top(), 105, 105);
    // OnChange holds a single handler, so setting another one through GetPicture stops the control
    // from resizing and repainting itself.
    picture_.OnChange = [this](Object*) { PictureChanged(); };
}

Image::~Image() {
    picture_.OnChange = nullptr;
}

void Image::SetStretch(bool stretch) {
    if (stretch_ != stretch) {
        stretch_ = stretch;
        Invalidate();
    }
}

void Image::SetCenter(bool center) {
    if (center_ != center) {
        center_ = center;
        Invalidate();
    }
}

void Image::SetAutoSize(bool autoSize) {
    if (autoSize_ != autoSize) {
        autoSize_ = autoSize;
        // Turning AutoSize on fits the control at once; turning it off leaves the size as it is.
        PictureChanged();
    }
}

void Image::Paint() {
    Canvas* canvas = GetCanvas();
    if (!canvas) {
        return;
    }
    const Bitmap* graphic = picture_.Graphic();
    if (!graphic || graphic->Empty()) {
        return;
    }
    const Rect client = ClientRect();
    // Stretch wins over Center when both are set.
    if (stretch_) {
        canvas->StretchDraw(client, *graphic);
    } else if (center_) {
        // A picture 25 wide in a control 105 wide starts at 40; one 125 wide starts at -10 and so
        // loses 10 pixels on each side.
        canvas->Draw((client.Width() - graphic->Width()) / 2, (client.Height() - graphic->Height()) / 2, *graphic);
    } else {
        canvas->Draw(0, 0, *graphic);
    }
}

void Image::PictureChanged() {
    // An empty picture leaves the bounds alone, so the control does not shrink to nothing.
    if (autoSize_ && !picture_.Empty()) {
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    }
    Invalidate();
}

} // namespace kx::fw
