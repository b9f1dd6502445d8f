// The picture field on a real form with its controller, offscreen: a data type brings its code, mask and
// range; equal stored limits become the type's range when the window is made; a new window keeps the value
// and the same mask makes none; bad data types and design-time float masks are refused; dates start today on
// the first window only; Assign copies the field's settings; dates and times read text under their mask;
// validation runs the user's check after the type's; stepping needs the focus.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/Zivcmd.h"
#include "app/widgets/base/Zivdate.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"
#include "platform/WallClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using T = TPictureDataType;

// Only widens access to pfGetDataType and overrides nothing, so the tests run the field's own
// editing, validation and stepping.
class Field : public TZivPictureField {
public:
    explicit Field(fw::Component* owner) : TZivPictureField(owner) {}

    using TZivPictureField::pfGetDataType;
};

// A range limit is a raw byte buffer whose meaning depends on the data type. This copies its first
// four bytes in the machine's byte order, which avoids a misaligned or aliased read. It suits
// types whose limits are 32-bit integers; for a double the result would mean nothing.
int32_t Int32Of(const TRangeType& range) {
    int32_t value = 0;
    std::memcpy(&value, range.data(), sizeof value);
    return value;
}

// The constructor places two fields on the form but makes no window for them, so a test can choose
// type, mask and limits first and call HandleNeeded when it wants the window's creation to act on
// them.
class PictureFieldTest : public ::testing::Test {
protected:
    PictureFieldTest() {
        form.SetBounds(0, 0, 300, 200);
        controller = fw::Create<TZivController>(&form);
        // Fixed here so that date texts don't depend on the controller's default epoch; the date
        // text test passes the same 1950 to DMYtoStDate.
        controller->SetEpoch(1950);
        for (int i = 0; i < 2; ++i) {
            auto* each = fw::Create<Field>(&form);
            each->SetParent(&form);
            each->SetBounds(10, 10 + 40 * i, 130, 25);
            fields.push_back(each);
        }
        field = fields[0];
    }

    // Number fields as the program places them: the mask's length, the caret to the end.
    Field& Number(T type, const std::string& mask, uint8_t places = 0) {
        // The type goes first because it brings its own default mask and options, which would
        // replace a mask set earlier.
        field->SetDataType(type);
        field->SetPictureMask(mask);
        // A new field is 15 characters long, so the length is fitted to the mask explicitly.
        field->SetMaxLength(static_cast<uint16_t>(mask.size()));
        field->SetDecimalPlaces(places);
        // This replaces the whole set of options, so the default efoTrimBlanks is gone from fields
        // set up here.
        field->SetOptions(EfOption(efoCaretToEnd));
        field->HandleNeeded();
        return *field;
    }

    // The form has to be shown before a field can take the focus, and the messages are handled
    // before the focus is checked. A failing ASSERT in a helper returns from the helper only: the
    // test is marked as failed but its body goes on.
    void FocusFirst() {
        form.Show();
        fw::ProcessMessages();
        field->SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), field->Handle());
    }

    // The form stands before the pointers so that it exists when the constructor's body passes it
    // as owner. The pointers below only refer to the controls, and field is the same object as
    // fields[0].
    fw::Form form{nullptr};
    TZivController* controller;
    std::vector<Field*> fields;
    Field* field;
};

// No window is made here, so these are the values a field has straight from its constructor.
TEST_F(PictureFieldTest, ANewFieldIsAFifteenCharacterStringField) {
    EXPECT_EQ(field->DataType(), T::pftString);
    // The code is 64 plus the type's ordinal, so 64 itself means that pftString has ordinal 0.
    EXPECT_EQ(field->pfGetDataType(), 64);
    EXPECT_EQ(field->FieldClass(), TZivFieldClass::fcPicture);
    EXPECT_EQ(field->GetPictureMask(), "XXXXXXXXXXXXXXX");
    EXPECT_EQ(field->PictureMask(), "XXXXXXXXXXXXXXX");
    EXPECT_EQ(field->MaxLength(), 15);
    EXPECT_EQ(field->Options(), EfOption(efoCaretToEnd) | EfOption(efoTrimBlanks));
    EXPECT_TRUE(field->AutoSize());
    EXPECT_EQ(field->BorderStyle(), fw::BorderStyle::bsSingle);
    EXPECT_FALSE(field->InitDateTime());
}

