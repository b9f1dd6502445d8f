#pragma once

#include "app/widgets/base/ZivComponent.h"
#include "framework/Bitmap.h"
#include "framework/Font.h"
#include "framework/Form.h"

#include <cstdint>
#include <string>

// The ancestor of the set's dialog components: a component without a window that carries the look of a
// dialog window (caption, font, icon, border, size and position) and gives it to a form before it shows.
namespace kx::widgets {

enum class TZivDialogPosition : uint8_t { mpCenter, mpCenterTop, mpCustom };

class TZivDialogPlacement : public fw::Persistent {
public:
    TZivDialogPosition Position = TZivDialogPosition::mpCenter;
    int Top = 10;
    int Left = 10;
    int Height = 250;
    int Width = 400;
    void Assign(const fw::Persistent& source) override;
};

enum class TZivDialogOption : uint8_t { doShowHelp, doSizeable };
using TZivDialogOptions = uint32_t; // bit n = option n
constexpr TZivDialogOptions DialogOptionBit(TZivDialogOption option) {
    return TZivDialogOptions{1} << static_cast<unsigned>(option);
}

class TZivBaseDialog : public TZivComponent {
public:
    explicit TZivBaseDialog(fw::Component* owner);
    ~TZivBaseDialog() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }
    fw::Font& GetFont() { return font_; }
    void SetFont(const fw::Font& font) { font_.Assign(font); }
    const fw::Bitmap& Icon() const { return icon_; }
    void SetIcon(const fw::Bitmap& icon) { icon_.Assign(icon); }
    TZivDialogOptions Options() const { return options_; }
    void SetOptions(TZivDialogOptions options) { options_ = options; }
    TZivDialogPlacement& Placement() { return placement_; }

    // Shows the dialog's window; the base has none (EAbstractError).
    virtual bool Execute();
    // Caption, font, icon, border, stay-on-top (when the active form is), size and position, in that order.
    void DoFormPlacement(fw::Form* form);

    fw::NotifyEvent OnHelpClick;

private:
    std::string caption_;
    fw::Font font_;
    fw::Bitmap icon_;
    TZivDialogOptions options_ = DialogOptionBit(TZivDialogOption::doSizeable);
    TZivDialogPlacement placement_;
};

} // namespace kx::widgets
