#pragma once

#include "framework/Control.h"

// A bevel: a graphic control that draws a lowered or raised line or box (a box, a frame, or one of its four
// edges) in the 3-D shadow and highlight colours, to set parts of a form apart. Lowered: shadow on the top and
// left, highlight on the bottom and right (a line: shadow, then highlight below or right of it); raised: the
// other way round. bsFrame is two such rings one pixel apart; bsSpacer draws nothing.
namespace kx::fw {

enum class BevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class BevelStyle : uint8_t { bsLowered, bsRaised };

class Bevel : public GraphicControl {
public:
    explicit Bevel(Component* owner);
    ~Bevel() override;

    BevelShape Shape() const { return shape_; }
    void SetShape(BevelShape shape);
    BevelStyle Style() const { return style_; }
    void SetStyle(BevelStyle style);

protected:
    void Paint() override;

private:
    BevelShape shape_ = BevelShape::bsBox;
    BevelStyle style_ = BevelStyle::bsLowered;
};

} // namespace kx::fw
