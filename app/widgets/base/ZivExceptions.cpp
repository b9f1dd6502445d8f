/*
 * Builds exception texts from the numbered strings at the moment of construction, so a raiser
 * needs no wording of its own. The range error does more: rangeMessage picks a string by data type
 * and fills in the limits, and for dates and times it asks the picture source that
 * SetRangePictureSource holds for the whole program. A source therefore shows up only in
 * exceptions constructed after it was installed.
 */
#include "app/widgets/base/ZivExceptions.h"

#include "app/widgets/base/ZivStrings.h"

namespace kx::widgets {

namespace {

// A static inside the function is constructed on first use, so a source can be set even from
// another file's static initialiser.
RangePictureSource& rangePictures() {
    static RangePictureSource source;
    return source;
}

std::string rangePicture(bool date) {
    // An empty function tests false, which leads to the default pictures below.
    if (const RangePictureSource& source = rangePictures()) {
        return source(date);
    }
    return date ? "MM/dd/yyyy" : "Hh:mm tt";
}

std::string rangeMessage(uint8_t dataType) {
    const std::string limits = GetZivStr(SZivInvalidRange);
    switch (dataType) {
    case 4:
        // Written as a difference because 2147483648 does not fit an int, so the plain literal
        // would not be one.
        return fw::Format(limits, {-2147483647 - 1, 2147483647});
    case 5:
        return fw::Format(limits, {0, 65535});
    case 6:
        return fw::Format(limits, {-32768, 32767});
    case 7:
        return fw::Format(limits, {0, 255});
    case 8:
        return fw::Format(limits, {-128, 127});
    case 9:
        return GetZivStr(SZivInvalidRangeReal);
    case 10:
        return GetZivStr(SZivInvalidRangeExtended);
    case 11:
        return GetZivStr(SZivInvalidRangeDouble);
    case 12:
        return GetZivStr(SZivInvalidRangeSingle);
    case 13:
        return GetZivStr(SZivInvalidRangeComp);
    case 14:
        return fw::Format(GetZivStr(SZivInvalidDateRange), {rangePicture(true)});
    case 15:
        return fw::Format(GetZivStr(SZivInvalidTimeRange), {rangePicture(false)});
    default:
        // Types without a case of their own, 0 to 3 for instance, get the general text without
        // limits.
        return GetZivStr(SZivInvalidRangeValue);
    }
}

} // namespace

void SetRangePictureSource(RangePictureSource source) {
    // Replaces the source held before; an empty function brings the default pictures back.
    rangePictures() = std::move(source);
}

ENoTimersAvailable::ENoTimersAvailable() : EZivException(GetZivStr(SZivNoTimersAvailable)) {}
ENoControllerAssigned::ENoControllerAssigned() : EControllerError(GetZivStr(SZivNoControllerAssigned)) {}
EDuplicateCommand::EDuplicateCommand() : ECmdProcessorError(GetZivStr(SZivDuplicateCommand)) {}
ETableNotFound::ETableNotFound() : ECmdProcessorError(GetZivStr(SZivTableNotFound)) {}
EInvalidDataType::EInvalidDataType() : EEntryFieldError(GetZivStr(SZivInvalidDataType)) {}
EInvalidPictureMask::EInvalidPictureMask(const std::string& mask)
    : EEntryFieldError(fw::Format(GetZivStr(SZivInvalidPictureMask), {mask})) {}
EInvalidRangeValue::EInvalidRangeValue(uint8_t dataType) : EEntryFieldError(rangeMessage(dataType)) {}
EInvalidDateForMask::EInvalidDateForMask() : EEntryFieldError(GetZivStr(SZivInvalidDateForMask)) {}
EEditorError::EEditorError(const std::string& message, uint32_t errorCode)
    : EZivException(message), errorCode_(errorCode) {}
// This error and the next pass 0 as their code; the class tells them apart.
EInvalidLineOrCol::EInvalidLineOrCol() : EEditorError(GetZivStr(SZivInvalidLineOrCol), 0) {}
EInvalidLineOrPara::EInvalidLineOrPara() : EEditorError(GetZivStr(SZivInvalidLineOrPara), 0) {}
ERegionTooLarge::ERegionTooLarge() : EViewerError(GetZivStr(SZivRegionTooLarge)) {}
EInvalidPageIndex::EInvalidPageIndex() : ENotebookError(GetZivStr(SZivInvalidPageIndex)) {}
EInvalidTabFont::EInvalidTabFont() : ENotebookError(GetZivStr(SZivInvalidTabFont)) {}
EInvalidLabelFont::EInvalidLabelFont() : ERotatedLabelError(GetZivStr(SZivInvalidLabelFont)) {}
EInvalidTriggerHandle::EInvalidTriggerHandle() : ETimerPoolError(GetZivStr(SZivInvalidTriggerHandle)) {}
EOnSelectNotAssigned::EOnSelectNotAssigned() : EVirtualListBoxError(GetZivStr(SZivOnSelectNotAssigned)) {}
EOnIsSelectedNotAssigned::EOnIsSelectedNotAssigned() : EVirtualListBoxError(GetZivStr(SZivOnIsSelectedNotAssigned)) {}
// The string is used as stored, so a text with placeholders needs the constructor with arguments.
EReportViewError::EReportViewError(uint16_t stringId) : EZivException(GetZivStr(stringId)) {}
EReportViewError::EReportViewError(uint16_t stringId, std::initializer_list<fw::FormatArg> args)
    : EZivException(fw::Format(GetZivStr(stringId), args)) {}
EInvalidFixedFont::EInvalidFixedFont() : EFixedFontError(GetZivStr(SZivInvalidFixedFont)) {}
EInvalidFontParam::EInvalidFontParam() : EFixedFontError(GetZivStr(SZivInvalidFontParam)) {}

} // namespace kx::widgets