// --- Data types ---

TEST_F(PictureFieldTest, ADataTypeBringsItsCodeMaskAndRange) {
    struct Case {
        const char* name;
        T type;
        std::string mask;
        int32_t low;
        int32_t high;
    };
    // The masks leave room for the widest value, sign included: -128 takes the four characters of
    // "iiii" and -2147483648 the eleven of LongInt's mask. A mask can admit more than the range
    // does, as "999" does for a byte that ends at 255. Time counts seconds, so its last value is
    // 24 * 3600 - 1 = 86399.
    const std::vector<Case> cases = {
        {"Byte", T::pftByte, "999", 0, 255},
        {"Word", T::pftWord, "99999", 0, 65535},
        {"ShortInt", T::pftShortInt, "iiii", -128, 127},
        {"LongInt", T::pftLongInt, "iiiiiiiiiii", INT32_MIN, INT32_MAX},
        {"Time", T::pftTime, ZivIntlSup().InternationalTime(false), 0, 86399},
    };
    field->HandleNeeded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetDataType(c.type);
        EXPECT_EQ(field->pfGetDataType(), 64 + static_cast<int>(c.type));
        EXPECT_EQ(field->GetPictureMask(), c.mask);
        EXPECT_EQ(field->PictureMask(), c.mask);
        EXPECT_EQ(Int32Of(field->RangeLo()), c.low);
        EXPECT_EQ(Int32Of(field->RangeHi()), c.high);
    }
    // Only the mask is checked here, since a double's limits can't be read as 32-bit integers.
    field->SetDataType(T::pftDouble);
    EXPECT_EQ(field->GetPictureMask(), "##########");
    field->SetDataType(T::pftDate);
    EXPECT_EQ(field->GetPictureMask(), ZivIntlSup().InternationalDate(false));
}

TEST_F(PictureFieldTest, ADateFieldsDefaultMaskWritesTheYearAsTheSystemsShortDateDoes) {
    struct Case {
        const char* name;
        std::string shortDate;
        std::string mask;
    };
    // The order and the separators come from the system's picture. A one-letter day or month is
    // doubled, so "d.M.yyyy" gives "dd.MM.yyyy", while the year keeps its two or four digits.
    const std::vector<Case> cases = {
        {"two digits", "MM/dd/yy", "MM/dd/yy"},
        {"four digits", "dd/MM/yyyy", "dd/MM/yyyy"},
        {"one-digit day and month, four-digit year", "d.M.yyyy", "dd.MM.yyyy"},
    };
    TZivIntlSup& intl = ZivIntlSup();
    // The international settings are one shared object, so the picture must be put back or later
    // tests would see the last case's. The loop uses EXPECT, which doesn't return on failure, so
    // the restoring line is still reached.
    const std::string saved = intl.ShortDatePicture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        intl.ShortDatePicture = c.shortDate;
        // Passing through pftString makes each pftDate a real change of type, which builds the
        // default mask from the picture just stored.
        field->SetDataType(T::pftString);
        field->SetDataType(T::pftDate);
        EXPECT_EQ(field->GetPictureMask(), c.mask);
    }
    intl.ShortDatePicture = saved;
}

