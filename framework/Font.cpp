/*
 * Holds a font's attributes, tells a listener when they change, and converts them to and from a
 * LogFont. The setters store a value and then call Changed only if it differs, so a handler sees
 * the new state and repeated values cause no notification. Assign and SetHandle write several
 * fields directly and notify at most once, after the last of them. Face substitution is a separate
 * lookup that leaves the stored name alone.
 */
#include "framework/Font.h"

#include "framework/Exception.h"
#include "framework/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace kx::fw {

namespace {

// Faces the controls ask for, and the Debian fonts (fonts-dejavu-core) drawn in their place.
constexpr std::array<std::pair<const char*, const char*>, 10> kSubstitutes = {{
    {"MS Sans Serif", "DejaVu Sans"},
    {"MS Shell Dlg", "DejaVu Sans"},
    {"System", "DejaVu Sans"},
    {"Small Fonts", "DejaVu Sans"},
    {"Arial", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"MS Serif", "DejaVu Serif"},
    {"Times New Roman", "DejaVu Serif"},
    {"Courier New", "DejaVu Sans Mono"},
}};

} // namespace

// A face without a substitute comes back unchanged.
std::string SubstituteFontFace(const std::string& face) {
    for (const auto& [original, substitute] : kSubstitutes) {
        if (SameText(face, original)) {
            return substitute;
        }
    }
    if (SameText(face, "Courier") || SameText(face, "Fixedsys") || SameText(face, "Terminal")) {
        return "DejaVu Sans Mono";
    }
    return face;
}

Font::Font() = default;

void Font::Assign(const Persistent& source) {
    const auto* other = dynamic_cast<const Font*>(&source);
    if (!other) {
        Persistent::Assign(source);
        return;
    }
    // Also covers assigning a font to itself. OnChange is neither compared nor copied, so each
    // font keeps its own listener.
    if (*this == *other) {
        return;
    }
    name_ = other->name_;
    height_ = other->height_;
    color_ = other->color_;
    style_ = other->style_;
    pitch_ = other->pitch_;
    charSet_ = other->charSet_;
    orientation_ = other->orientation_;
    Changed();
}

void Font::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void Font::SetName(const std::string& name) {
    // An empty name is ignored and the present face stays.
    if (!name.empty() && name != name_) {
        name_ = name;
        Changed();
    }
}

// The sign flips because a negative height is a character height: -12 pixels is 9 points. A
// positive cell height gives a negative size, 16 giving -12.
int Font::Size() const {
    return -MulDiv(height_, 72, ScreenPixelsPerInch);
}

void Font::SetSize(int size) {
    SetHeight(-MulDiv(size, ScreenPixelsPerInch, 72));
}

void Font::SetHeight(int height) {
    if (height != height_) {
        height_ = height;
        Changed();
    }
}

void Font::SetColor(fw::Color color) {
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void Font::SetStyle(FontStyles style) {
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void Font::SetPitch(FontPitch pitch) {
    if (pitch != pitch_) {
        pitch_ = pitch;
        Changed();
    }
}

void Font::SetCharSet(uint8_t charSet) {
    if (charSet != charSet_) {
        charSet_ = charSet;
        Changed();
    }
}

void Font::SetOrientation(int tenths) {
    if (tenths != orientation_) {
        orientation_ = tenths;
        Changed();
    }
}

// Carries the face as it was asked for, not its substitute; the colour has no place in a LogFont.
LogFont Font::Handle() const {
    LogFont d;
    d.Height = height_;
    d.Escapement = orientation_;
    d.Orientation = orientation_;
    d.Weight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    d.Italic = (style_ & fsItalic) != 0;
    d.Underline = (style_ & fsUnderline) != 0;
    d.StrikeOut = (style_ & fsStrikeOut) != 0;
    d.CharSet = charSet_;
    d.PitchAndFamily = pitch_ == FontPitch::fpFixed      ? FIXED_PITCH
                       : pitch_ == FontPitch::fpVariable ? VARIABLE_PITCH
                                                         : DEFAULT_PITCH;
    d.FaceName = name_;
    return d;
}

void Font::SetHandle(const LogFont& d) {
    // Kept for the comparison at the end, since the fields below bypass the setters.
    const Font before = *this;
    if (!d.FaceName.empty()) {
        name_ = d.FaceName;
    }
    height_ = d.Height;
    // Only Escapement is read; the description's own Orientation is ignored.
    orientation_ = d.Escapement;
    // Weight shrinks to bold or not: 600 comes back from Handle as 400, and 900 as 700.
    style_ = static_cast<FontStyles>((d.Weight >= FW_BOLD ? fsBold : 0) | (d.Italic ? fsItalic : 0) |
                                     (d.Underline ? fsUnderline : 0) | (d.StrikeOut ? fsStrikeOut : 0));
    charSet_ = d.CharSet;
    // The low two bits hold the pitch, so 0x31 counts as fixed; the value 3 falls to the default.
    const uint8_t pitch = d.PitchAndFamily & 0x03;
    pitch_ = pitch == FIXED_PITCH      ? FontPitch::fpFixed
             : pitch == VARIABLE_PITCH ? FontPitch::fpVariable
                                       : FontPitch::fpDefault;
    if (!(*this == before)) {
        Changed();
    }
}

} // namespace kx::fw
