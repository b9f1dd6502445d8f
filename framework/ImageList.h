#pragma once

#include "framework/Component.h"
#include "framework/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

// A list of equal-sized images, each with a mask that marks its transparent pixels, drawn onto a canvas
// by index. Controls that show its images listen to its changes through change links. Either side may
// go first: freeing the list leaves each link without a sender, and freeing a link takes it off its
// list; both are safe also while the list is telling its listeners of a change.
namespace kx::fw {

class Bitmap;
class Canvas;
class ImageList;

class ChangeLink : public Object {
public:
    ChangeLink() = default;
    ~ChangeLink() override;
    ChangeLink(const ChangeLink&) = delete;
    ChangeLink& operator=(const ChangeLink&) = delete;

    // The list the link is registered with; null when none or when that list has been freed.
    ImageList* Sender() const;
    // Called after each change of the list, with the list as the sender.
    NotifyEvent OnChange;

private:
    friend class ImageList;
    ImageList* sender_ = nullptr;
    uint64_t senderSerial_ = 0;
};

class ImageList : public Component {
public:
    // Images Width x Height pixels (at least 1 x 1).
    explicit ImageList(Component* owner, int width = 16, int height = 16);
    ~ImageList() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // A new size drops every image.
    void SetSize(int width, int height);
    int Count() const { return static_cast<int>(images_.size()); }

    // Cuts Image into as many whole images as fit side by side, each from its top Height rows (rows it
    // lacks are transparent). Mask, when given, marks transparent pixels white at the same places;
    // without one every pixel shows. Returns the index of the first image added, -1 when none fits.
    int Add(const Bitmap& image, const Bitmap* mask);
    // As Add, with the pixels of MaskColor transparent (clDefault: the colour of Image's bottom-left pixel).
    int AddMasked(const Bitmap& image, fw::Color maskColor);
    // Indexes outside the list are ignored.
    void Delete(int index);
    void Clear();

    // Draws image Index with its top-left corner at (x, y), leaving what lies under its transparent
    // pixels; an index outside the list draws nothing.
    void Draw(Canvas& canvas, int x, int y, int index) const;

    // Adds the link to the listeners (taking it from any list it was on); the reverse.
    void RegisterChanges(ChangeLink& link);
    void UnRegisterChanges(ChangeLink& link);
    int ListenerCount() const { return static_cast<int>(links_.size()); }

    // Called after each change, before the links.
    NotifyEvent OnChange;

private:
    struct Image;
    int AddPieces(const Bitmap& image, const Bitmap* mask, bool byColor, uint32_t maskRGB);
    void Change();

    int width_;
    int height_;
    std::vector<std::unique_ptr<Image>> images_;
    std::vector<ChangeLink*> links_;
};

} // namespace kx::fw
