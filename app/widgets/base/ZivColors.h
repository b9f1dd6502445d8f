#pragma once

#include "framework/Persistent.h"
#include "framework/Types.h"

#include <utility>

// A text and background colour pair with remembered defaults. Controls own one per visual state (an entry
// field's disabled, error and highlight colours, a list's header, protected and selected colours) and
// repaint when it raises OnColorChange.
//
// UseDefault says the pair still shows its defaults: setting a colour to anything but its default clears
// it; setting a colour back to its default leaves it as it is; setting it true puts both defaults back.
namespace kx::widgets {

class TZivColors : public fw::Persistent {
public:
    // Note the order: the default text colour comes first.
    TZivColors(fw::Color defaultTextColor, fw::Color defaultBackColor);
    TZivColors(const TZivColors&) = delete;
    TZivColors& operator=(const TZivColors&) = delete;

    // From another pair: its background and then its text colour, through the setters (at most two change
    // events). From anything else: the framework's refusal (EConvertError).
    void Assign(const fw::Persistent& source) override;

    fw::Color BackColor() const { return backColor_; }
    void SetBackColor(fw::Color value);
    fw::Color TextColor() const { return textColor_; }
    void SetTextColor(fw::Color value);
    bool UseDefault() const { return useDefault_; }
    void SetUseDefault(bool value);

    // Set by the owning control; raised (with the pair as sender) after a colour changes.
    const fw::NotifyEvent& OnColorChange() const { return onColorChange_; }
    void SetOnColorChange(fw::NotifyEvent event) { onColorChange_ = std::move(event); }

    // Puts both defaults back, without a change event.
    virtual void ResetToDefaultColors();

protected:
    virtual void DoOnColorChange();

private:
    // Stores Value in Color (whose default is Default), clearing UseDefault when Value is not the default.
    void SetColor(fw::Color& color, fw::Color defaultColor, fw::Color value);

    fw::Color backColor_;
    fw::Color textColor_;
    bool useDefault_ = true;
    fw::NotifyEvent onColorChange_;
    fw::Color defaultBackColor_;
    fw::Color defaultTextColor_;
};

} // namespace kx::widgets
