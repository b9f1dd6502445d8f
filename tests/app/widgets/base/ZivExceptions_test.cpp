// The component set's exception family and the messages its classes carry.
#include "app/widgets/base/ZivExceptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Checks the texts and the inheritance of the exception classes. Most objects are built without
// being thrown and their Message() is compared with an exact string; a selection is then thrown
// and caught by a base type. A text comes from one of three places: the class itself, a choice by
// data type number, or a message number passed by the raiser with its arguments. The date and time
// range texts also depend on the source set with SetRangePictureSource, which lives outside the
// exception objects, so a test that replaces it has to put it back.
TEST(ZivExceptionsTest, ClassesWithTheirOwnConstructorCarryTheirNumberedMessage) {
    struct Case {
        std::string message;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {ENoTimersAvailable().Message(), "No Window's timers are available"},
        {ENoControllerAssigned().Message(), "No Controller assigned"},
        {EDuplicateCommand().Message(), "Duplicate command found while adding a new command to the table"},
        {ETableNotFound().Message(), "Command table not found or command table index out of range"},
        {EInvalidDataType().Message(), "Invalid data type for this field"},
        {EInvalidDateForMask().Message(), "Invalid date value for picture mask. (Year is outside the Epoch range)"},
        {EInvalidLineOrCol().Message(), "Invalid line or column"},
        {EInvalidLineOrPara().Message(), "Invalid line or paragraph index"},
        {ERegionTooLarge().Message(), "Region is too large (> 64K)"},
        {EInvalidPageIndex().Message(), "Invalid page index value"},
        {EInvalidTabFont().Message(), "Invalid font. Non toTop oriented tabs require a True-Type font"},
        {EInvalidLabelFont().Message(), "Invalid font. Rotated text requires a True-Type font"},
        {EInvalidTriggerHandle().Message(), "Invalid trigger handle"},
        {EOnSelectNotAssigned().Message(), "OnSelect event is not assigned"},
        {EOnIsSelectedNotAssigned().Message(), "OnIsSelected event is not assigned"},
        {EInvalidFixedFont().Message(), "Invalid font assignment. Font must be a fixed font"},
        {EInvalidFontParam().Message(), "Invalid font assignemnt. Font must be a TFont or TZivFixedFont"},
        {EInvalidPictureMask("##-##").Message(), "Invalid picture mask: ##-##"},
        {EInvalidPictureMask("").Message(), "Invalid picture mask: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message, c.expected);
    }
}

TEST(ZivExceptionsTest, TheRangeMessageFollowsTheDataType) {
    // The numbers 4 to 15 have texts of their own. 3 and 16 stand just outside that range, and 0
    // and 255 are the ends of uint8_t, so the general text is checked on both sides.
    const std::vector<std::pair<uint8_t, std::string>> cases = {
        {0, "Invalid range value"},
        {3, "Invalid range value"},
        {4, "Invalid range. Enter a value between (-2147483648) and (2147483647)"},
        {5, "Invalid range. Enter a value between (0) and (65535)"},
        {6, "Invalid range. Enter a value between (-32768) and (32767)"},
        {7, "Invalid range. Enter a value between (0) and (255)"},
        {8, "Invalid range. Enter a value between (-128) and (127)"},
        {9, "Invalid range. Enter a value between (-1.7e+38) and (+1.7e+38)"},
        {10, "Invalid range. Enter a value between (-1.1e+4932) and (+1.1e+4932)"},
        {11, "Invalid range. Enter a value between (-1.7e+308) and (+1.7e+308)"},
        {12, "Invalid range. Enter a value between (-3.4e+38) and (+3.4e+38)"},
        {13, "Invalid range. Enter a value between (-9.2e+18) and (+9.2e+18)"},
        {14, "Invalid date range. Enter a value using 'MM/dd/yyyy' as the format"},
        {15, "Invalid time range. Enter a value using 'Hh:mm tt' as the format"},
        {16, "Invalid range value"},
        {255, "Invalid range value"},
    };
    for (const auto& [type, message] : cases) {
        // The cast is for the failure output: a uint8_t would be streamed as a character, not as a
        // number.
        EXPECT_EQ(EInvalidRangeValue(type).Message(), message) << static_cast<int>(type);
    }
    // The international settings supply the pictures of the user's regional settings.
    SetRangePictureSource([](bool date) { return date ? std::string("dd.MM.yyyy") : std::string("hh:mm"); });
    // Type 14 asks the source with true and type 15 with false, so a mix-up of the two pictures
    // would show here.
    EXPECT_EQ(EInvalidRangeValue(14).Message(), "Invalid date range. Enter a value using 'dd.MM.yyyy' as the format");
    EXPECT_EQ(EInvalidRangeValue(15).Message(), "Invalid time range. Enter a value using 'hh:mm' as the format");
    // The source stays in force after the test, so without this line later range messages would
    // carry the pictures above.
    SetRangePictureSource(nullptr);
}

TEST(ZivExceptionsTest, ReportViewErrorsTakeTheRaisersNumberAndArguments) {
    // Only the address of item is used; its value plays no part.
    int item = 0;
    EXPECT_EQ(EUnknownView(30392, {"By month"}).Message(), "Unknown view: By month");
    EXPECT_EQ(EItemIsNotGroup(30389, {17}).Message(), "Item at line 17 is not a group");
    EXPECT_EQ(ENoActiveView(30388).Message(), "No active view");
    // No arguments are given, and the text expected for this number is just "Unknown", whatever
    // the class is called.
    EXPECT_EQ(EGetAsFloatNotAsg(30384).Message(), "Unknown");
    const std::string withPointer = EItemNotFound(30380, {static_cast<const void*>(&item)}).Message();
    // The address differs from run to run, so only the text around it is compared. rfind with
    // position 0 can match at the start only, which makes it a test for the prefix.
    EXPECT_EQ(withPointer.rfind("Specified report view data item ", 0), 0u);
    EXPECT_NE(withPointer.find(" was not found"), std::string::npos);
    // The two spaces in a row mark where the address goes in. It must take exactly 16 characters,
    // so it needs a fixed width with leading padding.
    EXPECT_EQ(withPointer.size(), std::string("Specified report view data item  was not found").size() + 16);
}

TEST(ZivExceptionsTest, TheFamilyIsCaughtThroughItsBases) {
    EXPECT_THROW(throw EDuplicateCommand(), ECmdProcessorError);
    EXPECT_THROW(throw ETableNotFound(), EZivException);
    EXPECT_THROW(throw EInvalidLineOrCol(), EEditorError);
    EXPECT_THROW(throw EUpdatePending(30381), EReportViewError);
    EXPECT_THROW(throw ESAEOutOfBounds("out"), ESparseArrayError);
    EXPECT_THROW(throw EMenuMRUError("menu"), fw::Exception);
    try {
        throw EEditorError("editor", 7);
    } catch (const EEditorError& error) {
        // The constructor's second argument comes back as the error code, while the help context,
        // which is not given, stays 0.
        EXPECT_EQ(error.ErrorCode(), 7u);
        EXPECT_EQ(error.HelpContext(), 0);
    }
}

} // namespace
} // namespace kx::widgets
