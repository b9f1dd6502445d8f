#pragma once

#include "framework/Persistent.h"
#include "framework/Types.h"

#include <cstdint>
#include <string>

// Fonts by face name, size and style. Face names the controls ask for that this system lacks are
// drawn with a substitute (SubstituteFontFace); every font is scalable, so each counts as TrueType.
namespace kx::fw {

enum FontStyleBits : uint8_t { fsBold = 0x01, fsItalic = 0x02, fsUnderline = 0x04, fsStrikeOut = 0x08 };
using FontStyles = uint8_t;

enum class FontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

constexpr int ScreenPixelsPerInch = 96;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t DEFAULT_PITCH = 0;
constexpr uint8_t FIXED_PITCH = 1;
constexpr uint8_t VARIABLE_PITCH = 2;

// A font description as the drawing layer takes it: Height < 0 is the character height in pixels,
// Height > 0 the cell height; Escapement turns the text, in tenths of a degree counter-clockwise.
struct LogFont {
    int Height = 0;
    int Width = 0;
    int Escapement = 0;
    int Orientation = 0;
    int Weight = FW_NORMAL;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    uint8_t CharSet = DEFAULT_CHARSET;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = DEFAULT_PITCH;
    std::string FaceName;
    friend bool operator==(const LogFont&, const LogFont&) = default;
};

// The face actually used to draw Face.
std::string SubstituteFontFace(const std::string& face);

class Font : public Persistent {
public:
    Font();

    void Assign(const Persistent& source) override;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    // Points at the screen's 96 pixels per inch; the character height is -Size * 96 / 72.
    int Size() const;
    void SetSize(int size);
    int Height() const { return height_; }
    void SetHeight(int height);
    fw::Color GetColor() const { return color_; }
    void SetColor(fw::Color color);
    FontStyles Style() const { return style_; }
    void SetStyle(FontStyles style);
    FontPitch Pitch() const { return pitch_; }
    void SetPitch(FontPitch pitch);
    uint8_t CharSet() const { return charSet_; }
    void SetCharSet(uint8_t charSet);
    // Text direction in tenths of a degree (0 = left to right).
    int Orientation() const { return orientation_; }
    void SetOrientation(int tenths);

    // The font as a description, and the font made from one (colour kept).
    LogFont Handle() const;
    void SetHandle(const LogFont& description);

    NotifyEvent OnChange;

    friend bool operator==(const Font& a, const Font& b) {
        return a.name_ == b.name_ && a.height_ == b.height_ && a.color_ == b.color_ && a.style_ == b.style_ &&
               a.pitch_ == b.pitch_ && a.charSet_ == b.charSet_ && a.orientation_ == b.orientation_;
    }

private:
    void Changed();

    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    fw::Color color_ = clWindowText;
    FontStyles style_ = 0;
    FontPitch pitch_ = FontPitch::fpDefault;
    uint8_t charSet_ = DEFAULT_CHARSET;
    int orientation_ = 0;
};

} // namespace kx::fw