TEST_F(PictureFieldTest, ALongerDefaultMaskWidensTheFieldAndAShorterOneLeavesItsLengthAndPlaces) {
    Number(T::pftWord, "999");
    field->SetDecimalPlaces(2);
    ASSERT_EQ(field->MaxLength(), 3);
    // LongInt's default mask has eleven characters, so the length grows from 3 to 11. Byte's "999"
    // is shorter than that and leaves the 11 alone.
    field->SetDataType(T::pftLongInt);
    EXPECT_EQ(field->MaxLength(), 11);
    field->SetDataType(T::pftByte);
    EXPECT_EQ(field->MaxLength(), 11);
    EXPECT_EQ(field->DecimalPlaces(), 2);
}

// A change of type adds the defaults efoCaretToEnd and efoTrimBlanks to the options in force, then
// removes those the new type doesn't accept. A word loses the trimming, a char loses both, and a
// string gets both back, while efoReadOnly stays throughout.
TEST_F(PictureFieldTest, ANewDataTypeTakesBackTheFieldsOptionsAndDropsWhatItRefuses) {
    field->HandleNeeded();
    field->SetOptions(EfOption(efoReadOnly));
    field->SetDataType(T::pftWord);
    // Blanks are no matter for numbers.
    EXPECT_EQ(field->Options(), EfOption(efoReadOnly) | EfOption(efoCaretToEnd));
    field->SetDataType(T::pftChar);
    EXPECT_EQ(field->Options(), EfOption(efoReadOnly));
    field->SetDataType(T::pftString);
    EXPECT_EQ(field->Options(), EfOption(efoReadOnly) | EfOption(efoCaretToEnd) | EfOption(efoTrimBlanks));
}

TEST_F(PictureFieldTest, ADataTypeBeyondTimeIsRefused) {
    field->HandleNeeded();
    try {
        field->SetDataType(static_cast<T>(16));
        // FAIL returns from the test, so it is reached only if the setter accepted the value.
        FAIL() << "no exception";
    } catch (const EZivException& e) {
        EXPECT_EQ(e.Message(), "Parameter value is invalid");
    }
    // The value is refused before anything changes: type and mask are still those of the new
    // field.
    EXPECT_EQ(field->DataType(), T::pftString);
    EXPECT_EQ(field->GetPictureMask(), "XXXXXXXXXXXXXXX");
}

// --- Range limits ---

