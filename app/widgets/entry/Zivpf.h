#pragma once

#include "app/widgets/entry/ZivFieldEditor.h"
#include "app/widgets/entry/ZivPictureTypes.h"
#include "app/widgets/entry/Zivpb.h"

#include <string>

// The picture field: the entry field forms place. It edits a value of one data type under a picture mask,
// with range limits, and keeps its value when its window is made again (a new data type, mask or number of
// decimal places re-creates the window).
//
// Editing goes through the picture editor (ZivFieldEditor.h); checking, converting and stepping the value
// through the per-type rules (ZivPictureTypes.h).
//
// Settled choices:
//   - A new data type joins Options with the field's own defaults [efoCaretToEnd, efoTrimBlanks]; the option
//     check then takes away what the type does not take (numbers, dates and times drop efoTrimBlanks, Char,
//     Boolean and YesNo both).
//   - A new data type brings its default mask. MaxLength grows to a longer mask and otherwise stays;
//     DecimalPlaces stays. The new window starts at the type's initial value: the old value is not carried
//     over into another type. A new mask or number of decimal places keeps the value.
//   - ccInc and ccDec (and ccUp/ccDown under efoArrowIncDec) step by 1 without wrapping: a step stops at the
//     limit.
//   - A String field with efoTrimBlanks gives its text without the blanks around it.
//   - Assign copies MaxLength once more after the mask when the mask the new data type brought refused it.
namespace kx::widgets {

class TZivCustomPictureField : public TZivPictureBase {
public:
    explicit TZivCustomPictureField(fw::Component* owner);
    ~TZivCustomPictureField() override;

    // Copies another picture field's settings (see the source for the list and order); anything else goes
    // to the base class.
    void Assign(const fw::Persistent& source) override;

    TPictureDataType DataType() const { return TZivBaseEntryField::DataType(); }
    // An ordinal beyond pftTime raises EZivException "Parameter value is invalid".
    void SetDataType(TPictureDataType value);
    bool InitDateTime() const { return initDateTime_; }
    void SetInitDateTime(bool value);
    // The mask as set (the field's working mask may be cut to 255 characters).
    const std::string& GetPictureMask() const { return pictureMaskText_; }
    void SetPictureMask(const std::string& value);
    // Date and Time fields read text of the mask's length under their mask; others as the entry field does.
    void SetAsString(const std::string& value) override;

    // The data type code: 64 plus the ordinal.
    uint8_t pfGetDataType() const;

protected:
    void CreateParams(fw::CreateParamsRec& params) override;
    void CreateWnd() override;

    void efEdit(fw::Message& message, uint16_t command) override;
    void efIncDecValue(bool wrap, double delta) override;
    uint16_t efValidateField() override;
    uint16_t efTransfer(std::span<uint8_t> data, TTransferDirection direction) override;

    void pfSetDataType(TPictureDataType value);
    void pfSetPictureMask(const std::string& value);
    void pfSetDefaultRanges();
    void pfResetFieldProperties(TPictureDataType type);

    // What the per-type rules read of this field.
    TPictureTypeContext TypeContext();

private:
    // A Date field takes today, a Time field the present time.
    void StartAtNow();

    bool initDateTime_ = false;
    std::string pictureMaskText_ = "XXXXXXXXXXXXXXX";
    // The window was made before: a new one takes the value the old one held.
    bool createdBefore_ = false;
};

// The field as forms place it.
class TZivPictureField : public TZivCustomPictureField {
public:
    explicit TZivPictureField(fw::Component* owner) : TZivCustomPictureField(owner) {}
};

} // namespace kx::widgets
