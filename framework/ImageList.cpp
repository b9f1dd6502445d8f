#include "framework/ImageList.h"

#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/SystemMetrics.h"

#include <algorithm>

namespace kx::fw {

ChangeLink::~ChangeLink() {
    if (ImageList* list = Sender()) {
        list->UnRegisterChanges(*this);
    }
}

ImageList* ChangeLink::Sender() const {
    return sender_ && IsLiveObject(sender_, senderSerial_) ? sender_ : nullptr;
}

// An image as two pictures drawn one over the other: the mask (black where the image shows, white where
// it is transparent) kept by an AND, then the picture (black where transparent) added by an OR.
struct ImageList::Image {
    Bitmap picture;
    Bitmap mask;
};

ImageList::ImageList(Component* owner, int width, int height)
    : Component(owner), width_(std::max(width, 1)), height_(std::max(height, 1)) {}

ImageList::~ImageList() {
    for (ChangeLink* link : links_) {
        link->sender_ = nullptr;
        link->senderSerial_ = 0;
    }
}

void ImageList::SetSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    images_.clear();
    Change();
}

int ImageList::Add(const Bitmap& image, const Bitmap* mask) {
    return AddPieces(image, mask, false, 0);
}

int ImageList::AddMasked(const Bitmap& image, fw::Color maskColor) {
    uint32_t rgb = ColorToRGB(maskColor);
    if (maskColor == clDefault) {
        rgb = image.Empty() ? 0 : static_cast<uint32_t>(image.Pixel(0, image.Height() - 1));
    }
    return AddPieces(image, nullptr, true, rgb);
}

int ImageList::AddPieces(const Bitmap& image, const Bitmap* mask, bool byColor, uint32_t maskRGB) {
    const int pieces = image.Width() / width_;
    if (pieces <= 0 || image.Height() <= 0) {
        return -1;
    }
    const int first = Count();
    for (int piece = 0; piece < pieces; ++piece) {
        auto added = std::make_unique<Image>();
        added->picture.SetSize(width_, height_);
        added->mask.SetSize(width_, height_);
        Canvas& picture = added->picture.GetCanvas();
        Canvas& maskCanvas = added->mask.GetCanvas();
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const int sx = piece * width_ + x;
                bool shows = y < image.Height();
                const auto rgb = shows ? static_cast<uint32_t>(image.Pixel(sx, y)) : 0u;
                if (shows && byColor) {
                    shows = rgb != maskRGB;
                } else if (shows && mask) {
                    const Color m = mask->Pixel(sx, y);
                    shows = m != clNone && m != clWhite;
                }
                picture.SetPixel(x, y, shows ? static_cast<Color>(rgb) : clBlack);
                maskCanvas.SetPixel(x, y, shows ? clBlack : clWhite);
            }
        }
        images_.push_back(std::move(added));
    }
    Change();
    return first;
}

void ImageList::Delete(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    images_.erase(images_.begin() + index);
    Change();
}

void ImageList::Clear() {
    images_.clear();
    Change();
}

void ImageList::Draw(Canvas& canvas, int x, int y, int index) const {
    if (index < 0 || index >= Count()) {
        return;
    }
    Image& image = *images_[static_cast<size_t>(index)];
    // The blit of a colour source ignores the text and background colours, so nothing needs saving.
    canvas.BitBlt(x, y, width_, height_, image.mask.GetCanvas(), 0, 0, SRCAND);
    canvas.BitBlt(x, y, width_, height_, image.picture.GetCanvas(), 0, 0, SRCPAINT);
}

void ImageList::RegisterChanges(ChangeLink& link) {
    if (ImageList* previous = link.Sender()) {
        if (previous == this) {
            return;
        }
        previous->UnRegisterChanges(link);
    }
    links_.push_back(&link);
    link.sender_ = this;
    link.senderSerial_ = ObjectSerial();
}

void ImageList::UnRegisterChanges(ChangeLink& link) {
    const auto it = std::find(links_.begin(), links_.end(), &link);
    if (it == links_.end()) {
        return;
    }
    links_.erase(it);
    link.sender_ = nullptr;
    link.senderSerial_ = 0;
}

void ImageList::Change() {
    // A listener may free the list, free a link or register another: work from a copy, and ask before
    // each call whether the list and the link still live and the link still listens.
    const uint64_t serial = ObjectSerial();
    if (OnChange) {
        OnChange(this);
        if (!IsLiveObject(this, serial)) {
            return;
        }
    }
    std::vector<std::pair<ChangeLink*, uint64_t>> links;
    links.reserve(links_.size());
    for (ChangeLink* link : links_) {
        links.emplace_back(link, link->ObjectSerial());
    }
    for (const auto& [link, linkSerial] : links) {
        if (!IsLiveObject(link, linkSerial) || link->Sender() != this) {
            continue;
        }
        if (link->OnChange) {
            // A copy: the handler may free the link, and with it its event.
            const NotifyEvent handler = link->OnChange;
            handler(this);
        }
        if (!IsLiveObject(this, serial)) {
            return;
        }
    }
}

} // namespace kx::fw
