// How the button header draws its strip of sections.
#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/lists/ZivButtonHeader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace kx::widgets {

// Renders the strip left to right into a kept bitmap and copies it to the window in one step at
// the end, so half-drawn sections don't show. PaintSection does the drawing; this loop settles
// where each part lies.
void TZivButtonHeader::Paint() {
    const int width = Width();
    const int height = Height();
    if (!bitmap_ || bitmap_->Width() != width || bitmap_->Height() != height) {
        bitmap_ = std::make_unique<fw::Bitmap>(std::max(width, 1), std::max(height, 1));
    }
    fw::Canvas& canvas = bitmap_->GetCanvas();
    canvas.SetFont(GetFont());
    canvas.GetBrush().SetColor(fw::clBtnFace);

    const int clientWidth = ClientWidth();
    const int clientHeight = ClientHeight();
    fw::Rect r{0, 0, 0, clientHeight};
    // With a border the flat styles tuck their horizontal edges under it.
    if (borderStyle_ == fw::BorderStyle::bsSingle && drawingStyle_ != TZivBHDrawingStyle::bhsDefault) {
        r.Top = -1;
        r.Bottom = clientHeight + 1;
    }
    // Each step draws one section; a step past the last section is a filler that closes the strip.
    for (int index = 0;; ++index) {
        auto* section = GetSection(index);
        const bool exists = section != nullptr;
        r.Left = r.Right;
        // Kept within 32 bits: a width near the limit is cut at the edge below like any other.
        r.Right = static_cast<int>(
            std::min<int64_t>(int64_t{r.Right} + (exists ? section->Width() : 0), std::numeric_limits<int32_t>::max()));
        // A rest of under 2 pixels goes to the current section instead of a filler. With a client
        // width of 100, a section ending at 99 is stretched to 100 and ends the loop; one ending
        // at 98 leaves a filler from 98 to 100.
        if (clientWidth - r.Right < 2 || !exists) {
            r.Right = clientWidth;
        }
        if (exists) {
            // Stored after the cut at the right edge, so it matches the area that is drawn.
            section->paintRect_ = r;
        }
        PaintSection(canvas, index, r, exists);
        if (r.Right == clientWidth) {
            break;
        }
    }
    const fw::Rect client = ClientRect();
    GetCanvas().CopyRect(client, canvas, client);
}

