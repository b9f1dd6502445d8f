// The entry field core on a real form with its controller, offscreen: value access by data type with its
// type errors, cuts and parse errors; range limits as text and as their 10 stored bytes; data sizes and
// initial values; options, the epoch and the length limit; validation with its posted error report shown
// once through the message box, the focus given back through the posted focus move, and soft validation
// that lets the focus go.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/entry/Zivef.h"
#include "app/widgets/entry/Zivpb.h"
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using T = TPictureDataType;

// An entry field with the plainest transfer: the value buffer is kept as it is given, and a String's text
// becomes the edit string. Its check answers the code the test sets, counting the calls.
class PlainField : public TZivBaseEntryField {
public:
    explicit PlainField(fw::Component* owner) : TZivBaseEntryField(owner) {}

    using TZivBaseEntryField::ClearSef;
    using TZivBaseEntryField::efCanClose;
    using TZivBaseEntryField::efLong2Str;
    using TZivBaseEntryField::efStr2Long;
    using TZivBaseEntryField::SetEditString;
    using TZivBaseEntryField::SetFieldClass;
    using TZivBaseEntryField::SetPictureMaskText;
    using TZivBaseEntryField::SetSef;

    // Zero stands for a valid field. A non-zero code makes the value getters answer zero as well,
    // because they run the check after reading, so a test sets it after storing the value it wants
    // to see withheld.
    uint16_t code = 0;
    // Tests compare this with 0 to prove that an earlier step, such as the required-field check or
    // the buffer size check, stopped before the field's own check ran.
    int validations = 0;
    // Holds exactly the bytes of the last set transfer, so its size shows what the base class
    // passed on. It stays empty until a set transfer arrives, and the tests of refused values rely
    // on that to show nothing was written.
    std::vector<uint8_t> stored;
    // Codes of the report messages in order of arrival, noted before the base class handles them.
    // The focus test compares the whole list, so a report delivered twice would show even if only
    // one box appeared.
    std::vector<uint16_t> reported;

    // The override does its own work first and then passes the message on, so the base class
    // already sees the flags as changed here. Messages not named in the switch go straight
    // through.
    void WndProc(fw::Message& message) override {
        TZivController* controller = Controller();
        switch (message.Msg) {
        case OM_REPORTERROR:
            reported.push_back(static_cast<uint16_t>(message.WParam));
            break;
        case fw::WM_SETFOCUS:
            // What the field's focus handling does with the controller's pending error: a field entered
            // while another field's error is pending leaves it; the field in error clears it.
            if (controller && !(controller->ErrorPending() && !HasSef(sefErrorPending))) {
                controller->SetErrorPending(false);
            }
            // This must follow the test above, which reads the same flag. Cleared first, the field
            // in error would look like any other field entered during a pending error, and the
            // controller's pending state would survive the return of the focus.
            ClearSef(sefErrorPending);
            ClearSef(sefRetainPos);
            break;
        case fw::WM_KILLFOCUS:
            // Leaving for another control of the form validates the field.
            if (!HasSef(sefErrorPending) && efIsSibling(message.WParam)) {
                // The answer is not used, because the focus change is already under way and cannot
                // be stopped from here. A failing field gets the focus back later, through the
                // message that efCanClose posts.
                efCanClose(true);
            }
            break;
        default:
            break;
        }
        // Handled messages reach the base class too. It is the base class that turns
        // OM_REPORTERROR into a message box or an OnError call, so returning early from the switch
        // would leave the report tests with nothing to see.
        TZivBaseEntryField::WndProc(message);
    }

protected:
    // Keys and increments do nothing in this field. Tests change its text through SetEditString
    // and its value through the setters, which keeps keyboard editing out of what they measure.
    void efEdit(fw::Message&, uint16_t) override {}
    void efIncDecValue(bool, double) override {}
    uint16_t efValidateField() override {
        ++validations;
        return code;
    }
    // Get and set mirror each other on the stored bytes, and the base class is called afterwards
    // for either direction, and for others too, with its result returned. A direction that is
    // neither get nor set leaves the stored bytes and the edit string alone.
    uint16_t efTransfer(std::span<uint8_t> data, TTransferDirection direction) override {
        if (direction == TTransferDirection::otdGetData) {
            // Zeroing first means a buffer larger than the stored bytes gets a defined tail. A
            // field that never received a value therefore reads as zeros, not as whatever the
            // caller had in the buffer.
            std::fill(data.begin(), data.end(), 0);
            // The smaller of the two sizes bounds the copy, so it neither reads past the stored
            // bytes nor writes past the caller's buffer, for instance after the data type changed
            // from a 4-byte to a 2-byte one.
            std::copy_n(stored.begin(), std::min(stored.size(), data.size()), data.begin());
        } else if (direction == TTransferDirection::otdSetData) {
            stored.assign(data.begin(), data.end());
            if (DataType() == T::pftString) {
                // The text ends at the first zero byte, or at the end of the span when there is
                // none. With 16 bytes holding "abc" and thirteen zeros, the edit string is the
                // three characters and carries no trailing zeros into length or caret checks.
                SetEditString(std::string(data.begin(), std::find(data.begin(), data.end(), 0)));
            }
        }
        return TZivBaseEntryField::efTransfer(data, direction);
    }
};

struct MessageBoxSeen {
    std::string text;
    std::string caption;
    // Equality over both texts lets a test compare the whole vector of boxes in one step, which
    // checks the number of boxes, their order and their wording together.
    friend bool operator==(const MessageBoxSeen&, const MessageBoxSeen&) = default;
};

// Each test gets a new form with one controller and two entry fields. The second field is there to
// take the focus away from the first, and the recorded boxes stand in for what a user would have
// seen.
class EntryFieldTest : public ::testing::Test {
protected:
    EntryFieldTest() {
        // The handler goes in before any control exists, so an error reported at any point of a
        // test is recorded and answered with OK at once. A real box would wait for a user and hang
        // an unattended run.
        previousBox = fw::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, uint32_t) {
            boxes.push_back({text, caption});
            return fw::IDOK;
        });
        form.SetBounds(0, 0, 300, 200);
        controller = fw::Create<TZivController>(&form);
        // A known epoch that differs from the years the epoch test sets later, so that an answer
        // of 1950 can be traced to the controller and not to the field.
        controller->SetEpoch(1950);
        // The two fields sit at tops 10 and 50 with a height of 25, so they do not overlap. Both
        // are created with the form as owner, and the fixture keeps plain pointers that it never
        // deletes.
        for (int i = 0; i < 2; ++i) {
            auto* field = fw::Create<PlainField>(&form);
            field->SetParent(&form);
            field->SetBounds(10, 10 + 40 * i, 130, 25);
            fields.push_back(field);
        }
        field = fields[0];
        // The first field needs its window up front, since tests post messages to its handle or
        // compare the handle before and after a change without showing the form.
        field->HandleNeeded();
    }
    // The handler captures this fixture, so it has to be taken out before the members go. The
    // destructor body runs first and the form is destroyed last, after the vector of boxes; a box
    // raised during that teardown would otherwise be pushed into a dead vector.
    ~EntryFieldTest() override { fw::SetMessageBoxHandler(previousBox); }

    // Returns the same field each time, not a new one. The stored bytes, the check's code and the
    // call count carry over from one type to the next within a test, while the range is replaced
    // by the new type's default.
    PlainField& Typed(T type) {
        field->SetDataType(type);
        return *field;
    }

    // Messages are pumped once after showing and again after setting the focus, so the posted work
    // of both steps is finished before a test begins. The assertion at the end leaves only this
    // helper when it fails; the calling test goes on and fails in its own checks.
    void ShowWithFocusOnFirst() {
        form.Show();
        fw::ProcessMessages();
        fields[0]->SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), fields[0]->Handle());
    }

    fw::Form form{nullptr};
    TZivController* controller;
    std::vector<PlainField*> fields;
    // Shorthand for fields[0], used by the tests that need just one field.
    PlainField* field;
    std::vector<MessageBoxSeen> boxes;
    fw::MessageBoxHandler previousBox;
};

// Puts the bytes of a value at the front of a zeroed 10-byte range, in the machine's byte order.
// On a little-endian machine the 16-bit value 65000, hexadecimal FDE8, becomes E8 FD followed by
// eight zeros, so no stray bytes can disturb a comparison of whole ranges.
template <typename V> TRangeType RangeOf(V value) {
    TRangeType range{};
    // A type wider than 10 bytes would be cut silently by the copy. Long double is let through
    // although its size is usually 12 or 16, because the x87 extended format has 10 bytes of
    // content and the rest is padding.
    static_assert(sizeof(V) <= 10 || std::is_same_v<V, long double>);
    std::memcpy(range.data(), &value, std::min<size_t>(sizeof(V), 10));
    return range;
}

// The inverse of RangeOf for an extended limit. Only 10 bytes are copied because the range has no
// more; the padding of the long double plays no part when the value is compared.
long double ExtendedOf(const TRangeType& range) {
    long double value = 0;
    std::memcpy(&value, range.data(), 10);
    return value;
}

// Reads the first four bytes as a signed number, the form in which integer, date and time limits
// are kept in the range.
int32_t Int32Of(const TRangeType& range) {
    int32_t value = 0;
    std::memcpy(&value, range.data(), 4);
    return value;
}

// --- Defaults ---

