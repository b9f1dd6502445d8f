#pragma once

#include "app/widgets/entry/ZivPictureMask.h"
#include "app/widgets/entry/Zivef.h"

#include <string>

// The base of the entry fields that edit under a picture mask. It keeps a picture mask (ZivPictureMask.h)
// over the field's own mask text and length, and builds on it: the caret keeps to the editable positions,
// a field is empty when its editable positions are blank, a number is tidied before it is validated or left,
// and the semi-literals that editing took out are put back when the field loses the focus.
namespace kx::widgets {

class TZivPictureBase : public TZivBaseEntryField {
public:
    explicit TZivPictureBase(fw::Component* owner);
    ~TZivPictureBase() override;

    // The bare value of the edit string.
    std::string GetStrippedEditString();
    // Makes sure the window exists, then merges Value into the mask as the edit string.
    void MergeWithPicture(const std::string& value) override;
    // A modified number is tidied first (see efCanClose).
    uint16_t ValidateContents(bool reportError) override;
    void WndProc(fw::Message& message) override;

protected:
    // The mask over the field's present mask text and length (its flags rebuilt when either changed).
    TZivPictureMask& Picture();

    // --- The mask's operations on this field ---
    std::string pbMergePicture(const std::string& source) { return Picture().pbMergePicture(source); }
    std::string pbStripPicture(const std::string& source) { return Picture().pbStripPicture(source); }
    std::string pbStripLiterals(const std::string& source) { return Picture().pbStripLiterals(source); }
    void pbFixDecimalPoint(std::string& s) { Picture().pbFixDecimalPoint(s); }
    bool pbIsLiteral(int n) { return Picture().pbIsLiteral(n); }
    bool pbIsSemiLiteral(int n) { return Picture().pbIsSemiLiteral(n); }
    bool pbIsNumber() { return Picture().pbIsNumber(); }
    void pbGetPictureFlags(TPictureFlags& dest) { Picture().pbGetPictureFlags(dest); }
    void pbInitPictureFlags() { Picture().pbInitPictureFlags(); }
    void pbOptimizeInitPictureFlags() { Picture().pbOptimizeInitPictureFlags(); }
    void pbCalcWidthAndPlaces(int& width, int& places) { Picture().pbCalcWidthAndPlaces(width, places); }
    // On the edit string.
    int pbCalcLength() { return Picture().pbCalcLength(GetEditString()); }
    // Tidies the edit string's number; the caret stays where it was.
    void pbFixNumber(int dotPos, int first, int last, bool fixWhole, bool fixFraction);
    void pbRemoveSemiLits();
    // Repaints when the edit string was rebuilt.
    void pbRestoreSemiLits();

    // --- The entry field's operations under a mask ---
    int efEditBegin() override;
    int efEditEnd();
    void efCaretToEnd() override;
    void efCaretToStart() override;
    void efSetCaretPos(int value) override;
    bool efFieldIsEmpty() override;
    // The display string of a field under a mask: blank while uninitialized without focus; pad and password
    // characters put in run by run.
    std::string efGetDisplayString() override;
    // Stores a new mask (an empty one is ignored) and merges the value back into it.
    virtual void efChangeMask(const std::string& mask);
    void efRemoveBadOptions() override;
    bool efCanClose(bool doValidation) override;
    void efSetTypeFlags() override;
    void CreateWnd() override;

    // The selection's end when the field last got the focus without keeping its position.
    int FocusSelEnd() const { return focusSelEnd_; }

private:
    // What the mask reads of this field.
    class MaskOwner final : public TPictureMaskOwner {
    public:
        explicit MaskOwner(TZivPictureBase& field) : field_(field) {}
        TsefOptionSet SefOptions() const override { return field_.StateFlags(); }
        void SetSefOptions(TsefOptionSet value) override { field_.SetStateFlags(value); }
        TZivEntryFieldOptions EfOptions() const override { return field_.Options(); }
        void SetEfOptions(TZivEntryFieldOptions value) override;
        TPictureDataType DataType() const override { return field_.DataType(); }
        int DecimalPlaces() const override { return field_.DecimalPlaces(); }
        const TZivIntlSup& IntlSupport() const override { return field_.IntlSupport(); }
        const TZivUserData& UserData() const override { return field_.UserData(); }

    private:
        TZivPictureBase& field_;
    };

    // With a "." in the mask, a modified picture-class field's number is tidied (NeedFocus: only while it has
    // the focus).
    void FixNumberBeforeCheck(bool needFocus);
    int DotPosition();

    MaskOwner maskOwner_;
    TZivPictureMask mask_;
    int focusSelEnd_ = 0;
    bool settingOptions_ = false;
};

} // namespace kx::widgets
