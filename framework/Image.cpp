#include "framework/Image.h"

namespace kx::fw {

Picture::~Picture() = default;
void Picture::SetGraphic(const Bitmap*) {}
bool Picture::Empty() const {
    return !graphic_ || graphic_->Empty();
}
int Picture::Width() const {
    return graphic_ ? graphic_->Width() : 0;
}
int Picture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}
void Picture::LoadFromFile(const std::string&) {}
void Picture::Assign(const Persistent&) {}

Image::Image(Component* owner) : GraphicControl(owner) {}
Image::~Image() = default;
void Image::SetStretch(bool stretch) {
    stretch_ = stretch;
}
void Image::SetCenter(bool center) {
    center_ = center;
}
void Image::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
}
void Image::Paint() {}
void Image::PictureChanged() {}

} // namespace kx::fw
