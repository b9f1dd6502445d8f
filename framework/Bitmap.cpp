/*
 * Keeps a picture as a 32-bit QImage and lets other code draw on it, resize it, load it and save
 * it. SetSize, SetImage and LoadFromData each store Format_RGB32, and SetMonochrome counts on that
 * when it walks the rows as QRgb values. Monochrome is a flag beside the pixels, not a storage
 * format. BitmapAccess hands out the image itself by reference, so changes made through it show in
 * the bitmap at once.
 */
#include "framework/Bitmap.h"

#include "framework/Exception.h"
#include "framework/PainterCanvas.h"
#include "framework/SystemMetrics.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/QtApplication.h"

#include <QPainter>
#include <limits>

namespace kx::fw {

struct Bitmap::Impl {
    QImage image;
    bool monochrome = false;
    std::unique_ptr<PainterCanvas> canvas;
};

QImage& BitmapAccess::Image(Bitmap& bitmap) {
    return bitmap.impl_->image;
}
const QImage& BitmapAccess::Image(const Bitmap& bitmap) {
    return bitmap.impl_->image;
}

void BitmapAccess::SetImage(Bitmap& bitmap, const QImage& image) {
    bitmap.impl_->image = image.convertToFormat(QImage::Format_RGB32);
}

Bitmap::Bitmap() : impl_(std::make_unique<Impl>()) {}

Bitmap::Bitmap(int width, int height) : Bitmap() {
    SetSize(width, height);
}

// Defined here because destroying impl_ needs the complete Impl.
Bitmap::~Bitmap() = default;

void Bitmap::Assign(const Persistent& source) {
    const auto* other = dynamic_cast<const Bitmap*>(&source);
    if (!other) {
        Persistent::Assign(source);
        return;
    }
    // The pixels are copied deeply; the canvas is not, so this bitmap's canvas stays tied to it.
    impl_->image = other->impl_->image.copy();
    impl_->monochrome = other->impl_->monochrome;
    transparent_ = other->transparent_;
    transparentColor_ = other->transparentColor_;
}

int Bitmap::Width() const {
    return impl_->image.width();
}
int Bitmap::Height() const {
    return impl_->image.height();
}

void Bitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height()) {
        return;
    }
    // A zero width or height gives a null image, so both dimensions then read 0. Otherwise the old
    // picture keeps its top left corner, cropped or with white around it.
    QImage resized(width, height, QImage::Format_RGB32);
    resized.fill(Qt::white);
    if (!impl_->image.isNull() && width > 0 && height > 0) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, impl_->image);
    }
    impl_->image = resized;
}

bool Bitmap::Monochrome() const {
    return impl_->monochrome;
}

void Bitmap::SetMonochrome(bool monochrome) {
    if (monochrome == impl_->monochrome) {
        return;
    }
    if (monochrome) {
        // Pixels of the canvas brush's colour turn white and all others black; the mask leaves the
        // alpha byte out of the comparison. Switching the flag off later does not bring the
        // colours back.
        const QRgb white = qt::ToQRgb(ColorToRGB(GetCanvas().GetBrush().GetColor()));
        QImage& image = impl_->image;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = (line[x] & 0xFFFFFF) == (white & 0xFFFFFF) ? 0xFFFFFFFF : 0xFF000000;
            }
        }
    }
    impl_->monochrome = monochrome;
}

uint32_t Bitmap::TransparentRGB() const {
    if (transparentColor_ == clDefault) {
        // With clDefault the bottom left pixel decides: in a 16 by 16 bitmap, Pixel(0, 15).
        return Empty() ? 0 : static_cast<uint32_t>(Pixel(0, Height() - 1));
    }
    return ColorToRGB(transparentColor_);
}

Canvas& Bitmap::GetCanvas() {
    if (!impl_->canvas) {
        impl_->canvas = std::make_unique<PainterCanvas>(this);
    }
    return *impl_->canvas;
}

Color Bitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return clNone;
    }
    return static_cast<Color>(qt::FromQRgb(impl_->image.pixel(x, y)));
}

bool Bitmap::LoadFromData(const uint8_t* data, size_t size) {
    QImage image;
    // The size is checked before the cast to int could cut it. Decoding goes into a local image,
    // so a failure leaves the bitmap unchanged.
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !image.loadFromData(data, static_cast<int>(size))) {
        return false;
    }
    impl_->image = image.convertToFormat(QImage::Format_RGB32);
    // Taken from the decoded image, since the stored one is already 32 bits deep.
    impl_->monochrome = image.depth() == 1;
    return true;
}

void Bitmap::SaveToFile(const std::string& path) const {
    // Qt picks the file format from the path's suffix; an empty bitmap cannot be saved and throws
    // too.
    if (!impl_->image.save(QString::fromStdString(path))) {
        throw EInOutError("Cannot write the picture " + path, IoWriteError);
    }
}

} // namespace kx::fw
