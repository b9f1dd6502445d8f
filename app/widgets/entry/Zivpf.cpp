#include "app/widgets/entry/Zivpf.h"

namespace kx::widgets {

TZivCustomPictureField::TZivCustomPictureField(fw::Component* owner) : TZivPictureBase(owner) {
    SetFieldClass(TZivFieldClass::fcPicture);
}

TZivCustomPictureField::~TZivCustomPictureField() = default;

void TZivCustomPictureField::Assign(const fw::Persistent& source) {
    TZivPictureBase::Assign(source);
}

void TZivCustomPictureField::SetDataType(TPictureDataType value) {
    pfSetDataType(value);
}

void TZivCustomPictureField::SetInitDateTime(bool value) {
    initDateTime_ = value;
}

void TZivCustomPictureField::SetPictureMask(const std::string& value) {
    pfSetPictureMask(value);
}

void TZivCustomPictureField::SetAsString(const std::string& value) {
    TZivPictureBase::SetAsString(value);
}

uint8_t TZivCustomPictureField::pfGetDataType() const {
    return static_cast<uint8_t>(64 + static_cast<uint8_t>(DataType()));
}

void TZivCustomPictureField::CreateParams(fw::CreateParamsRec& params) {
    TZivPictureBase::CreateParams(params);
}

void TZivCustomPictureField::CreateWnd() {
    TZivPictureBase::CreateWnd();
    createdBefore_ = true;
}

void TZivCustomPictureField::efEdit(fw::Message&, uint16_t) {}

void TZivCustomPictureField::efIncDecValue(bool, double) {}

uint16_t TZivCustomPictureField::efValidateField() {
    return 0;
}

uint16_t TZivCustomPictureField::efTransfer(std::span<uint8_t> data, TTransferDirection direction) {
    return TZivPictureBase::efTransfer(data, direction);
}

void TZivCustomPictureField::pfSetDataType(TPictureDataType value) {
    TZivBaseEntryField::SetDataType(value);
}

void TZivCustomPictureField::pfSetPictureMask(const std::string& value) {
    pictureMaskText_ = value;
}

void TZivCustomPictureField::pfSetDefaultRanges() {}

void TZivCustomPictureField::pfResetFieldProperties(TPictureDataType) {}

TPictureTypeContext TZivCustomPictureField::TypeContext() {
    return {};
}

} // namespace kx::widgets