void TZivButtonHeader::PaintSection(fw::Canvas& canvas, int index, const fw::Rect& r, bool exists) {
    const auto* section = exists ? GetSection(index) : nullptr;
    const bool down = (style_ == TZivButtonHeaderStyle::bhsRadio && index == itemIndex_) ||
                      (style_ == TZivButtonHeaderStyle::bhsButton && index == pressed_);
    // The right edge falls 2 pixels into the next section, which is painted later and covers it,
    // so neighbours don't show a double border.
    fw::Rect widened = r;
    widened.Right += 2;
    switch (drawingStyle_) {
    case TZivBHDrawingStyle::bhsDefault: {
        const bool pushed = down || style_ == TZivButtonHeaderStyle::bhsNone;
        canvas.DrawFrameControl(r, fw::DFC_BUTTON, fw::DFCS_BUTTONPUSH | (pushed ? fw::DFCS_PUSHED : 0));
        break;
    }
    case TZivBHDrawingStyle::bhsThin: {
        fw::Rect edge = r;
        canvas.DrawEdge(edge, down ? fw::EDGE_SUNKEN : fw::EDGE_ETCHED, fw::BF_RECT | fw::BF_MIDDLE);
        break;
    }
    case TZivBHDrawingStyle::bhsFlat:
        canvas.DrawEdge(widened, down ? fw::EDGE_SUNKEN : fw::EDGE_ETCHED, fw::BF_RECT | fw::BF_MIDDLE);
        break;
    case TZivBHDrawingStyle::bhsEtched:
        if (down) {
            canvas.DrawEdge(widened, fw::EDGE_SUNKEN, fw::BF_RECT | fw::BF_MIDDLE);
        } else {
            // No vertical edges here: DrawEtchedLines adds shorter separators instead.
            canvas.DrawEdge(widened, fw::EDGE_ETCHED, fw::BF_TOP | fw::BF_BOTTOM | fw::BF_MIDDLE);
            DrawEtchedLines(canvas, index, r, exists);
        }
        break;
    }
    // The filler has a background but no text or image.
    if (!section) {
        return;
    }

    fw::Rect text{r.Left + 2, r.Top + 2, r.Right - 4, r.Bottom - 1};
    uint32_t flags = section->Alignment() == TZivSectionAlignment::taRightJustify ? fw::DT_RIGHT
                     : section->Alignment() == TZivSectionAlignment::taCenter     ? fw::DT_CENTER
                                                                                  : fw::DT_LEFT;
    flags |= wordWrap_ ? fw::DT_WORDBREAK : fw::DT_SINGLELINE | fw::DT_VCENTER;

    int imageIndex = section->ImageIndex();
    // An index the image list can't serve becomes -1, so no room is reserved for it.
    if (!images_ || imageIndex < 0 || imageIndex >= images_->Count()) {
        imageIndex = -1;
    }
    if (images_ && imageIndex != -1 && images_->Width() != 0 && images_->Height() != 0) {
        // The image takes the right end of the text area. For a section from 0 to 100 the text
        // runs from 2 to 96; a 16-pixel image cuts that to 78 and is drawn at 80.
        text.Right -= images_->Width() + 2;
        const int top =
            text.Height() > images_->Height() ? text.Top + (text.Height() - images_->Height()) / 2 : text.Top;
        images_->Draw(canvas, text.Right + 2, top, imageIndex);
    }
    // The margin applies only if some width is left between the two sides: a width of 40 takes a
    // margin of 19 but not 20.
    if (text.Width() / 2 > textMargin_) {
        text.Left += textMargin_;
        text.Right -= textMargin_;
    }
    auto* shown = GetSection(index);
    // Cleared before the early return, so an empty caption leaves no text from an earlier paint.
    shown->shownCaption_.clear();
    if (section->Caption().empty()) {
        return;
    }
    // Captions are drawn whole, however long: no fixed buffer cuts them.
    std::string caption = section->Caption();
    if (!wordWrap_) {
        caption = GetDisplayString(canvas, caption, 1, text.Width());
    }
    DoOnChangeTextAttr(canvas, index);
    canvas.DrawText(caption, text, flags);
    shown->shownCaption_ = caption;
}

void TZivButtonHeader::DrawEtchedLines(fw::Canvas& canvas, int index, const fw::Rect& r, bool exists) {
    auto line = [&canvas](fw::Color color, int x1, int y1, int x2, int y2) {
        canvas.GetPen().SetColor(color);
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    // The selected section's sunken edge already marks this boundary, so the separator before it
    // is left out.
    const bool nextSelected = style_ == TZivButtonHeaderStyle::bhsRadio && index + 1 == itemIndex_;
    if (exists && !nextSelected) {
        line(fw::clBtnShadow, r.Right - 2, r.Top + 3, r.Right - 2, r.Bottom - 3);
        line(fw::clBtnHighlight, r.Right - 1, r.Top + 3, r.Right - 1, r.Bottom - 3);
    }
    // The first part has no left neighbour to draw a separator, so it draws its own left edge.
    // With no sections at all, the filler has index 0 and does this.
    if (index == 0) {
        line(fw::clBtnShadow, r.Left, r.Top + 1, r.Left, r.Bottom - 1);
        line(fw::clBtnHighlight, r.Left + 1, r.Top + 1, r.Left + 1, r.Bottom - 2);
    }
    if (!exists) {
        line(fw::clBtnShadow, r.Right - 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
}

} // namespace kx::widgets