TEST_F(EntryFieldTest, ANewFieldHoldsItsDefaults) {
    // Built with neither owner nor parent, so it has no window and shows what the constructor
    // alone sets. The fixture's own field would not do, as its bounds have been set and its window
    // made.
    PlainField fresh(nullptr);
    EXPECT_TRUE(fresh.AutoSize());
    EXPECT_EQ(fresh.BorderStyle(), fw::BorderStyle::bsSingle);
    EXPECT_EQ(fresh.ControlCharColor(), fw::clRed);
    EXPECT_EQ(fresh.DecimalPlaces(), 0);
    EXPECT_EQ(fresh.MaxLength(), 15);
    EXPECT_EQ(fresh.Options(), EfOption(efoCaretToEnd) | EfOption(efoTrimBlanks));
    EXPECT_EQ(fresh.PadChar(), ' ');
    EXPECT_EQ(fresh.PasswordChar(), '*');
    EXPECT_EQ(fresh.TextMargin(), 2);
    EXPECT_FALSE(fresh.Uninitialized());
    EXPECT_EQ(fresh.ZeroDisplay(), TZeroDisplay::zdShow);
    EXPECT_EQ(fresh.DataType(), T::pftString);
    EXPECT_EQ(fresh.FieldClass(), TZivFieldClass::fcSimple);
    EXPECT_EQ(fresh.PictureMask(), "X");
    EXPECT_EQ(fresh.StateFlags(), kSefDefOptions);
    // A String has no limits, so the range bytes stay zero. The types with limits get their
    // defaults when SetDataType is called, which has not happened here.
    EXPECT_EQ(fresh.RangeHi(), TRangeType{});
    EXPECT_EQ(fresh.Width(), 130);
    EXPECT_EQ(fresh.Height(), 25);
    EXPECT_TRUE(fresh.TabStop());
    EXPECT_EQ(fresh.GetColor(), fw::clWindow);
    EXPECT_FALSE(fresh.ParentColor());
    EXPECT_EQ(fresh.GetCursor(), fw::crIBeam);
    EXPECT_EQ(fresh.EFColors().Disabled().TextColor(), fw::clGrayText);
    EXPECT_EQ(fresh.EFColors().Disabled().BackColor(), fw::clWindow);
    EXPECT_EQ(fresh.EFColors().Error().TextColor(), fw::clBlack);
    EXPECT_EQ(fresh.EFColors().Error().BackColor(), fw::clRed);
    EXPECT_EQ(fresh.EFColors().Highlight().TextColor(), fw::clHighlightText);
    EXPECT_EQ(fresh.EFColors().Highlight().BackColor(), fw::clHighlight);
    EXPECT_NE(fresh.CaretIns(), nullptr);
    EXPECT_NE(fresh.CaretOvr(), nullptr);
}

// Source and target start from the same defaults and differ in two colours, the error background
// and the highlight text. The count of two therefore covers exactly the changed colours; a notice
// for an equal one would raise it. The disabled text colour is checked to show that an untouched
// pair keeps its default.
TEST(EfColorsTest, AssignCopiesThePairsAndRefusesOtherKinds) {
    TZivEfColors source;
    source.Error().SetBackColor(fw::clBlue);
    source.Highlight().SetTextColor(fw::clYellow);
    TZivEfColors target;
    int changes = 0;
    target.SetOnColorChange([&](fw::Object*) { ++changes; });
    target.Assign(source);
    EXPECT_EQ(target.Error().BackColor(), fw::clBlue);
    EXPECT_EQ(target.Highlight().TextColor(), fw::clYellow);
    EXPECT_EQ(target.Disabled().TextColor(), fw::clGrayText);
    EXPECT_EQ(changes, 2);
    // Borders are a persistent object of a different kind, so there is nothing to copy from them.
    // The framework answers with its conversion error instead of ignoring the call.
    TZivBorders other;
    EXPECT_THROW(target.Assign(other), fw::EConvertError);
}

// --- Default ranges and their text ---

struct DefaultRangeCase {
    // Becomes the last part of the test's name through the lambda at the end of the instantiation.
    // GoogleTest accepts letters, digits and underscores there, and two rows of one suite must not
    // share a name.
    const char* name;
    T type;
    const char* low;
    const char* high;
    // What GetDataSize answers in bytes. For a String this is the maximum length plus a closing
    // zero, so the default length of 15 gives 16.
    uint16_t dataSize;
};
// GoogleTest finds this overload through the namespace of its argument and prints the case's name
// in messages. Without it the struct would be dumped as raw bytes, so it has to stay in the same
// namespace as the struct.
void PrintTo(const DefaultRangeCase& c, std::ostream* out) {
    *out << c.name;
}

// Joins the fixture's form and fields with a parameter. A class of its own is needed for each
// table, because GoogleTest does not allow plain and parameterized tests in one suite, and each
// table has its own row type.
class EntryFieldDefaultRangeTest : public EntryFieldTest, public ::testing::WithParamInterface<DefaultRangeCase> {};

TEST_P(EntryFieldDefaultRangeTest, SettingTheTypePutsItsDefaultRangeAndDataSizeInPlace) {
    const DefaultRangeCase& c = GetParam();
    Typed(c.type);
    EXPECT_EQ(field->GetRangeLoStr(), c.low);
    EXPECT_EQ(field->GetRangeHiStr(), c.high);
    EXPECT_EQ(field->GetDataSize(), c.dataSize);
    // The text reads back to the same stored bytes.
    const TRangeType low = field->RangeLo();
    const TRangeType high = field->RangeHi();
    // Types that keep no range have empty limit texts and skip the round trip. For the others the
    // limits were copied before the text was set, so equality shows that even a short text such as
    // "1.7e+38" gives the stored bytes exactly, without a rounding difference.
    if (field->StoresRange()) {
        field->SetRangeLoStr(c.low);
        field->SetRangeHiStr(c.high);
        EXPECT_EQ(field->RangeLo(), low);
        EXPECT_EQ(field->RangeHi(), high);
    }
}

