#pragma once

#include "framework/Bitmap.h"
#include "framework/Control.h"

#include <memory>

// Pictures and the image control.
//
// Picture holds one graphic (a bitmap) or none; Assign copies another picture's graphic. Image shows a
// picture in its client area: at its own size in the top-left corner, centred, or stretched to fill the
// control; with AutoSize the control takes the picture's size. Its clicks reach the control's OnClick and OnDblClick.
namespace kx::fw {

class Picture : public Persistent {
public:
    Picture() = default;
    ~Picture() override;

    // The graphic, or null when the picture holds none.
    const Bitmap* Graphic() const { return graphic_.get(); }
    void SetGraphic(const Bitmap* graphic);
    // No graphic, or a graphic of no pixels.
    bool Empty() const;
    int Width() const;
    int Height() const;
    // Reads a picture file (BMP, PNG); EInOutError naming the file when it cannot be read.
    void LoadFromFile(const std::string& path);
    void Assign(const Persistent& source) override;

    NotifyEvent OnChange;

private:
    std::unique_ptr<Bitmap> graphic_;
};

class Image : public GraphicControl {
public:
    explicit Image(Component* owner);
    ~Image() override;

    Picture& GetPicture() { return picture_; }
    void SetPicture(const Picture& picture) { picture_.Assign(picture); }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Center() const { return center_; }
    void SetCenter(bool center);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

protected:
    void Paint() override;

private:
    void PictureChanged();
    Picture picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool autoSize_ = false;
};

} // namespace kx::fw