TEST_F(PictureFieldTest, EqualStoredLimitsBecomeTheTypesRangeWhenTheWindowIsMade) {
    struct Case {
        const char* name;
        T type;
        int32_t storedLow;
        int32_t storedHigh;
        int32_t low;
        int32_t high;
    };
    // Equal limits count as no range at all, whatever their value: 7 and 7 on a byte become 0 to
    // 255. Limits that differ are kept, so 0 to 300 stays on a word.
    const std::vector<Case> cases = {
        {"both zero", T::pftWord, 0, 0, 0, 65535},
        {"both the same", T::pftByte, 7, 7, 0, 255},
        {"a range of its own", T::pftWord, 0, 300, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads into a form of its own, as a stored form would, with the window made
        // only after loading has ended.
        fw::Form loaded(nullptr);
        loaded.BeginLoading();
        fw::Create<TZivController>(&loaded);
        auto* each = fw::Create<Field>(&loaded);
        each->SetParent(&loaded);
        each->SetDataType(c.type);
        // The buffers start zeroed because only four bytes are copied in; equal numbers then give
        // buffers that are equal in full.
        TRangeType low{};
        TRangeType high{};
        std::memcpy(low.data(), &c.storedLow, sizeof(int32_t));
        std::memcpy(high.data(), &c.storedHigh, sizeof(int32_t));
        // The limits are read after the type is set, because the type brings its own range and
        // would overwrite them.
        each->ReadRangeLow(low);
        each->ReadRangeHigh(high);
        loaded.EndLoading();
        each->HandleNeeded();
        EXPECT_EQ(Int32Of(each->RangeLo()), c.low);
        EXPECT_EQ(Int32Of(each->RangeHi()), c.high);
    }
}

// --- Masks and windows ---

TEST_F(PictureFieldTest, TheSameMaskMakesNoNewWindowAndAnotherOneDoes) {
    Number(T::pftWord, "999");
    // The window handle tells whether the window was made again: the same handle means that the
    // setter left it alone.
    const fw::WindowHandle first = field->Handle();
    field->SetPictureMask("999");
    EXPECT_EQ(field->Handle(), first);
    // An empty mask is ignored, so neither the mask nor the window changes.
    field->SetPictureMask("");
    EXPECT_EQ(field->Handle(), first);
    EXPECT_EQ(field->GetPictureMask(), "999");
    field->SetPictureMask("9999");
    EXPECT_NE(field->Handle(), first);
    EXPECT_EQ(field->PictureMask(), "9999");
    EXPECT_EQ(field->MaxLength(), 4);
}

TEST_F(PictureFieldTest, ADesignTimeFloatMaskWithAPointIsRefused) {
    // The refusal depends on the form being in design mode; the next test sets a mask with a point
    // on a running form and it is taken.
    form.SetDesigning(true);
    field->SetDataType(T::pftDouble);
    try {
        field->SetPictureMask("###.##");
        FAIL() << "no exception";
    } catch (const EInvalidPictureMask& e) {
        EXPECT_EQ(e.Message(), "Invalid picture mask: ###.##");
    }
    EXPECT_EQ(field->GetPictureMask(), "##########");
    // Without a point the mask is taken, and the field becomes as long as it.
    field->SetPictureMask("######");
    EXPECT_EQ(field->PictureMask(), "######");
    EXPECT_EQ(field->MaxLength(), 6);
    // Other types may hold a point.
    field->SetDataType(T::pftString);
    field->SetPictureMask("XX.XX");
    EXPECT_EQ(field->PictureMask(), "XX.XX");
    EXPECT_EQ(field->MaxLength(), 5);
}

TEST_F(PictureFieldTest, AtRunTimeAFloatMaskMayHoldThePoint) {
    Number(T::pftDouble, "######", 1);
    field->SetPictureMask("###.##");
    EXPECT_EQ(field->PictureMask(), "###.##");
}

// --- Values across windows ---

TEST_F(PictureFieldTest, ANewWindowKeepsTheValue) {
    // The mask has no point, so the number of places is the field's own setting and can change
    // from 1 to 2 below. That change makes a new window, which must carry 12.5 over without an
    // error.
    Number(T::pftDouble, "######", 1);
    field->SetAsFloat(12.5);
    const fw::WindowHandle first = field->Handle();
    field->SetDecimalPlaces(2);
    ASSERT_NE(field->Handle(), first);
    EXPECT_DOUBLE_EQ(field->GetAsFloat(), 12.5);
    EXPECT_EQ(field->LastError(), 0);
    // A new mask at run time keeps it too.
    field->SetPictureMask("#######");
    EXPECT_DOUBLE_EQ(field->GetAsFloat(), 12.5);
    // A word field's number survives a wider mask.
    field->SetDataType(T::pftWord);
    // The change to a word has already reset the value, so a fresh number is stored before the
    // mask is widened.
    field->SetPictureMask("999");
    field->SetAsInteger(123);
    field->SetPictureMask("99999");
    EXPECT_EQ(field->GetAsInteger(), 123);
}

TEST_F(PictureFieldTest, ANewDataTypeStartsAtItsInitialValue) {
    // 123 would fit a byte as well, so the 0 below comes from the change of type and not from the
    // range.
    Number(T::pftWord, "999");
    field->SetAsInteger(123);
    field->SetDataType(T::pftByte);
    EXPECT_EQ(field->GetAsInteger(), 0);
    EXPECT_EQ(field->LastError(), 0);
}

TEST_F(PictureFieldTest, InitDateTimeFillsTodayOnTheFirstWindowOnly) {
    // 12 December 2026, 14:30:15 UTC.
    platform::FakeWallClock clock(1797085815);
    platform::ScopedWallClock scoped(clock);
    // Today is read through the fixed clock too, so the expected date can't drift if the test runs
    // over midnight.
    const TStDate today = CurrentDate();
    ASSERT_NE(today, BadDate);

    fw::Form loaded(nullptr);
    loaded.BeginLoading();
    fw::Create<TZivController>(&loaded);
    auto* date = fw::Create<Field>(&loaded);
    date->SetParent(&loaded);
    date->SetDataType(T::pftDate);
    date->SetInitDateTime(true);
    loaded.EndLoading();
    date->HandleNeeded();
    EXPECT_EQ(date->GetAsStDate(), today);
    // A date other than today is stored so that a second filling would show. The longer mask then
    // forces a new window, and the date must still be ten days back.
    date->SetAsStDate(today - 10);
    date->SetDecimalPlaces(1);
    date->SetPictureMask(date->GetPictureMask() + " ");
    EXPECT_EQ(date->GetAsStDate(), today - 10);

    // Without the flag a date starts blank; turning it on fills today, turning it off blanks it again.
    Field* plain = fields[1];
    plain->SetDataType(T::pftDate);
    plain->HandleNeeded();
    EXPECT_EQ(plain->GetAsStDate(), BadDate);
    plain->SetInitDateTime(true);
    EXPECT_EQ(plain->GetAsStDate(), today);
    plain->SetInitDateTime(false);
    EXPECT_EQ(plain->GetAsStDate(), BadDate);

    plain->SetDataType(T::pftTime);
    plain->SetInitDateTime(true);
    // The default time mask shows hours and minutes.
    EXPECT_EQ(plain->GetAsStTime(), CurrentTime() - CurrentTime() % 60);
}

// --- Assign ---

TEST_F(PictureFieldTest, AssignCopiesTheFieldsSettings) {
    // The settings differ from a new field's wherever that default is known from the first test,
    // so one that Assign left out would show. The type is set first because it brings a mask,
    // options and a range of its own.
    Field& source = *fields[1];
    source.SetDataType(T::pftDouble);
    source.SetPictureMask("######");
    source.SetMaxLength(6);
    source.SetAutoSize(false);
    source.SetBorderStyle(fw::BorderStyle::bsNone);
    source.SetColor(fw::clYellow);
    source.SetControlCharColor(fw::clBlue);
    source.SetDecimalPlaces(1);
    source.SetEpoch(1960);
    source.EFColors().Error().SetBackColor(fw::clLime);
    source.SetInitDateTime(true);
    source.SetOptions(EfOption(efoCaretToEnd) | EfOption(efoSoftValidation));
    source.SetPadChar('_');
    source.SetPasswordChar('#');
    source.SetRangeHiStr("300");
    source.SetRangeLoStr("-5");
    source.SetTextMargin(4);
    source.SetUninitialized(true);
    source.SetZeroDisplay(TZeroDisplay::zdHide);
    source.SetZeroDisplayValue(1.5);

    field->Assign(source);
    EXPECT_EQ(field->DataType(), T::pftDouble);
    EXPECT_FALSE(field->AutoSize());
    EXPECT_EQ(field->BorderStyle(), fw::BorderStyle::bsNone);
    EXPECT_EQ(field->GetColor(), fw::clYellow);
    EXPECT_EQ(field->ControlCharColor(), fw::clBlue);
    EXPECT_EQ(field->DecimalPlaces(), 1);
    EXPECT_EQ(field->Epoch(), 1960);
    EXPECT_EQ(field->EFColors().Error().BackColor(), fw::clLime);
    EXPECT_TRUE(field->InitDateTime());
    EXPECT_EQ(field->MaxLength(), 6);
    EXPECT_EQ(field->Options(), EfOption(efoCaretToEnd) | EfOption(efoSoftValidation));
    EXPECT_EQ(field->PadChar(), '_');
    EXPECT_EQ(field->PasswordChar(), '#');
    EXPECT_EQ(field->GetPictureMask(), "######");
    // The limits are compared with the source's text and not with "300", so the check doesn't
    // depend on how a double is written out.
    EXPECT_EQ(field->GetRangeHiStr(), source.GetRangeHiStr());
    EXPECT_EQ(field->GetRangeLoStr(), source.GetRangeLoStr());
    EXPECT_EQ(field->TextMargin(), 4);
    EXPECT_TRUE(field->Uninitialized());
    EXPECT_EQ(field->ZeroDisplay(), TZeroDisplay::zdHide);
    EXPECT_DOUBLE_EQ(field->ZeroDisplayValue(), 1.5);
}

// --- Text of dates and times ---

TEST_F(PictureFieldTest, DatesAndTimesReadTextOfTheirMasksLength) {
    field->SetDataType(T::pftDate);
    field->HandleNeeded();
    const std::string mask = field->GetPictureMask();
    // The look of an empty date is taken from the field itself, as it depends on the system's date
    // mask.
    field->SetAsStDate(BadDate);
    const std::string blank = field->GetEditString();

    const TStDate day = DMYtoStDate(24, 12, 2026, 1950);
    field->SetAsStDate(day);
    const std::string text = field->GetEditString();
    ASSERT_EQ(text.size(), mask.size());
    // Moving to the next day first proves that the text was read; otherwise an ignored call would
    // pass as well.
    field->SetAsStDate(day + 1);
    field->SetAsString(text);
    EXPECT_EQ(field->GetAsStDate(), day);
    // A text one character too long isn't cut to fit but blanks the date.
    field->SetAsString(text + " ");
    EXPECT_EQ(field->GetEditString(), blank);
    field->SetAsString(text.substr(1));
    EXPECT_EQ(field->GetEditString(), blank);

    Field& time = *fields[1];
    time.SetDataType(T::pftTime);
    time.HandleNeeded();
    time.SetAsStTime(HMStoStTime(9, 5, 0));
    const std::string clock = time.GetEditString();
    // Midnight stands in between for the same reason: 9:05 can only come back from the text.
    time.SetAsStTime(0);
    time.SetAsString(clock);
    EXPECT_EQ(time.GetAsStTime(), HMStoStTime(9, 5, 0));
    time.SetAsString("9");
    EXPECT_EQ(time.GetAsStTime(), BadTime);

    // Other types read as the entry field does.
    Number(T::pftWord, "999");
    // Two characters under a three-character mask are accepted, so the exact length is demanded of
    // dates and times and not of numbers.
    field->SetAsString("42");
    EXPECT_EQ(field->GetAsInteger(), 42);
}

// --- Validation and stepping ---

TEST_F(PictureFieldTest, TheUsersCheckFollowsTheTypesAndMaySetItsOwnCode) {
    Number(T::pftWord, "999");
    field->SetRangeHiStr("300");
    std::vector<uint16_t> seen;
    uint16_t answer = 0;
    // The handler receives the code of the type's own check and may overwrite it. With answer at 0
    // it leaves the code alone, so the range error for 400 above 300 passes through as the result.
    field->OnUserValidation = [&](fw::Object*, uint16_t& code) {
        seen.push_back(code);
        // Nothing is written while the check runs.
        field->SetAsString("7");
        if (answer != 0) {
            code = answer;
        }
    };
    field->SetAsInteger(400);
    EXPECT_EQ(field->ValidateContents(false), oeRangeError);
    field->SetAsInteger(200);
    EXPECT_EQ(field->ValidateContents(false), 0);
    answer = oeCustomError + 1;
    EXPECT_EQ(field->ValidateContents(false), oeCustomError + 1);
    // The third call starts from 0 again because 200 is in range; a code set by the handler is its
    // own answer and doesn't feed into the next check.
    EXPECT_EQ(seen, (std::vector<uint16_t>{oeRangeError, 0, 0}));
    answer = 0;
    EXPECT_EQ(field->GetAsInteger(), 200);
}

TEST_F(PictureFieldTest, SteppingNeedsTheFocusAndAValueThatSteps) {
    Number(T::pftWord, "999");
    field->SetAsInteger(5);
    // The field doesn't have the focus yet, so the step is ignored and the value stays 5.
    field->IncreaseValue(false, 1);
    EXPECT_EQ(field->GetAsInteger(), 5);
    FocusFirst();
    field->IncreaseValue(false, 1);
    EXPECT_EQ(field->GetAsInteger(), 6);
    EXPECT_TRUE(field->GetModified());
    // 6 - 10 would fall below the word's lower limit, so the step stops at 0.
    field->DecreaseValue(false, 10);
    EXPECT_EQ(field->GetAsInteger(), 0);

    Field& text = *fields[1];
    text.HandleNeeded();
    // This field is a string, whose value has no next step. Even with the focus, stepping changes
    // neither the text nor the modified flag.
    text.SetAsString("abc");
    text.SetFocus();
    fw::ProcessMessages();
    text.IncreaseValue(false, 1);
    EXPECT_EQ(text.GetAsString(), "abc");
    EXPECT_FALSE(text.GetModified());
}

TEST_F(PictureFieldTest, TheFieldsOwnCommandsStepMoveRestoreAndToggle) {
    Number(T::pftWord, "999");
    field->SetRangeHiStr("300");
    field->SetAsInteger(299);
    // The second field needs its window before the focus can move to it further down.
    fields[1]->HandleNeeded();
    FocusFirst();

    // Steps stop at the limits.
    field->ProcessCommand(ccInc, 0);
    EXPECT_EQ(field->GetAsInteger(), 300);
    field->ProcessCommand(ccInc, 0);
    EXPECT_EQ(field->GetAsInteger(), 300);
    field->SetAsInteger(0);
    field->ProcessCommand(ccDec, 0);
    EXPECT_EQ(field->GetAsInteger(), 0);

    // Up and down: nothing by default, a step under efoArrowIncDec, another field under the controller's
    // efoAutoAdvanceUpDown.
    field->ProcessCommand(ccUp, 0);
    EXPECT_EQ(field->GetAsInteger(), 0);
    EXPECT_EQ(fw::GetFocus(), field->Handle());
    field->SetOptions(field->Options() | EfOption(efoArrowIncDec));
    field->ProcessCommand(ccUp, 0);
    EXPECT_EQ(field->GetAsInteger(), 1);
    // The stepping option is taken away again so that the next ccDown shows the controller's
    // option alone.
    field->SetOptions(field->Options() & ~EfOption(efoArrowIncDec));
    controller->SetEntryOptions(controller->EntryOptions() | EfoBit(efoAutoAdvanceUpDown));
    field->ProcessCommand(ccDown, 0);
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    fields[1]->ProcessCommand(ccUp, 0);
    fw::ProcessMessages();
    // An ASSERT, because the rest relies on the focus being back here: this latest arrival is also
    // the moment whose text ccRestore brings back.
    ASSERT_EQ(fw::GetFocus(), field->Handle());

    // Insert mode flips; Restore brings back the text the field had when it got the focus.
    const bool insert = field->InsertMode();
    field->ProcessCommand(ccIns, 0);
    EXPECT_NE(field->InsertMode(), insert);
    field->ProcessCommand(ccIns, 0);
    EXPECT_EQ(field->InsertMode(), insert);
    // Read before any typing, so it is the text the field had on getting the focus. Restoring it
    // must also clear the modified flag that typing would leave.
    const std::string atFocus = field->GetEditString();
    field->ProcessCommand(ccChar, '7');
    EXPECT_NE(field->GetEditString(), atFocus);
    field->ProcessCommand(ccRestore, 0);
    EXPECT_EQ(field->GetEditString(), atFocus);
    EXPECT_FALSE(field->GetModified());
}

} // namespace
} // namespace kx::widgets