// The date and time rows show the fixed layout of limit texts: a leading blank pads the one-digit
// month or hour, as in " 1/01/1600" and " 0:00". The row named SmallInt covers pftInteger, which
// is a 16-bit type here, hence its limits of -32768 and 32767 and its size of 2.
INSTANTIATE_TEST_SUITE_P(Types, EntryFieldDefaultRangeTest,
                         ::testing::Values(DefaultRangeCase{"String", T::pftString, "", "", 16},
                                           DefaultRangeCase{"Char", T::pftChar, "#32", "#32", 1},
                                           DefaultRangeCase{"Boolean", T::pftBoolean, "", "", 1},
                                           DefaultRangeCase{"YesNo", T::pftYesNo, "", "", 1},
                                           DefaultRangeCase{"LongInt", T::pftLongInt, "-2147483648", "2147483647", 4},
                                           DefaultRangeCase{"Word", T::pftWord, "0", "65535", 2},
                                           DefaultRangeCase{"SmallInt", T::pftInteger, "-32768", "32767", 2},
                                           DefaultRangeCase{"Byte", T::pftByte, "0", "255", 1},
                                           DefaultRangeCase{"ShortInt", T::pftShortInt, "-128", "127", 1},
                                           DefaultRangeCase{"Real", T::pftReal, "-1.7e+38", "1.7e+38", 8},
                                           DefaultRangeCase{"Extended", T::pftExtended, "-1.1e+4932", "1.1e+4932", 10},
                                           DefaultRangeCase{"Double", T::pftDouble, "-1.7e+308", "1.7e+308", 8},
                                           DefaultRangeCase{"Single", T::pftSingle, "-3.4e+38", "3.4e+38", 4},
                                           DefaultRangeCase{"Comp", T::pftComp, "-9.2e+18", "9.2e+18", 8},
                                           DefaultRangeCase{"Date", T::pftDate, " 1/01/1600", "12/31/3999", 4},
                                           DefaultRangeCase{"Time", T::pftTime, " 0:00", "23:59:59", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RangeTextCase {
    const char* name;
    T type;
    const char* text;
    const char* readBack; // null: refused
};
void PrintTo(const RangeTextCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldRangeTextTest : public EntryFieldTest, public ::testing::WithParamInterface<RangeTextCase> {};

// The upper limit serves for both outcomes. An accepted text may come back in another form, and a
// refused one must raise and leave the limit as it was.
TEST_P(EntryFieldRangeTextTest, RangeTextReadsBackOrIsRefusedLeavingTheLimit) {
    const RangeTextCase& c = GetParam();
    Typed(c.type);
    // Taken after the type is set, since that replaces the range. Taken earlier it would hold
    // another type's limit and the comparison after a refusal would fail for the wrong reason.
    const TRangeType before = field->RangeHi();
    if (c.readBack) {
        field->SetRangeHiStr(c.text);
        EXPECT_EQ(field->GetRangeHiStr(), c.readBack);
        // Read back once more: the same bytes.
        const TRangeType stored = field->RangeHi();
        // The text that was read back is already in its final form, so setting it again must
        // change nothing. For example " -12 345 " reads back as "-12345", and that text has to
        // give the same four bytes.
        field->SetRangeHiStr(field->GetRangeHiStr());
        EXPECT_EQ(field->RangeHi(), stored);
    } else {
        try {
            field->SetRangeHiStr(c.text);
            // Reached only when no error was raised. The macro records the failure and returns
            // from the test, so the handler below does not run in its place.
            FAIL() << "accepted";
        } catch (const EInvalidRangeValue& error) {
            // The expected message is taken from an exception built with the same type code, so
            // the check follows the class's wording and still proves that the field passed its own
            // type along.
            EXPECT_EQ(std::string(error.what()), EInvalidRangeValue(static_cast<uint8_t>(c.type)).what());
        }
        EXPECT_EQ(field->RangeHi(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, EntryFieldRangeTextTest,
                         ::testing::Values(RangeTextCase{"CharEmptyIsSpace", T::pftChar, "", "#32"},
                                           RangeTextCase{"CharCode", T::pftChar, "#9", "#9"},
                                           RangeTextCase{"CharBadCodeIsSpace", T::pftChar, "#x", "#32"},
                                           RangeTextCase{"CharCodeBeyondByteIsSpace", T::pftChar, "#300", "#32"},
                                           RangeTextCase{"CharFirstCharacter", T::pftChar, "AB", "A"},
                                           RangeTextCase{"LongIntSpacesRemoved", T::pftLongInt, " -12 345 ", "-12345"},
                                           RangeTextCase{"LongIntOverflow", T::pftLongInt, "2147483648", nullptr},
                                           RangeTextCase{"LongIntNotANumber", T::pftLongInt, "12a", nullptr},
                                           RangeTextCase{"WordAboveRange", T::pftWord, "65536", nullptr},
                                           RangeTextCase{"WordNegative", T::pftWord, "-1", nullptr},
                                           RangeTextCase{"ShortIntBelowRange", T::pftShortInt, "-129", nullptr},
                                           RangeTextCase{"ByteTop", T::pftByte, "255", "255"},
                                           RangeTextCase{"RealEmptyIsZero", T::pftReal, "", "0"},
                                           RangeTextCase{"RealFraction", T::pftReal, "0.1", "0.1"},
                                           RangeTextCase{"RealBeyondDouble", T::pftReal, "1e309", nullptr},
                                           RangeTextCase{"ExtendedHuge", T::pftExtended, "1e4000", "1e+4000"},
                                           RangeTextCase{"ExtendedPlusSign", T::pftExtended, "+2.5", "2.5"},
                                           RangeTextCase{"ExtendedBeyondExtended", T::pftExtended, "1e5000", nullptr},
                                           RangeTextCase{"ExtendedGarbage", T::pftExtended, "1.5x", nullptr},
                                           RangeTextCase{"ExtendedNotANumber", T::pftExtended, "nan", nullptr},
                                           RangeTextCase{"DoubleBeyondItsRange", T::pftDouble, "1.8e308", nullptr},
                                           RangeTextCase{"SingleBeyondItsRange", T::pftSingle, "3.5e38", nullptr},
                                           RangeTextCase{"SingleInRange", T::pftSingle, "-3e38", "-3e+38"},
                                           RangeTextCase{"CompBeyondItsRange", T::pftComp, "9.3e18", nullptr},
                                           RangeTextCase{"DateFullYear", T::pftDate, "12/31/1999", "12/31/1999"},
                                           RangeTextCase{"DateShortText", T::pftDate, "1/1/2000", nullptr},
                                           RangeTextCase{"DateEmpty", T::pftDate, "", nullptr},
                                           RangeTextCase{"DateNoSuchDay", T::pftDate, "02/30/2000", nullptr},
                                           RangeTextCase{"TimeAfternoon", T::pftTime, "13:30", "13:30"},
                                           RangeTextCase{"TimeBadLength", T::pftTime, "1:30", nullptr},
                                           RangeTextCase{"TimeSecondsKept", T::pftTime, " 1:02:03", " 1:02:03"},
                                           RangeTextCase{"TimeWholeMinuteWithSeconds", T::pftTime, "13:30:00", "13:30"},
                                           RangeTextCase{"TimeSecondsBadLength", T::pftTime, "1:02:03", nullptr},
                                           RangeTextCase{"TimeNoSuchSecond", T::pftTime, " 1:02:61", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryFieldTest, RangeTextOver255CharactersIsCutAndWhileLoadingNothingChanges) {
    Typed(T::pftLongInt);
    // The cut alone does not make a text acceptable: 255 ones are still far too large for 32 bits,
    // so the limit is refused.
    EXPECT_THROW(field->SetRangeHiStr(std::string(1000, '1')), EInvalidRangeValue);
    field->SetRangeHiStr(std::string(300, ' ') + "7");
    // Cut to 255 characters: only blanks were left, which read as 0.
    EXPECT_EQ(field->GetRangeHiStr(), "0");
}

TEST_F(EntryFieldTest, ADateLimitOfMinusOneReadsBackAsEmptyText) {
    Typed(T::pftDate);
    // The limit is set through its raw bytes because an empty text is refused for a date limit.
    // The marker can therefore be shown as text but not entered as text.
    field->SetRangeLo(RangeOf<int32_t>(BadDate));
    EXPECT_EQ(Int32Of(field->RangeLo()), -1);
    EXPECT_EQ(field->GetRangeLoStr(), "");
    Typed(T::pftTime);
    field->SetRangeHi(RangeOf<int32_t>(BadTime));
    EXPECT_EQ(field->GetRangeHiStr(), "");
}

// --- Raw range bytes ---

struct RawRangeCase {
    const char* name;
    T type;
    // Only as many bytes as the type has are meaningful, so a Word fills two and a Double eight;
    // the rest are zeros from RangeOf.
    TRangeType given; // in the type's own form
    // Long double, because the Extended row holds 1e4000, which a double cannot represent.
    long double value;
};
void PrintTo(const RawRangeCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldRawRangeTest : public EntryFieldTest, public ::testing::WithParamInterface<RawRangeCase> {};

// Two byte layouts meet here. SetRangeHi takes a value as the field's data would hold it and
// converts it, while RangeHi and ReadRangeHigh deal in the layout that is kept.
TEST_P(EntryFieldRawRangeTest, SetRangeTakesTheTypesOwnFormAndStoresTheRangeForm) {
    const RawRangeCase& c = GetParam();
    Typed(c.type);
    field->SetRangeHi(c.given);
    const TRangeType stored = field->RangeHi();
    // The kept layout depends on the type: Real stays an 8-byte double, the other floating types
    // and Comp widen to 10-byte extended, and the rest become a 32-bit integer. A ShortInt of -100
    // is given as the one byte 9C and is kept as 9C FF FF FF, so its sign must be extended.
    switch (c.type) {
    case T::pftReal: {
        double value = 0;
        std::memcpy(&value, stored.data(), 8);
        EXPECT_EQ(value, static_cast<double>(c.value));
        break;
    }
    case T::pftExtended:
    case T::pftDouble:
    case T::pftSingle:
    case T::pftComp:
        EXPECT_EQ(ExtendedOf(stored), c.value);
        break;
    default:
        EXPECT_EQ(Int32Of(stored), static_cast<int32_t>(c.value));
        break;
    }
    // The stored bytes are what a form keeps; read back they give the same limit.
    field->SetRangeHi(TRangeType{});
    // The limit was just zeroed, so equality below proves that this call wrote it. It has to be
    // ReadRangeHigh: SetRangeHi would take the first eight of the kept extended bytes of a Double
    // for a double and store a different number.
    field->ReadRangeHigh(stored);
    EXPECT_EQ(field->RangeHi(), stored);
}

// Values are picked so that a wrong width or sign shows. 65000 would turn negative if read as
// signed 16 bits, -70000 does not fit 16 bits at all, and 1e4000 would become infinite on its way
// through a double. A Comp limit is given as a double, not as its own 8-byte integer.
INSTANTIATE_TEST_SUITE_P(Types, EntryFieldRawRangeTest,
                         ::testing::Values(RawRangeCase{"LongInt", T::pftLongInt, RangeOf<int32_t>(-70000), -70000},
                                           RawRangeCase{"Word", T::pftWord, RangeOf<uint16_t>(65000), 65000},
                                           RawRangeCase{"SmallInt", T::pftInteger, RangeOf<int16_t>(-300), -300},
                                           RawRangeCase{"Byte", T::pftByte, RangeOf<uint8_t>(200), 200},
                                           RawRangeCase{"ShortInt", T::pftShortInt, RangeOf<int8_t>(-100), -100},
                                           RawRangeCase{"Real", T::pftReal, RangeOf<double>(2.5), 2.5},
                                           RawRangeCase{"Extended", T::pftExtended, RangeOf<long double>(1e4000L),
                                                        1e4000L},
                                           RawRangeCase{"Double", T::pftDouble, RangeOf<double>(1e300), 1e300},
                                           RawRangeCase{"Single", T::pftSingle, RangeOf<float>(0.5f), 0.5L},
                                           RawRangeCase{"CompAsDouble", T::pftComp, RangeOf<double>(1e18), 1e18L},
                                           RawRangeCase{"Date", T::pftDate, RangeOf<int32_t>(146000), 146000}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Value access ---

TEST_F(EntryFieldTest, ExtendedValuesMoveExactlyTenBytes) {
    Typed(T::pftExtended);
    // Buffers of exactly the data size: a wider write would be caught.
    std::vector<uint8_t> in(10);
    const long double value = -12345.6789L;
    // Ten bytes, not the size of a long double, which is larger on common platforms; copying that
    // many would run past the end of the vector.
    std::memcpy(in.data(), &value, 10);
    field->SetValue(in);
    EXPECT_EQ(field->stored, in);
    // The filler differs from the value's bytes, so a byte that GetValue left unwritten would show
    // up in the comparison.
    std::vector<uint8_t> out(10, 0xAA);
    EXPECT_EQ(field->GetValue(out), 0);
    EXPECT_EQ(out, in);
    EXPECT_EQ(field->GetAsExtended(), value);
    // Far beyond the range of a double. If the setter or the getter passed the value through one
    // on the way, it would come back as infinity.
    field->SetAsExtended(1e4000L);
    EXPECT_EQ(field->stored.size(), 10u);
    EXPECT_EQ(field->GetAsExtended(), 1e4000L);
}

struct TypeErrorCase {
    const char* name;
    T type;
    // A plain function pointer, which the capture-free lambdas of the table convert to. Their auto
    // parameter becomes the base class, so the rows can call only what the base class makes
    // public.
    void (*call)(TZivBaseEntryField&);
};
void PrintTo(const TypeErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldTypeErrorTest : public EntryFieldTest, public ::testing::WithParamInterface<TypeErrorCase> {};

TEST_P(EntryFieldTypeErrorTest, AnAccessorAskedOfATypeItDoesNotServeRaises) {
    Typed(GetParam().type);
    try {
        GetParam().call(*field);
        FAIL() << "no error";
    } catch (const EInvalidDataType& error) {
        EXPECT_EQ(std::string(error.what()), "Invalid data type for this field");
    }
    // Nothing reached the transfer, which shows that the type is checked before any value is
    // written and that a refused setter leaves the field untouched.
    EXPECT_TRUE(field->stored.empty());
}

// The rows lie close to types the accessors do serve. SetAsExtended refuses a Double although
// GetAsExtended reads the other number types, and GetAsCents refuses a Comp although it works for
// Double and Single. Dates and times do not stand in for each other either.
INSTANTIATE_TEST_SUITE_P(
    Accessors, EntryFieldTypeErrorTest,
    ::testing::Values(TypeErrorCase{"SetAsFloatOnWord", T::pftWord, [](auto& f) { f.SetAsFloat(1.0); }},
                      TypeErrorCase{"SetAsIntegerOnDouble", T::pftDouble, [](auto& f) { f.SetAsInteger(1); }},
                      TypeErrorCase{"GetAsIntegerOnString", T::pftString, [](auto& f) { f.GetAsInteger(); }},
                      TypeErrorCase{"GetAsFloatOnDate", T::pftDate, [](auto& f) { f.GetAsFloat(); }},
                      TypeErrorCase{"SetAsExtendedOnDouble", T::pftDouble, [](auto& f) { f.SetAsExtended(1); }},
                      TypeErrorCase{"GetAsCentsOnComp", T::pftComp, [](auto& f) { f.GetAsCents(); }},
                      TypeErrorCase{"SetAsBooleanOnChar", T::pftChar, [](auto& f) { f.SetAsBoolean(true); }},
                      TypeErrorCase{"GetAsDateTimeOnLongInt", T::pftLongInt, [](auto& f) { f.GetAsDateTime(); }},
                      TypeErrorCase{"GetAsStDateOnTime", T::pftTime, [](auto& f) { f.GetAsStDate(); }},
                      TypeErrorCase{"SetAsStTimeOnDate", T::pftDate, [](auto& f) { f.SetAsStTime(1); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    T type;
    void (*set)(TZivBaseEntryField&);
    long double extended; // GetAsExtended afterwards
    // The stored form with the lowest byte first, and with the exact length of the type, so a
    // value stored too wide fails even when its number is right.
    std::vector<uint8_t> bytes;
};
void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldNumberTest : public EntryFieldTest, public ::testing::WithParamInterface<NumberCase> {};

// The stored bytes are checked apart from the getters, so a setter and a getter with matching
// mistakes cannot hide each other.
TEST_P(EntryFieldNumberTest, SettersStoreTheTypesFormAndGettersWidenIt) {
    const NumberCase& c = GetParam();
    Typed(c.type);
    c.set(*field);
    EXPECT_EQ(field->stored, c.bytes);
    EXPECT_EQ(field->GetAsExtended(), c.extended);
    // The expected value is narrowed in the same way the getter must narrow it. This matters for
    // the clamped Comp: 9223372036854775807 has no exact double, and both sides become
    // 9223372036854775808.
    EXPECT_EQ(field->GetAsFloat(), static_cast<double>(c.extended));
    EXPECT_EQ(field->LastError(), 0);
}

// Integers are cut to their low bytes without an error: 70000 minus 65536 leaves 4464, hexadecimal
// 1170, stored as 70 11, and 200 in a ShortInt is the byte C8, read back as -56. For a Comp the
// setter decides: SetAsFloat drops the fraction, so -2.9 gives -2, while SetAsExtended rounds
// halves to the even neighbour, so 2.5 gives 2 and -3.5 gives -4. 250 cents are stored as 2.5.
INSTANTIATE_TEST_SUITE_P(
    Setters, EntryFieldNumberTest,
    ::testing::Values(
        NumberCase{"LongInt", T::pftLongInt, [](auto& f) { f.SetAsInteger(-2); }, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
        NumberCase{"WordCutTo16Bits", T::pftWord, [](auto& f) { f.SetAsInteger(70000); }, 4464, {0x70, 0x11}},
        NumberCase{"SmallIntSigned", T::pftInteger, [](auto& f) { f.SetAsInteger(-300); }, -300, {0xD4, 0xFE}},
        NumberCase{"ByteCut", T::pftByte, [](auto& f) { f.SetAsInteger(257); }, 1, {0x01}},
        NumberCase{"ShortIntCutAndSigned", T::pftShortInt, [](auto& f) { f.SetAsInteger(200); }, -56, {0xC8}},
        NumberCase{"CompTruncatesAFloat",
                   T::pftComp,
                   [](auto& f) { f.SetAsFloat(-2.9); },
                   -2,
                   {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        NumberCase{"CompRoundsAnExtendedHalfToEven",
                   T::pftComp,
                   [](auto& f) { f.SetAsExtended(2.5L); },
                   2,
                   {2, 0, 0, 0, 0, 0, 0, 0}},
        NumberCase{"CompRoundsAnExtendedUp",
                   T::pftComp,
                   [](auto& f) { f.SetAsExtended(-3.5L); },
                   -4,
                   {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        NumberCase{"CompBeyondInt64IsClamped",
                   T::pftComp,
                   [](auto& f) { f.SetAsExtended(1e30L); },
                   9223372036854775807.0L,
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        NumberCase{"SingleConverted", T::pftSingle, [](auto& f) { f.SetAsFloat(0.5); }, 0.5L, {0, 0, 0, 0x3F}},
        NumberCase{
            "CentsIntoReal", T::pftReal, [](auto& f) { f.SetAsCents(250); }, 2.5L, {0, 0, 0, 0, 0, 0, 0x04, 0x40}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryFieldTest, CentsRoundAndBooleansFollowTheirFirstByte) {
    // The double nearest to 12.345 lies slightly above it, so a hundred times the value is just
    // over 1234.5 and rounds up to 1235. The product needs more precision than a double has:
    // rounded to a double it would be exactly 1234.5, and half-to-even would then give 1234.
    Typed(T::pftDouble).SetAsFloat(12.345);
    EXPECT_EQ(field->GetAsCents(), 1235);
    // A half cent goes to the even neighbour.
    Typed(T::pftSingle).SetAsFloat(-0.125);
    EXPECT_EQ(field->GetAsCents(), -12);
    field->SetAsFloat(0.375);
    // 37.5 lies between 37 and 38, and the even one is above. Together with -12.5, which went to
    // -12, this separates half-to-even from rounding toward or away from zero.
    EXPECT_EQ(field->GetAsCents(), 38);
    Typed(T::pftBoolean).SetAsBoolean(true);
    EXPECT_EQ(field->stored, std::vector<uint8_t>{1});
    EXPECT_TRUE(field->GetAsBoolean());
    EXPECT_EQ(field->GetAsVariant(), fw::Variant(true));
}

TEST_F(EntryFieldTest, AFailingCheckLeavesItsCodeAndTheGettersAnswerZero) {
    Typed(T::pftLongInt).SetAsInteger(42);
    // The 42 stays stored; only the check's answer changes. The zero that follows is therefore the
    // getter holding back a value, and LastError is what tells it from a real zero.
    field->code = oeRangeError;
    EXPECT_EQ(field->GetAsInteger(), 0);
    EXPECT_EQ(field->LastError(), oeRangeError);
    EXPECT_EQ(field->GetAsFloat(), 0.0);
    // The check still fails at this point, yet the setter stores the date all the same. That is
    // why 1000 comes back as soon as the code is 0.
    Typed(T::pftDate).SetAsStDate(1000);
    EXPECT_EQ(field->GetAsDateTime(), 0.0);
    EXPECT_EQ(field->GetAsStDate(), 0);
    field->code = 0;
    EXPECT_EQ(field->GetAsStDate(), 1000);
    // Each getter leaves the result of its own check, so a successful read clears the earlier
    // range error.
    EXPECT_EQ(field->LastError(), 0);
}

TEST_F(EntryFieldTest, DatesAndTimesConvertToTheFrameworksDateTime) {
    Typed(T::pftDate).SetAsDateTime(36526.75); // 1 January 2000, 18:00: the date part only
    EXPECT_EQ(field->GetAsStDate(), DMYtoStDate(1, 1, 2000, 0));
    EXPECT_EQ(field->GetAsDateTime(), 36526.0);
    // A missing date has no counterpart in the framework's date-time, so the getter answers 0.0
    // without raising. A caller who must tell the two apart has to use GetAsStDate.
    field->SetAsStDate(BadDate);
    EXPECT_EQ(field->GetAsDateTime(), 0.0);
    Typed(T::pftTime).SetAsDateTime(0.5);
    // Times are kept as seconds since midnight: half a day is 0.5 times 86400, which makes 43200.
    EXPECT_EQ(field->GetAsStTime(), 43200);
    EXPECT_EQ(field->GetAsDateTime(), 0.5);
}

struct SetAsStringCase {
    const char* name;
    T type;
    std::string text;
    std::vector<uint8_t> bytes; // empty: refused
};
void PrintTo(const SetAsStringCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldSetAsStringTest : public EntryFieldTest, public ::testing::WithParamInterface<SetAsStringCase> {};

// Text goes through the same parsing as range limits where the types allow it, but a refusal
// raises the field error and not the range error.
TEST_P(EntryFieldSetAsStringTest, TextIsReadAsTheFieldsTypeOrRefused) {
    const SetAsStringCase& c = GetParam();
    Typed(c.type);
    if (c.bytes.empty()) {
        try {
            field->SetAsString(c.text);
            FAIL() << "accepted";
        } catch (const EEntryFieldError& error) {
            // The wording is the one shown for error code 257, so a refused assignment reads the
            // same to the user as a failed check.
            EXPECT_EQ(std::string(error.what()), "Value is not valid for this field type");
        }
        EXPECT_TRUE(field->stored.empty());
    } else {
        field->SetAsString(c.text);
        EXPECT_EQ(field->stored, c.bytes);
    }
}

// A Boolean is decided by its first character, so "true" is 1 and "yes" is 0 with no error, while
// a YesNo field takes "Yes". Blanks inside a number are dropped, making " 1 2 " the number 12. A
// Comp cuts the fraction, so "-7.9" gives -7, whose lowest byte is F9. Dates count days from 1
// January 1600 as day 0, so the second of January is 1, and " 0:01:05" is 65 seconds.
INSTANTIATE_TEST_SUITE_P(
    Texts, EntryFieldSetAsStringTest,
    ::testing::Values(SetAsStringCase{"BooleanTrueCharInAnyCase", T::pftBoolean, "true", {1}},
                      SetAsStringCase{"BooleanOtherText", T::pftBoolean, "yes", {0}},
                      SetAsStringCase{"YesNoYesChar", T::pftYesNo, "Yes", {1}},
                      SetAsStringCase{"YesNoEmpty", T::pftYesNo, "", {0}},
                      SetAsStringCase{"CharCode", T::pftChar, "#65", {'A'}},
                      SetAsStringCase{"WordWithBlanks", T::pftWord, " 1 2 ", {12, 0}},
                      SetAsStringCase{"WordTooLarge", T::pftWord, "70000", {}},
                      SetAsStringCase{"LongIntLetters", T::pftLongInt, "abc", {}},
                      SetAsStringCase{
                          "CompTruncated", T::pftComp, "-7.9", {0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                      SetAsStringCase{"SingleHalf", T::pftSingle, "0.5", {0, 0, 0, 0x3F}},
                      SetAsStringCase{"RealGarbage", T::pftReal, "1..2", {}},
                      SetAsStringCase{"DateText", T::pftDate, "01/02/1600", {1, 0, 0, 0}},
                      SetAsStringCase{"DateNotADate", T::pftDate, "13/45/2000", {}},
                      SetAsStringCase{"TimeText", T::pftTime, " 0:01", {60, 0, 0, 0}},
                      SetAsStringCase{"TimeTextWithSeconds", T::pftTime, " 0:01:05", {65, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryFieldTest, StringValuesAreCutToTheFieldsLengthAndArgumentsTo255) {
    Typed(T::pftString);
    // Twenty characters against the default maximum of 15. The stored block is 16 bytes because
    // the closing zero comes on top of the length.
    field->SetAsString("0123456789ABCDEFGHIJ");
    EXPECT_EQ(field->GetAsString(), "0123456789ABCDE");
    EXPECT_EQ(field->stored.size(), 16u);
    EXPECT_EQ(field->stored.back(), 0);
    field->SetMaxLength(255);
    // Now the field itself allows 255 characters, the most it can be set to, so the result of a
    // 1000-character argument shows the cut at that length.
    field->SetAsString(std::string(1000, 'x'));
    EXPECT_EQ(field->GetAsString(), std::string(255, 'x'));
    EXPECT_EQ(field->GetDataSize(), 256);
    EXPECT_EQ(field->GetAsVariant(), fw::Variant(std::string(255, 'x')));
    // Other types answer their edit string, spaces removed under efoTrimBlanks.
    Typed(T::pftLongInt);
    // Setting the options without efoTrimBlanks switches the trimming off, so the blanks around
    // and between the digits must come back unchanged.
    field->SetOptions(EfOption(efoCaretToEnd));
    field->SetEditString(" 1 2 ");
    EXPECT_EQ(field->GetAsString(), " 1 2 ");
    Typed(T::pftChar);
    field->SetOptions(EfOption(efoTrimBlanks));
    // The option is one a Char field cannot honour: removed.
    EXPECT_FALSE(field->HasOption(efoTrimBlanks));
}

TEST_F(EntryFieldTest, VariantsGoThroughTheMatchingSetterOrAsText) {
    Typed(T::pftWord).SetAsVariant(fw::Variant(int32_t{7}));
    EXPECT_EQ(field->GetAsVariant(), fw::Variant(int32_t{7}));
    // The kind is checked along with the value: a Word fits 16 bits but is handed out as an
    // integer variant, so code that looks at the variant's type can rely on it.
    EXPECT_EQ(field->GetAsVariant().Type(), fw::VarType::varInteger);
    // A text variant on a numeric field is parsed like SetAsString, which is also why the word
    // "many" further down raises the field error.
    field->SetAsVariant(fw::Variant("12"));
    EXPECT_EQ(field->GetAsInteger(), 12);
    Typed(T::pftExtended).SetAsVariant(fw::Variant(1e4000L));
    EXPECT_EQ(field->GetAsExtended(), 1e4000L);
    Typed(T::pftDouble).SetAsVariant(fw::Variant(2.25));
    EXPECT_EQ(field->GetAsVariant(), fw::Variant(2.25));
    Typed(T::pftDate).SetAsVariant(fw::Variant::FromDateTime(36526.0));
    EXPECT_EQ(field->GetAsStDate(), DMYtoStDate(1, 1, 2000, 0));
    Typed(T::pftYesNo).SetAsVariant(fw::Variant(true));
    EXPECT_TRUE(field->GetAsBoolean());
    Typed(T::pftLongInt);
    EXPECT_THROW(field->SetAsVariant(fw::Variant("many")), EEntryFieldError);
}

TEST_F(EntryFieldTest, AnUnknownDataTypeOrAShortBufferIsAnInvalidParameter) {
    // Setting a code outside the known types is accepted in itself. The error comes later, from
    // the first call that needs to know how large the data is.
    field->SetDataType(static_cast<T>(16));
    EXPECT_EQ(field->DataTypeCode(), 16);
    std::vector<uint8_t> buffer(16);
    // The unary plus turns each capture-free lambda into a function pointer. Lambdas have distinct
    // types, and the braced list of the loop needs one common type for its elements.
    for (auto call : {+[](PlainField&f, std::vector<uint8_t>&b) { f.GetValue(b); },
                      +[](PlainField&f, std::vector<uint8_t>&b) { f.SetValue(b); },
                      +[](PlainField&f, std::vector<uint8_t>&) { f.SetAsString("1"); }}) {
        try {
            call(*field, buffer);
            FAIL() << "no error";
        } catch (const EZivException& error) {
            EXPECT_EQ(std::string(error.what()), "Parameter value is invalid");
        }
    }
    EXPECT_THROW(field->GetAsInteger(), EInvalidDataType);
    // A buffer shorter than the data size is refused before anything is written.
    Typed(T::pftDouble);
    std::vector<uint8_t> shortBuffer(4);
    // A Double needs eight bytes and the buffer has four. The count of checks below stays 0, so
    // the refusal comes before the field's check as well as before the transfer.
    EXPECT_THROW(field->GetValue(shortBuffer), EZivException);
    EXPECT_EQ(field->validations, 0);
    // A short buffer given to SetValue is taken as zero-padded.
    Typed(T::pftLongInt);
    // The bytes 5 and 1 with two zeros behind them read as 5 + 1 * 256 = 261.
    const std::vector<uint8_t> two{5, 1};
    field->SetValue(two);
    EXPECT_EQ(field->GetAsInteger(), 261);
}

// --- Data sizes and initial values ---

TEST_F(EntryFieldTest, AStrippedPictureStringCountsOnlyItsEditablePositions) {
    // Ten digit positions and a closing zero make 11; the brackets, the blank and the dash are
    // left out of the 14 mask characters.
    EXPECT_EQ(TZivBaseEntryField::efCalcDataSize("(999) 999-9999", 14), 11);
    EXPECT_EQ(TZivBaseEntryField::efCalcDataSize("$#,###.##", 9), 9);
    Typed(T::pftString);
    field->SetFieldClass(TZivFieldClass::fcPicture);
    field->SetPictureMaskText("99-99");
    // The class was set to picture beforehand because a simple field drops efoStripLiterals. With
    // the option in force, the four digit positions of "99-99" and the closing zero give a size of
    // 5, where the full length would give 6.
    field->SetOptions(EfOption(efoStripLiterals) | EfOption(efoTrimBlanks));
    field->SetMaxLength(5);
    EXPECT_EQ(field->GetDataSize(), 5);
}

struct InitialCase {
    const char* name;
    T type;
    // A null lower limit means that the row leaves the type's default range in place, which for
    // the numeric types here includes zero.
    const char* low;
    const char* high;
    std::vector<uint8_t> bytes;
};
void PrintTo(const InitialCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldInitialValueTest : public EntryFieldTest, public ::testing::WithParamInterface<InitialCase> {};

// The limits are set before SetInitialValue because it chooses the value from the range in force
// at that moment.
TEST_P(EntryFieldInitialValueTest, ZeroUnlessOutsideTheRangeAndNoDateOrTime) {
    const InitialCase& c = GetParam();
    Typed(c.type);
    if (c.low) {
        field->SetRangeLoStr(c.low);
        field->SetRangeHiStr(c.high);
    }
    field->SetInitialValue();
    EXPECT_EQ(field->stored, c.bytes);
}

// When zero lies outside the range, the lower limit is taken on either side: 5 for 5 to 10, and
// -10, stored as F6 FF, for -10 to -5, although -5 is nearer to zero. Dates and times start as -1,
// the marker for no value, so a new field does not show 1 January 1600 or midnight.
INSTANTIATE_TEST_SUITE_P(
    Types, EntryFieldInitialValueTest,
    ::testing::Values(InitialCase{"LongIntDefault", T::pftLongInt, nullptr, nullptr, {0, 0, 0, 0}},
                      InitialCase{"LongIntAboveZero", T::pftLongInt, "5", "10", {5, 0, 0, 0}},
                      InitialCase{"SmallIntBelowZero", T::pftInteger, "-10", "-5", {0xF6, 0xFF}},
                      InitialCase{"RealAboveZero", T::pftReal, "2.5", "3", {0, 0, 0, 0, 0, 0, 0x04, 0x40}},
                      InitialCase{"String", T::pftString, nullptr, nullptr, std::vector<uint8_t>(16, 0)},
                      InitialCase{"Date", T::pftDate, nullptr, nullptr, {0xFF, 0xFF, 0xFF, 0xFF}},
                      InitialCase{"Time", T::pftTime, nullptr, nullptr, {0xFF, 0xFF, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Number text ---

struct DigitsCase {
    const char* name;
    TsefOption base; // sefNumeric for decimal
    const char* text;
    bool ok;
    int32_t value;
};
void PrintTo(const DigitsCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldDigitsTest : public EntryFieldTest, public ::testing::WithParamInterface<DigitsCase> {};

TEST_P(EntryFieldDigitsTest, Str2LongReadsTheBaseTheFlagsName) {
    const DigitsCase& c = GetParam();
    Typed(T::pftLongInt);
    // The base comes from the state flags and not from the text, so "17" is fifteen under the
    // octal flag and would be seventeen under the decimal one.
    field->SetSef(c.base);
    // A start value that no row expects, so a success that forgot to write the result would show.
    // After a failure the result is not looked at.
    int32_t value = -99;
    EXPECT_EQ(field->efStr2Long(c.text, value), c.ok);
    if (c.ok) {
        EXPECT_EQ(value, c.value);
    }
}

// Binary, octal and hexadecimal texts are bit patterns of up to 32 bits, so a one with 31 zeros
// gives the most negative number and "$FFFFFFFF" gives -1. One bit more is refused: octal
// 40000000000 is 4 times 8 to the tenth, exactly 2 to the 32nd. Leading zeros do not count toward
// the width. An empty binary text reads as 0, but a lone sign in decimal is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, EntryFieldDigitsTest,
    ::testing::Values(
        DigitsCase{"BinaryEmpty", sefBinary, "", true, 0}, DigitsCase{"Binary", sefBinary, "1 01", true, 5},
        DigitsCase{"BinaryTopBit", sefBinary, "10000000000000000000000000000000", true, INT32_MIN},
        DigitsCase{"BinaryBeyond32", sefBinary, "100000000000000000000000000000000", false, 0},
        DigitsCase{"BinaryLeadingZerosBeyond32", sefBinary, "000000000000000000000000000000001", true, 1},
        DigitsCase{"BinaryBadDigit", sefBinary, "102", false, 0}, DigitsCase{"Octal", sefOctal, "17", true, 15},
        DigitsCase{"OctalBadDigit", sefOctal, "8", false, 0},
        DigitsCase{"OctalBeyond32", sefOctal, "40000000000", false, 0},
        DigitsCase{"Hex", sefHexadecimal, "ff", true, 255},
        DigitsCase{"HexDollar", sefHexadecimal, "$FFFFFFFF", true, -1},
        DigitsCase{"Hex0x", sefHexadecimal, "0x10", true, 16},
        DigitsCase{"HexBeyond32", sefHexadecimal, "100000000", false, 0},
        DigitsCase{"Decimal", sefNumeric, "-42", true, -42}, DigitsCase{"DecimalPlus", sefNumeric, "+42", true, 42},
        DigitsCase{"DecimalSignOnly", sefNumeric, "-", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryFieldTest, Long2StrWritesAsManyDigitsAsTheDataSizeHolds) {
    Typed(T::pftByte);
    // Without a base flag the number is written in signed decimal, and the data size plays no
    // part: a Byte field still writes "-1".
    EXPECT_EQ(field->efLong2Str(-1), "-1");
    field->SetSef(sefHexadecimal);
    EXPECT_EQ(field->efLong2Str(-1), "FF");
    EXPECT_EQ(field->efLong2Str(10), "A");
    Typed(T::pftWord);
    field->SetSef(sefHexadecimal);
    // A Word has 16 bits, so four hexadecimal digits: the leading 1 of 12345 is dropped. Small
    // numbers are not padded, as the single "A" above shows.
    EXPECT_EQ(field->efLong2Str(0x12345), "2345");
    Typed(T::pftByte);
    // The flags name the base independently of each other, so the old one is cleared before the
    // next is set and only one is in force.
    field->ClearSef(sefHexadecimal);
    field->SetSef(sefBinary);
    EXPECT_EQ(field->efLong2Str(0x1FF), "11111111");
    Typed(T::pftWord);
    field->ClearSef(sefBinary);
    field->SetSef(sefOctal);
    // Sixteen one bits are 65535, or 177777 in octal. The top digit stands for a single bit, since
    // 16 is not a multiple of 3.
    EXPECT_EQ(field->efLong2Str(-1), "177777");
}

TEST(EntryFieldTextTest, ControlCharactersShowAsLettersAndAreFound) {
    // A control character is shown as the letter 64 places above it: code 1 becomes A and the tab,
    // code 9, becomes I. The text keeps its length, so positions in the shown text and in the edit
    // string stay equal.
    EXPECT_EQ(TZivBaseEntryField::efMapControlChars(std::string("a\x01\tb", 4)), "aAIb");
    int before = -1;
    int count = -1;
    // Only the first run of control characters is described: two plain characters before it and
    // two in it. The later one, after the x, belongs to the next search. Without any, the first
    // number is the whole length and the count is 0.
    TZivBaseEntryField::efFindCtrlChars(std::string("ab\x01\x02x\x03", 6), before, count);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(count, 2);
    TZivBaseEntryField::efFindCtrlChars("plain", before, count);
    EXPECT_EQ(before, 5);
    EXPECT_EQ(count, 0);
}

// --- Options, length, epoch ---

struct OptionsCase {
    const char* name;
    TZivFieldClass fieldClass;
    T type;
    TZivEntryFieldOptions given;
    TZivEntryFieldOptions kept;
};
void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldOptionsTest : public EntryFieldTest, public ::testing::WithParamInterface<OptionsCase> {};

// The low twelve bits set, so each row can write its result as this set minus what its class and
// type remove.
constexpr TZivEntryFieldOptions kAllOptions = 0x0FFF;
// The five options that both a Char field and a field of the numeric class lose; the rows subtract
// force overtype and any further removals separately.
constexpr TZivEntryFieldOptions kFiveOneCharRemovals = EfOption(efoCaretToEnd) | EfOption(efoForceInsert) |
                                                       EfOption(efoTrimBlanks) | EfOption(efoRightJustify) |
                                                       EfOption(efoStripLiterals);

TEST_P(EntryFieldOptionsTest, OptionsTheClassAndTypeCannotHonourAreRemoved) {
    const OptionsCase& c = GetParam();
    // Class and type come before the options because SetOptions filters its argument against them.
    // Options given first would be judged by the fixture's simple String.
    field->SetFieldClass(c.fieldClass);
    Typed(c.type);
    field->SetOptions(c.given);
    EXPECT_EQ(field->Options(), c.kept);
}

// The kept set can be larger than the given one, as in the right-justified picture String, which
// gains efoTrimBlanks. In the simple numeric row force overtype survives because force insert is
// not asked for alongside it.
INSTANTIATE_TEST_SUITE_P(
    Classes, EntryFieldOptionsTest,
    ::testing::Values(
        // Force insert wins over force overtype; the rest of the set is honoured by a simple String.
        OptionsCase{"SimpleString", TZivFieldClass::fcSimple, T::pftString, kAllOptions,
                    kAllOptions & ~EfOption(efoForceOvertype) & ~EfOption(efoRightJustify) &
                        ~EfOption(efoStripLiterals)},
        OptionsCase{"SimpleNumeric", TZivFieldClass::fcSimple, T::pftDouble, EfOption(efoForceOvertype) | 0x0D00u,
                    EfOption(efoForceOvertype)},
        OptionsCase{"SimpleChar", TZivFieldClass::fcSimple, T::pftChar, kAllOptions,
                    kAllOptions & ~kFiveOneCharRemovals & ~EfOption(efoForceOvertype)},
        OptionsCase{"PictureNumeric", TZivFieldClass::fcPicture, T::pftLongInt, kAllOptions,
                    kAllOptions & ~EfOption(efoForceOvertype) & ~EfOption(efoTrimBlanks) & ~EfOption(efoStripLiterals)},
        OptionsCase{"PictureDate", TZivFieldClass::fcPicture, T::pftDate, kAllOptions,
                    kAllOptions & ~EfOption(efoForceOvertype) & ~EfOption(efoTrimBlanks) & ~EfOption(efoRightJustify) &
                        ~EfOption(efoStripLiterals)},
        // A String justified right has its blanks trimmed.
        OptionsCase{"PictureStringRightJustified", TZivFieldClass::fcPicture, T::pftString,
                    EfOption(efoRightJustify) | EfOption(efoStripLiterals),
                    EfOption(efoRightJustify) | EfOption(efoStripLiterals) | EfOption(efoTrimBlanks)},
        OptionsCase{"NumericClass", TZivFieldClass::fcNumeric, T::pftDouble, kAllOptions,
                    kAllOptions & ~kFiveOneCharRemovals & ~EfOption(efoForceOvertype) & ~EfOption(efoRightAlign)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryFieldTest, MaxLengthKeeps1To255AndNotBelowTheMask) {
    field->SetEditString("0123456789");
    const fw::WindowHandle before = field->Handle();
    // Two values lie just outside 1 to 255, and the third is the current length. None of the three
    // changes the length or raises an error.
    for (uint16_t refused : {uint16_t{0}, uint16_t{256}, uint16_t{15}}) {
        field->SetMaxLength(refused);
        EXPECT_EQ(field->MaxLength(), 15) << refused;
    }
    field->SetPictureMaskText("XXXX");
    // Three is a valid length in itself but would cut the four-character mask, so it is ignored.
    // Four just fits, and from there the edit text is cut to "0123" and the data size drops to 4 +
    // 1.
    field->SetMaxLength(3);
    EXPECT_EQ(field->MaxLength(), 15);
    field->SetMaxLength(4);
    EXPECT_EQ(field->MaxLength(), 4);
    EXPECT_EQ(field->GetEditString(), "0123");
    EXPECT_EQ(field->GetDataSize(), 5);
    // The window was made anew.
    EXPECT_NE(field->Handle(), before);
}

TEST_F(EntryFieldTest, TheEpochIsTheFieldsOwnThenOnGetEpochsThenTheControllers) {
    EXPECT_EQ(field->GetEpoch(), 1950);
    field->SetEpoch(1980);
    EXPECT_EQ(field->GetEpoch(), 1980);
    // Both years lie one outside 1600 to 3999, the years that the default date range covers, and
    // the setter ignores them without an error.
    field->SetEpoch(1599);
    field->SetEpoch(4000);
    EXPECT_EQ(field->GetEpoch(), 1980);
    // The controller's own epoch is stored as 0: the field then follows the controller.
    field->SetEpoch(1950);
    controller->SetEpoch(2000);
    EXPECT_EQ(field->GetEpoch(), 2000);
    int asked = 0;
    // The handler is asked only when the field's own epoch is 0, and that 0 is the value it
    // receives. Whatever it leaves in the reference is the answer, unless it is still 0.
    field->OnGetEpoch = [&](fw::Object* sender, int32_t& epoch) {
        EXPECT_EQ(sender, field);
        EXPECT_EQ(epoch, 0);
        ++asked;
        epoch = 1900;
    };
    EXPECT_EQ(field->GetEpoch(), 1900);
    // A handler that leaves 0 passes the question on to the controller.
    field->OnGetEpoch = [&](fw::Object*, int32_t&) { ++asked; };
    EXPECT_EQ(field->GetEpoch(), 2000);
    field->SetEpoch(1700);
    EXPECT_EQ(field->GetEpoch(), 1700);
    // Two calls for the two reads made while the field had no epoch of its own. The read after
    // SetEpoch(1700) did not ask, so the field's own value comes first.
    EXPECT_EQ(asked, 2);
    // The epoch reads two-digit years of date limits.
    Typed(T::pftDate);
    field->SetEpoch(1700);
    EXPECT_EQ(field->GetEpoch(), 1700);
}

TEST_F(EntryFieldTest, ModifiedFlagsAndInsertModeFollowTheirSetters) {
    field->SetModified(true);
    EXPECT_TRUE(field->HasSef(sefEverModified));
    // The two marks are tied in one direction each: setting modified also sets ever modified,
    // clearing modified leaves ever modified standing, and clearing ever modified takes both away.
    field->SetModified(false);
    EXPECT_FALSE(field->GetModified());
    EXPECT_TRUE(field->GetEverModified());
    field->SetModified(true);
    field->SetEverModified(false);
    EXPECT_FALSE(field->GetModified());
    EXPECT_FALSE(field->GetEverModified());
    // One call has to reach three places, because the insert mode belongs to the controller and
    // the field's caret pair must show the matching caret.
    field->SetInsertMode(false);
    EXPECT_FALSE(controller->InsertMode());
    EXPECT_FALSE(field->CaretPair().InsMode());
    EXPECT_FALSE(field->InsertMode());
    field->SetPasswordChar('\0');
    field->SetOptions(EfOption(efoPasswordMode));
    // In password mode a zero character leaves nothing to draw, so setting it turns the mode off.
    // The same character was already set before the mode, which shows that the call takes effect
    // even when the character does not change.
    field->SetPasswordChar('\0');
    EXPECT_FALSE(field->HasOption(efoPasswordMode));
    // A margin below 2 is not taken, and the old value stays.
    field->SetTextMargin(1);
    EXPECT_EQ(field->TextMargin(), 2);
}

TEST_F(EntryFieldTest, WindowCreationResetsTheStateAndSetsTheTypeFlags) {
    // This flag and the hexadecimal one are set so that the creation of the window has something
    // to wipe. The exact comparison further down would fail if either survived.
    field->SetSef(sefModified);
    field->SetSef(sefHexadecimal);
    field->SetFieldClass(TZivFieldClass::fcNumeric);
    field->SetPictureMaskText("bbbb");
    field->SetOptions(EfOption(efoInputRequired));
    Typed(T::pftLongInt);
    field->RecreateWnd();
    // Makes sure a window exists again before the flags are read, whether or not RecreateWnd built
    // one itself.
    field->HandleNeeded();
    // The flags are worked out anew from the mask and the class: the b characters name the binary
    // base, the numeric class sets its own flag, and a mask made of input positions alone has no
    // literals.
    EXPECT_EQ(field->StateFlags(), kSefDefOptions | Sef(sefBinary) | Sef(sefNumeric) | Sef(sefNoLiterals));
    EXPECT_TRUE(field->Uninitialized());
    EXPECT_EQ(field->GetDataSize(), 4);
}

TEST_F(EntryFieldTest, MeasuringAFieldWithoutAWindowKeepsItsState) {
    // The framework asks for the window style to measure a field that has no window yet; only the
    // creation of a window starts the state afresh.
    PlainField idle(nullptr);
    // Guards the premise of the test. If the constructor made a window, the queries below would
    // not go through the measuring path.
    ASSERT_FALSE(idle.HandleAllocated());
    idle.SetModified(true);
    idle.SetSef(sefInvalid);
    idle.SetSef(sefHexadecimal);
    // This query and the next ask for the window style of a field that has no window. They must
    // answer a usable size and still leave the flags set above alone.
    EXPECT_GT(idle.ClientRect().Width(), 0);
    EXPECT_GT(idle.BorderThickness(), 0);
    EXPECT_TRUE(idle.GetModified());
    EXPECT_FALSE(idle.IsValid());
    EXPECT_TRUE(idle.HasSef(sefHexadecimal));
    // A child window needs a parent, so the field is put on the form first; the creation that
    // follows then clears the same three flags that measuring had kept.
    idle.SetParent(&form);
    idle.HandleNeeded();
    EXPECT_FALSE(idle.GetModified());
    EXPECT_TRUE(idle.IsValid());
    EXPECT_FALSE(idle.HasSef(sefHexadecimal));
}

TEST_F(EntryFieldTest, BordersTakeThePlaceOfTheFrameAndColourChangesRepaint) {
    const fw::WindowHandle before = field->Handle();
    // Enabling a single side is enough to drop both the frame and the 3-D look. The window style
    // changes with it, hence the new handle.
    field->Borders().TopBorder().SetEnabled(true);
    EXPECT_EQ(field->BorderStyle(), fw::BorderStyle::bsNone);
    EXPECT_FALSE(field->Ctl3D());
    EXPECT_NE(field->Handle(), before);
    // With the last side switched off the ordinary frame returns, without the caller having to
    // remember and restore it.
    field->Borders().TopBorder().SetEnabled(false);
    EXPECT_EQ(field->BorderStyle(), fw::BorderStyle::bsSingle);
    EXPECT_TRUE(field->Ctl3D());
    // The sunken edge of the single border: two pixels each side.
    EXPECT_EQ(field->ClientWidth(), 126);
}

TEST_F(EntryFieldTest, WritingAValueResetsTheEditStateOfTheField) {
    ShowWithFocusOnFirst();
    Typed(T::pftString);
    field->SetSef(sefModified);
    field->SetSef(sefEverModified);
    field->SetSef(sefRetainPos);
    field->SetAsString("abc");
    EXPECT_FALSE(field->GetEverModified());
    EXPECT_FALSE(field->HasSef(sefRetainPos));
    // Focused: the caret goes to the end (efoCaretToEnd) and the text is selected.
    EXPECT_EQ(field->CaretPos(), 3);
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelEnd(), 3);
    // The updating mark is in force only while a value is written. Left set, it would outlast the
    // call and later changes would be taken for part of an update.
    EXPECT_FALSE(field->HasSef(sefUpdating));
    // Without the focus an invalid mark goes.
    fields[1]->SetFocus();
    // Marked after the focus has left, because the loss of focus runs the check. The write that
    // follows then has only the missing focus to go by when it clears the mark.
    fields[0]->SetSef(sefInvalid);
    fields[0]->SetAsString("d");
    EXPECT_TRUE(fields[0]->IsValid());
    // Contents cleared without a change notice, even on a read-only field.
    int changes = 0;
    field->OnChange = [&](fw::Object*) { ++changes; };
    field->SetOptions(EfOption(efoReadOnly));
    field->ClearContents();
    EXPECT_EQ(field->GetEditString(), "");
    EXPECT_TRUE(field->HasOption(efoReadOnly));
    EXPECT_EQ(changes, 0);
    // The field is still read-only here. That option stops the user's editing, not the program's,
    // and the text is cut to the maximum length of 15 just as in a value assignment.
    field->MergeWithPicture("0123456789ABCDEFGHIJ");
    EXPECT_EQ(field->GetEditString(), "0123456789ABCDE");
}

// A picture field with nothing of its own to edit or check.
class MaskedField : public TZivPictureBase {
public:
    // The picture class is set in the constructor, so the mask and the options given afterwards
    // are judged as those of a picture field from the start.
    explicit MaskedField(fw::Component* owner) : TZivPictureBase(owner) { SetFieldClass(TZivFieldClass::fcPicture); }
    using TZivPictureBase::efChangeMask;

protected:
    void efEdit(fw::Message&, uint16_t) override {}
    void efIncDecValue(bool, double) override {}
    uint16_t efValidateField() override { return 0; }
};

TEST_F(EntryFieldTest, ClearedContentsOfAPictureFieldKeepItsLiterals) {
    auto* masked = fw::Create<MaskedField>(&form);
    masked->SetParent(&form);
    masked->HandleNeeded();
    // The length is brought to 5 before the mask so that the two match and no positions follow the
    // last digit.
    masked->SetMaxLength(5);
    masked->efChangeMask("99/99");
    // Four digits for five positions: the merge steps over the slash of "99/99" and fills around
    // it, giving "12/31".
    masked->MergeWithPicture("1231");
    ASSERT_EQ(masked->GetEditString(), "12/31");
    masked->ClearContents();
    EXPECT_EQ(masked->GetEditString(), "  /  ");
    // The slash that remains does not count as content, so a required field showing only literals
    // is still treated as empty.
    EXPECT_TRUE(masked->FieldIsEmpty());
}

struct DisplayCase {
    const char* name;
    T type;
    TZeroDisplay zeroDisplay;
    // Matters only for zdHideUntilModified; the row that hides with this mark set shows that
    // zdHide ignores it.
    bool everModified;
    const char* edit;
    const char* shown;
};
void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldDisplayTest : public EntryFieldTest, public ::testing::WithParamInterface<DisplayCase> {};

// The form is never shown, so the field has no focus; a focused field would show its zeros
// whatever the setting.
TEST_P(EntryFieldDisplayTest, ZerosHideAsAskedAndControlCharactersShowAsLetters) {
    const DisplayCase& c = GetParam();
    Typed(c.type);
    field->SetZeroDisplay(c.zeroDisplay);
    field->SetEverModified(c.everModified);
    field->SetEditString(c.edit);
    EXPECT_EQ(field->GetDisplayString(), c.shown);
}

// A hidden zero is replaced by as many blanks as it had characters, five for " 0.00", so the width
// of the shown text is kept. Hiding looks at the number as a whole, so "0.01" stays, and it
// applies to numeric types only: a String holding "0" is text.
INSTANTIATE_TEST_SUITE_P(
    Texts, EntryFieldDisplayTest,
    ::testing::Values(
        DisplayCase{"Shown", T::pftDouble, TZeroDisplay::zdShow, false, " 0.00", " 0.00"},
        DisplayCase{"Hidden", T::pftDouble, TZeroDisplay::zdHide, true, " 0.00", "     "},
        DisplayCase{"NotZero", T::pftDouble, TZeroDisplay::zdHide, false, "0.01", "0.01"},
        DisplayCase{"HiddenUntilModified", T::pftLongInt, TZeroDisplay::zdHideUntilModified, false, "0", " "},
        DisplayCase{"ShownOnceModified", T::pftLongInt, TZeroDisplay::zdHideUntilModified, true, "0", "0"},
        DisplayCase{"TextIsNeverHidden", T::pftString, TZeroDisplay::zdHide, false, "0", "0"},
        DisplayCase{"Tab", T::pftString, TZeroDisplay::zdShow, false, "a\tb", "aIb"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the hidden rows above: with the focus the text must be the one being edited,
// or the caret would stand among blanks while the edit string holds a zero.
TEST_F(EntryFieldTest, AFocusedFieldShowsItsZeros) {
    ShowWithFocusOnFirst();
    Typed(T::pftDouble);
    field->SetZeroDisplay(TZeroDisplay::zdHide);
    field->SetEditString("0");
    EXPECT_EQ(field->GetDisplayString(), "0");
}

// --- Validation ---

TEST_F(EntryFieldTest, ARequiredEmptyFieldFailsWith258BeforeItsOwnCheck) {
    field->SetOptions(EfOption(efoInputRequired));
    EXPECT_EQ(field->ValidateContents(false), oeRequiredField);
    // The required check answers first, so the field's own check never has to deal with an empty
    // field that should have been filled.
    EXPECT_EQ(field->validations, 0);
    EXPECT_EQ(field->LastErrorCode(), oeRequiredField);
    // A read-only field is not required; a filled one runs its own check.
    field->SetOptions(EfOption(efoInputRequired) | EfOption(efoReadOnly));
    EXPECT_EQ(field->ValidateContents(false), 0);
    EXPECT_EQ(field->validations, 1);
    field->SetOptions(EfOption(efoInputRequired));
    field->SetEditString("x");
    field->code = oeInvalidNumber;
    EXPECT_EQ(field->ValidateContents(false), oeInvalidNumber);
    // Uninitialized and unmodified counts as empty.
    field->SetUninitialized(true);
    EXPECT_EQ(field->ValidateContents(false), oeRequiredField);
    field->SetModified(true);
    EXPECT_EQ(field->ValidateContents(false), oeInvalidNumber);
    // A disabled field is valid.
    field->SetEnabled(false);
    // The check would still fail and a report is asked for, yet nothing is returned or posted. The
    // messages are pumped before the boxes are counted, since a posted report would not have shown
    // before that.
    EXPECT_EQ(field->ValidateContents(true), 0);
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EntryFieldTest, ValidateContentsMarksInvalidOnlyUnderSoftValidationAndReportsWhenAsked) {
    field->code = oeRangeError;
    EXPECT_EQ(field->ValidateContents(true), oeRangeError);
    // Without soft validation the failure is told through the returned code and the report, and
    // the field itself is not marked. The mark drives the error colours, which would otherwise
    // stay behind after the user was sent back.
    EXPECT_TRUE(field->IsValid());
    EXPECT_TRUE(boxes.empty());
    fw::ProcessMessages();
    EXPECT_EQ(boxes, (std::vector<MessageBoxSeen>{{"Value is not within required range", "Error"}}));
    EXPECT_EQ(controller->ErrorText(), "Value is not within required range");

    boxes.clear();
    field->SetOptions(EfOption(efoSoftValidation));
    // ValidateSelf marks the field but asks for no report, so no box appears even after the
    // messages are pumped. The next call, with the check passing, has to take the mark away again.
    EXPECT_FALSE(field->ValidateSelf());
    EXPECT_FALSE(field->IsValid());
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty());
    field->code = 0;
    EXPECT_TRUE(field->ValidateSelf());
    EXPECT_TRUE(field->IsValid());
}

struct ReportCase {
    const char* name;
    uint16_t code;
    const char* text;
};
void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

class EntryFieldReportTest : public EntryFieldTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(EntryFieldReportTest, AReportedCodeShowsItsTextOnceThroughOnErrorOrTheBox) {
    const ReportCase& c = GetParam();
    // Only the row with code 32768 shows this text. For the other codes the field puts its own
    // wording in the controller, which the check after the box confirms.
    controller->SetErrorText("Own check failed");
    fw::PostMessage(field->Handle(), OM_REPORTERROR, c.code, 0);
    fw::ProcessMessages();
    EXPECT_EQ(boxes, (std::vector<MessageBoxSeen>{{c.text, "Error"}}));
    EXPECT_EQ(controller->ErrorText(), c.text);

    // The same report again, now with a handler. The handler takes the place of the box and
    // receives both the code and the finished text, so a program can show it in its own way.
    boxes.clear();
    std::vector<std::pair<uint16_t, std::string>> errors;
    field->OnError = [&](fw::Object* sender, uint16_t code, const std::string& text) {
        EXPECT_EQ(sender, field);
        errors.emplace_back(code, text);
    };
    fw::PostMessage(field->Handle(), OM_REPORTERROR, c.code, 0);
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(errors, (std::vector<std::pair<uint16_t, std::string>>{{c.code, c.text}}));
}

// Codes 256 to 262 have their own wording and 300 stands for one without, which gets the general
// text. With 32768 the text comes from the controller, so a program's own check must leave its
// message there before it reports.
INSTANTIATE_TEST_SUITE_P(
    Codes, EntryFieldReportTest,
    ::testing::Values(ReportCase{"Range", 256, "Value is not within required range"},
                      ReportCase{"Invalid", 257, "Value is not valid for this field type"},
                      ReportCase{"Required", 258, "A value is required in this field"},
                      ReportCase{"Date", 259, "Value is not a valid date"},
                      ReportCase{"Time", 260, "Value is not a valid time"},
                      ReportCase{"Blanks", 261, "This field should contain no blanks"},
                      ReportCase{"Partial", 262, "This field should be either empty or completely full"},
                      ReportCase{"Other", 300, "Entry Error"}, ReportCase{"UsersOwn", 32768, "Own check failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryFieldTest, CodeZeroReportsNothing) {
    fw::PostMessage(field->Handle(), OM_REPORTERROR, 0, 0);
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EntryFieldTest, AFailingFieldReportsOnceAndGetsTheFocusBack) {
    ShowWithFocusOnFirst();
    fields[0]->code = oeRangeError;
    // Moving the focus sends the first field a kill-focus message, which runs its check through
    // efCanClose. That sets the pending marks on the controller and on the field and posts two
    // messages, while the focus itself does go to the second field for now.
    fields[1]->SetFocus();
    // The report and the focus move are posted: nothing yet.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(controller->ErrorPending());
    EXPECT_TRUE(fields[0]->HasSef(sefErrorPending));
    fw::ProcessMessages();
    EXPECT_EQ(boxes, (std::vector<MessageBoxSeen>{{"Value is not within required range", "Error"}}));
    EXPECT_EQ(fields[0]->reported, (std::vector<uint16_t>{256}));
    // The pump handles the report first and then the focus move. The second field's check passes,
    // so it lets the focus go, and the first field's set-focus handling clears both pending marks.
    EXPECT_EQ(fw::GetFocus(), fields[0]->Handle());
    EXPECT_FALSE(controller->ErrorPending());
    // Not soft: the field does not paint as invalid, and keeps its option set as it was.
    EXPECT_TRUE(fields[0]->IsValid());
    EXPECT_FALSE(fields[0]->HasOption(efoSoftValidation));

    // A second failure while an error is pending posts no second report.
    boxes.clear();
    // Sets the state by hand as if another error were already under way. The field must still
    // refuse to close, but a second box for the same trouble must not appear.
    controller->SetErrorPending(true);
    EXPECT_FALSE(fields[0]->efCanClose(true));
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(fw::GetFocus(), fields[0]->Handle());

    // Once valid, the focus may go.
    controller->SetErrorPending(false);
    // With the check passing, the same focus change as at the start goes through, which shows that
    // no flag from the failed attempt keeps holding the field.
    fields[0]->code = 0;
    fields[1]->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EntryFieldTest, SoftValidationLetsTheFocusGoAndMarksTheFieldInvalid) {
    ShowWithFocusOnFirst();
    fields[0]->SetOptions(EfOption(efoSoftValidation));
    fields[0]->code = oeInvalidNumber;
    // The same step that brought the focus back in the strict case. Here the failure is kept as a
    // mark on the field, nothing is posted and the controller has no pending error, so the next
    // field is free to work.
    fields[1]->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(fields[0]->IsValid());
    EXPECT_FALSE(controller->ErrorPending());
    // Asked without validation, a soft field still cannot close: the error is reported, the focus comes back.
    fields[1]->code = oeInvalidDate;
    fields[1]->SetOptions(EfOption(efoSoftValidation));
    EXPECT_FALSE(fields[1]->efCanClose(false));
    fw::ProcessMessages();
    EXPECT_EQ(boxes, (std::vector<MessageBoxSeen>{{"Value is not a valid date", "Error"}}));
    EXPECT_FALSE(fields[1]->IsValid());
    // The option must be found as it was: a strict pass through a soft field may not leave it
    // strict for the next change of focus.
    EXPECT_TRUE(fields[1]->HasOption(efoSoftValidation));
}

TEST_F(EntryFieldTest, TheControllersWalkFindsTheFirstInvalidRealField) {
    ShowWithFocusOnFirst();
    fields[1]->code = oeBlanksInField;
    // The first field passes its check, so the walk goes on to the second and returns it. The
    // report and the focus move are posted as in a failed change of focus, and show once the
    // messages are pumped.
    EXPECT_EQ(controller->ValidateEntryFields(), fields[1]);
    fw::ProcessMessages();
    EXPECT_EQ(boxes, (std::vector<MessageBoxSeen>{{"This field should contain no blanks", "Error"}}));
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    // Reaches the fields of the form through the controller, so a form can be reset in one call
    // without touching the fields one by one.
    controller->MarkAsUninitialized(true);
    EXPECT_TRUE(fields[0]->Uninitialized());
    EXPECT_TRUE(fields[1]->Uninitialized());
}

TEST_F(EntryFieldTest, AnInvisibleOrDisabledFieldMayAlwaysClose) {
    field->code = oeRangeError;
    field->SetEnabled(false);
    EXPECT_TRUE(field->efCanClose(true));
    // Enabled again before it is hidden, so the second answer rests on visibility alone. The
    // failing code stays set all along; a user could not correct such a field, and holding the
    // focus for it would lock the form.
    field->SetEnabled(true);
    field->Hide();
    EXPECT_TRUE(field->efCanClose(true));
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace kx::widgets
