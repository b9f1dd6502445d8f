/*
 * Declares a tree of exception types in which the class itself carries the meaning: a handler can
 * catch one error, a group such as EEntryFieldError, or everything through EZivException. Group
 * bases such as EControllerError accept a ready text, while leaves such as EInvalidDataType fix
 * their own. Two groups carry more: EEditorError keeps a number beside the text, and the report
 * view errors choose their text by string number at the place of the throw.
 */
#pragma once

#include "framework/Exception.h"
#include "framework/Format.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// The component set's exception family, rooted at EZivException. Classes with a constructor of their own
// take their message from the set's numbered strings.
namespace kx::widgets {

// Inheriting the constructors lets derived groups pass on whatever the framework's exception
// accepts without repeating it.
class EZivException : public fw::Exception {
public:
    using fw::Exception::Exception;
};

class ENoTimersAvailable : public EZivException {
public:
    ENoTimersAvailable();
};

// Thrown directly it takes the raiser's text; caught, it also covers ENoControllerAssigned.
class EControllerError : public EZivException {
public:
    using EZivException::EZivException;
};

class ENoControllerAssigned : public EControllerError {
public:
    ENoControllerAssigned();
};

class ECmdProcessorError : public EZivException {
public:
    using EZivException::EZivException;
};

class EDuplicateCommand : public ECmdProcessorError {
public:
    EDuplicateCommand();
};

class ETableNotFound : public ECmdProcessorError {
public:
    ETableNotFound();
};

// Catching this covers the errors for data types, picture masks, range values and dates that do
// not suit a mask.
class EEntryFieldError : public EZivException {
public:
    using EZivException::EZivException;
};

class EInvalidDataType : public EEntryFieldError {
public:
    EInvalidDataType();
};

class EInvalidPictureMask : public EEntryFieldError {
public:
    // The mask is formatted into the text, so the exception keeps no reference to the string
    // passed in.
    explicit EInvalidPictureMask(const std::string& mask);
};

// The message follows the entry field's data type (its ordinal: 4 LongInt ... 15 Time).
class EInvalidRangeValue : public EEntryFieldError {
public:
    // The number chooses the text and its limits, 7 for instance giving 0 to 255; it is not kept
    // in the object.
    explicit EInvalidRangeValue(uint8_t dataType);
};

// The date picture (for dates) and time picture (for times) that EInvalidRangeValue quotes. The
// international settings install theirs; until then the pictures of the default regional settings,
// "MM/dd/yyyy" and "Hh:mm tt", are quoted.
using RangePictureSource = std::function<std::string(bool date)>;
// Shared by the whole program; exceptions built before the call keep the text they have.
void SetRangePictureSource(RangePictureSource source);

class EInvalidDateForMask : public EEntryFieldError {
public:
    EInvalidDateForMask();
};

// No constructors are inherited here, so derived classes have to supply both a text and a code.
class EEditorError : public EZivException {
public:
    EEditorError(const std::string& message, uint32_t errorCode);
    // 0 for the two derived classes below, which are told apart by type.
    uint32_t ErrorCode() const { return errorCode_; }

private:
    uint32_t errorCode_;
};

class EInvalidLineOrCol : public EEditorError {
public:
    EInvalidLineOrCol();
};

class EInvalidLineOrPara : public EEditorError {
public:
    EInvalidLineOrPara();
};

class EViewerError : public EZivException {
public:
    using EZivException::EZivException;
};

class ERegionTooLarge : public EViewerError {
public:
    ERegionTooLarge();
};

class ENotebookError : public EZivException {
public:
    using EZivException::EZivException;
};

class EInvalidPageIndex : public ENotebookError {
public:
    EInvalidPageIndex();
};

class EInvalidTabFont : public ENotebookError {
public:
    EInvalidTabFont();
};

class ERotatedLabelError : public EZivException {
public:
    using EZivException::EZivException;
};

class EInvalidLabelFont : public ERotatedLabelError {
public:
    EInvalidLabelFont();
};

class ETimerPoolError : public EZivException {
public:
    using EZivException::EZivException;
};

class EInvalidTriggerHandle : public ETimerPoolError {
public:
    EInvalidTriggerHandle();
};

class EVirtualListBoxError : public EZivException {
public:
    using EZivException::EZivException;
};

class EOnSelectNotAssigned : public EVirtualListBoxError {
public:
    EOnSelectNotAssigned();
};

class EOnIsSelectedNotAssigned : public EVirtualListBoxError {
public:
    EOnIsSelectedNotAssigned();
};

// The report view's errors: the raiser passes the string number and, for texts with placeholders, their
// arguments (for example EUnknownView(30392, {name})).
class EReportViewError : public EZivException {
public:
    // Being explicit, it keeps a plain integer from turning into an exception unnoticed.
    explicit EReportViewError(uint16_t stringId);
    EReportViewError(uint16_t stringId, std::initializer_list<fw::FormatArg> args);
};

// This and the classes down to EOnFilterNotAsgnd differ only in type: the raiser has to pass the
// string number that goes with the class, since nothing checks the pair.
class EUnknownView : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class EItemNotFound : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class EItemAlreadyAdded : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class EUpdatePending : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class EItemIsNotGroup : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class ELineNoOutOfRange : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class ENotMultiSelect : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class EItemNotInIndex : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class ENoActiveView : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class EOnCompareNotAsgnd : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class EGetAsFloatNotAsg : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

class EOnFilterNotAsgnd : public EReportViewError {
public:
    using EReportViewError::EReportViewError;
};

// Unlike the report view errors, this group takes finished texts, not string numbers.
class ESparseArrayError : public EZivException {
public:
    using EZivException::EZivException;
};

class ESAEAtMaxSize : public ESparseArrayError {
public:
    using ESparseArrayError::ESparseArrayError;
};

class ESAEOutOfBounds : public ESparseArrayError {
public:
    using ESparseArrayError::ESparseArrayError;
};

// Accepts a raiser's own text, while both derived classes below look theirs up.
class EFixedFontError : public EZivException {
public:
    using EZivException::EZivException;
};

class EInvalidFixedFont : public EFixedFontError {
public:
    EInvalidFixedFont();
};

class EInvalidFontParam : public EFixedFontError {
public:
    EInvalidFontParam();
};

class EMenuMRUError : public EZivException {
public:
    using EZivException::EZivException;
};

} // namespace kx::widgets
