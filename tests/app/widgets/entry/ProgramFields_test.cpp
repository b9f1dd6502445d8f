// The program's two kinds of field on one real form with its controller, offscreen, driven by real key
// events on their windows: a Word field under "999" with the range 0..300 and a Double field under "######"
// with one decimal place, both with only efoCaretToEnd and as long as their masks. Typed values are read
// after tabbing away; a value out of range is reported once and the focus comes back with the text kept;
// under soft validation the field lets the focus go and shows its error colours; a control the controller
// marks special takes the focus without a report. A table of editing cases covers each group of field
// (numbers, text, dates, times, one-character fields, a read-only field).
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/Zivdate.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Form.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using T = TPictureDataType;

// One key: a character typed, or a key with its modifiers.
struct Key {
    Key(char c) : ch(c) {}
    Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) : key(k), modifiers(m) {}
    char ch = 0;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

class ProgramFieldsTest : public ::testing::Test {
protected:
    ProgramFieldsTest() {
        previousBox = fw::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return fw::IDOK;
        });
        previousBeep = fw::SetBeepHandler([this](uint32_t) { ++beeps; });
        form.SetBounds(0, 0, 320, 240);
        controller = fw::Create<TZivController>(&form);
        controller->SetEpoch(1950);
        controller->SetEntryOptions(EfoBit(efoAutoSelect) | EfoBit(efoBeepOnError) | EfoBit(efoInsertPushes));
        word = Place(10);
        word->SetDataType(T::pftWord);
        word->SetPictureMask("999");
        word->SetMaxLength(3);
        word->SetOptions(EfOption(efoCaretToEnd));
        word->SetRangeLoStr("0");
        word->SetRangeHiStr("300");
        real = Place(45);
        real->SetDataType(T::pftDouble);
        real->SetPictureMask("######");
        real->SetMaxLength(6);
        real->SetDecimalPlaces(1);
        real->SetOptions(EfOption(efoCaretToEnd));
        other = Place(80);
        other->SetDataType(T::pftWord);
        other->SetPictureMask("9");
        other->SetMaxLength(1);
        other->SetOptions(EfOption(efoCaretToEnd));
        form.Show();
        fw::ProcessMessages();
    }
    ~ProgramFieldsTest() override {
        fw::SetMessageBoxHandler(previousBox);
        fw::SetBeepHandler(previousBeep);
    }

    TZivPictureField* Place(int top) {
        auto* field = fw::Create<TZivPictureField>(&form);
        field->SetParent(&form);
        field->SetBounds(10, top, 120, 25);
        return field;
    }

    static QWidget* WidgetOf(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    void Focus(fw::WinControl& control) {
        control.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), control.Handle());
    }

    // Keys go to the window that has the focus, as they would from the keyboard.
    void Press(const std::vector<Key>& keys) {
        for (const Key& key : keys) {
            fw::WinControl* focused = fw::FindControl(fw::GetFocus());
            ASSERT_NE(focused, nullptr);
            if (key.ch != 0) {
                QTest::keyClick(WidgetOf(*focused), key.ch);
            } else {
                QTest::keyClick(WidgetOf(*focused), key.key, key.modifiers);
            }
            fw::ProcessMessages();
        }
    }

    void Type(const std::string& text) { Press(std::vector<Key>(text.begin(), text.end())); }

    fw::Form form{nullptr};
    TZivController* controller;
    TZivPictureField* word;
    TZivPictureField* real;
    TZivPictureField* other;
    std::vector<std::string> boxes;
    int beeps = 0;
    fw::MessageBoxHandler previousBox;
    fw::BeepHandler previousBeep;
};

TEST_F(ProgramFieldsTest, TypedValuesAreReadAfterTabbingAway) {
    Focus(*word);
    Type("250");
    Press({Qt::Key_Tab});
    EXPECT_EQ(fw::GetFocus(), real->Handle());
    EXPECT_EQ(word->GetAsInteger(), 250);
    EXPECT_EQ(word->LastError(), 0);

    Type("12.5");
    Press({Qt::Key_Tab});
    EXPECT_EQ(fw::GetFocus(), other->Handle());
    EXPECT_DOUBLE_EQ(real->GetAsFloat(), 12.5);
    EXPECT_EQ(real->LastError(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(ProgramFieldsTest, AValueOutOfRangeIsReportedOnceAndTheFocusComesBackWithTheText) {
    Focus(*word);
    Type("400");
    const std::string typed = word->GetEditString();
    Press({Qt::Key_Tab});
    fw::ProcessMessages();
    EXPECT_EQ(boxes, std::vector<std::string>{"Value is not within required range"});
    EXPECT_EQ(fw::GetFocus(), word->Handle());
    EXPECT_EQ(word->GetEditString(), typed);
    // Reading the value fails the same way, without another report.
    EXPECT_DOUBLE_EQ(word->GetAsFloat(), 0.0);
    EXPECT_EQ(word->LastError(), oeRangeError);
    fw::ProcessMessages();
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ProgramFieldsTest, UnderSoftValidationTheFocusLeavesAndTheFieldShowsItsErrorColours) {
    word->SetOptions(EfOption(efoCaretToEnd) | EfOption(efoSoftValidation));
    Focus(*word);
    Type("400");
    Press({Qt::Key_Tab});
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), real->Handle());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(word->IsValid());

    // Most of the client area is the error pair's background; the text takes the rest.
    std::unique_ptr<fw::Bitmap> picture = fw::GrabWindow(word->Handle());
    ASSERT_TRUE(picture);
    const fw::Rect client = word->ClientRect();
    const int border = (picture->Width() - client.Width()) / 2;
    int red = 0;
    for (int y = 0; y < client.Height(); ++y) {
        for (int x = 0; x < client.Width(); ++x) {
            red += picture->Pixel(border + x, border + y) == word->EFColors().Error().BackColor() ? 1 : 0;
        }
    }
    EXPECT_GT(red, client.Width() * client.Height() / 2);
}

TEST_F(ProgramFieldsTest, AControlTheControllerMarksSpecialTakesTheFocusWithoutAReport) {
    controller->OnIsSpecialControl = [this](fw::Object*, fw::WinControl* control, bool& special) {
        special = control == real;
    };
    Focus(*word);
    Type("400");
    Press({Qt::Key_Tab});
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), real->Handle());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(word->GetEditString(), "400");
}

TEST_F(ProgramFieldsTest, ValuesSetAreShownAndReadBackAndOnesTheFieldCannotTakeFailTheRead) {
    struct Case {
        const char* name;
        // 0: the Word field under "999", 1: the one under "9", 2: the Double field.
        int field;
        double value;
        std::string shown;
        double read;
        uint16_t error;
    };
    const std::vector<Case> cases = {
        {"word within its limits", 0, 250, "250", 250, 0},
        {"word above its limit", 0, 400, "400", 0, oeRangeError},
        {"word too wide for its mask", 0, 4000, "***", 0, oeInvalidNumber},
        {"one-digit word", 1, 7, "7", 7, 0},
        {"one-digit word too wide", 1, 12, "*", 0, oeInvalidNumber},
        {"double with its one place", 2, 12.5, "12.5  ", 12.5, 0},
        {"double zero", 2, 0, "0.0   ", 0, 0},
        {"double rounded to its place", 2, 1234.56, "1234.6", 1234.6, 0},
        {"negative double", 2, -3.2, "-3.2  ", -3.2, 0},
        {"double too wide for its mask", 2, 12345.6, "******", 0, oeInvalidNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZivPictureField& field = *std::vector<TZivPictureField*>{word, other, real}[static_cast<size_t>(c.field)];
        // Word fields take and give whole numbers only.
        const bool whole = &field != real;
        whole ? field.SetAsInteger(static_cast<int32_t>(c.value)) : field.SetAsFloat(c.value);
        EXPECT_EQ(field.GetEditString(), c.shown);
        EXPECT_EQ(field.GetDisplayString(), c.shown);
        EXPECT_DOUBLE_EQ(whole ? field.GetAsInteger() : field.GetAsFloat(), c.read);
        EXPECT_EQ(field.LastError(), c.error);
    }
    // None of this reported anything: reading a value reports nothing.
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgramFieldsTest, ATypedValueReplacesTheOneSetAndReadsBack) {
    word->SetAsInteger(250);
    real->SetAsFloat(12.5);
    Focus(*word);
    // The focus selects the whole value and leaves the caret after it.
    EXPECT_EQ(word->SelStart(), 0);
    EXPECT_EQ(word->SelEnd(), 3);
    EXPECT_EQ(word->CaretPos(), 3);
    Type("42");
    Press({Qt::Key_Tab});
    EXPECT_EQ(word->GetAsInteger(), 42);
    EXPECT_EQ(word->GetDisplayString(), "42 ");
    ASSERT_EQ(fw::GetFocus(), real->Handle());
    EXPECT_EQ(real->CaretPos(), 4);
    Type("7");
    Press({Qt::Key_Tab});
    EXPECT_DOUBLE_EQ(real->GetAsFloat(), 7.0);
    EXPECT_EQ(real->LastError(), 0);
    // A value set afterwards shows in the field's own form again.
    real->SetAsFloat(7.0);
    EXPECT_EQ(real->GetDisplayString(), "7.0   ");
    EXPECT_TRUE(boxes.empty());
}

// The program's forms store the limits as the raw "RangeHigh" and "RangeLow" bytes.
TEST_F(ProgramFieldsTest, LimitsLoadedAsStoredBytesBoundTheValues) {
    // The stored bytes, as a field of each kind keeps them.
    TZivPictureField* reference = Place(120);
    reference->SetDataType(T::pftDouble);
    reference->SetRangeLoStr("0");
    reference->SetRangeHiStr("100");
    const TRangeType doubleLow = reference->RangeLo();
    const TRangeType doubleHigh = reference->RangeHi();
    const TRangeType zero{};

    fw::Form loaded(nullptr);
    loaded.BeginLoading();
    fw::Create<TZivController>(&loaded);
    const auto make = [&loaded](T type, const std::string& mask, uint8_t places, const TRangeType& low,
                                const TRangeType& high) {
        auto* field = fw::Create<TZivPictureField>(&loaded);
        field->SetParent(&loaded);
        field->SetDataType(type);
        field->SetPictureMask(mask);
        field->SetMaxLength(static_cast<uint16_t>(mask.size()));
        field->SetDecimalPlaces(places);
        field->SetOptions(EfOption(efoCaretToEnd));
        field->ReadRangeLow(low);
        field->ReadRangeHigh(high);
        return field;
    };
    TZivPictureField* bounded = make(T::pftDouble, "######", 1, doubleLow, doubleHigh);
    TZivPictureField* open = make(T::pftDouble, "######", 1, zero, zero);
    TZivPictureField* digit = make(T::pftWord, "9", 0, zero, zero);
    loaded.EndLoading();
    for (TZivPictureField* field : {bounded, open, digit}) {
        field->HandleNeeded();
        // Digits only: none of the program's masks reads hexadecimal, octal or binary digits.
        EXPECT_FALSE(field->HasSef(sefHexadecimal));
        EXPECT_FALSE(field->HasSef(sefOctal));
        EXPECT_FALSE(field->HasSef(sefBinary));
        EXPECT_EQ(field->Options(), EfOption(efoCaretToEnd));
    }
    EXPECT_EQ(bounded->GetRangeLoStr(), "0");
    EXPECT_EQ(bounded->GetRangeHiStr(), "100");
    bounded->SetAsFloat(99.5);
    EXPECT_DOUBLE_EQ(bounded->GetAsFloat(), 99.5);
    bounded->SetAsFloat(150);
    EXPECT_EQ(bounded->GetDisplayString(), "150.0 ");
    EXPECT_DOUBLE_EQ(bounded->GetAsFloat(), 0.0);
    EXPECT_EQ(bounded->LastError(), oeRangeError);
    // Equal limits are the type's own range.
    open->SetAsFloat(9999.9);
    EXPECT_DOUBLE_EQ(open->GetAsFloat(), 9999.9);
    EXPECT_EQ(open->LastError(), 0);
    EXPECT_EQ(digit->GetRangeHiStr(), "65535");
    digit->SetAsInteger(9);
    EXPECT_EQ(digit->GetAsInteger(), 9);
}

// --- Editing, end to end ---

struct EditCase {
    const char* name;
    // Sets the field up (the program's Word field is the one used).
    std::function<void(TZivPictureField&)> setUp;
    std::vector<Key> keys;
    std::string edit;
    int caret;
    int selStart;
    int selEnd;
    bool beeped;
};

void AsText(TZivPictureField& field, const std::string& mask) {
    field.SetDataType(T::pftString);
    field.SetPictureMask(mask);
    field.SetMaxLength(static_cast<uint16_t>(mask.size()));
}

TEST_F(ProgramFieldsTest, EditingCasesOfEachGroupOfField) {
    const auto wordField = [](TZivPictureField&) {};
    const auto readOnly = [](TZivPictureField& f) { f.SetOptions(EfOption(efoCaretToEnd) | EfOption(efoReadOnly)); };
    const auto text = [](TZivPictureField& f) { AsText(f, "XXXXX"); };
    const auto date = [](TZivPictureField& f) {
        f.SetDataType(T::pftDate);
        f.SetPictureMask("mm/dd/yyyy");
    };
    const auto time = [](TZivPictureField& f) {
        f.SetDataType(T::pftTime);
        f.SetPictureMask("hh:mm");
    };
    const auto yesNo = [](TZivPictureField& f) {
        f.SetDataType(T::pftYesNo);
        f.SetMaxLength(1);
    };
    const std::vector<EditCase> cases = {
        // Focus selects all; the first digit replaces it.
        {"word: digits replace the selection", wordField, {'1', '2'}, "12 ", 2, 2, 2, false},
        {"word: backspace takes the last digit", wordField, {'1', '2', Qt::Key_Backspace}, "1  ", 1, 1, 1, false},
        {"word: home then insert pushes right", wordField, {'1', '2', Qt::Key_Home, '9'}, "912", 1, 1, 1, false},
        {"word: a full run refuses an insert", wordField, {'1', '2', '3', Qt::Key_Home, '4'}, "123", 0, 0, 0, true},
        {"word: a letter is refused", wordField, {'1', 'a'}, "1  ", 1, 1, 1, true},
        {"word: left moves", wordField, {'1', '2', Qt::Key_Left, Qt::Key_Left}, "12 ", 0, 0, 0, false},
        {"word: shift+left selects",
         wordField,
         {'1', '2', Key(Qt::Key_Left, Qt::ShiftModifier)},
         "12 ",
         1,
         1,
         2,
         false},
        {"word: shift+home selects to the start",
         wordField,
         {'1', '2', Key(Qt::Key_Home, Qt::ShiftModifier)},
         "12 ",
         0,
         0,
         2,
         false},
        {"read-only: typing is refused", readOnly, {'7'}, "0  ", 1, 0, 3, true},
        {"text: overtype after Insert",
         text,
         {'a', 'b', 'c', Qt::Key_Home, Qt::Key_Insert, 'X'},
         "Xbc  ",
         1,
         1,
         1,
         false},
        {"date: literals are skipped", date, {'1', '2', '2', '4', '2', '0', '2', '6'}, "12/24/2026", 10, 10, 10, false},
        {"time: literals are skipped", time, {'0', '9', '3', '0'}, "09:30", 5, 5, 5, false},
        {"yes/no: a character overtypes the one position", yesNo, {'Y'}, "Y", 0, 0, 0, false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* field = Place(120);
        field->SetDataType(T::pftWord);
        field->SetPictureMask("999");
        field->SetMaxLength(3);
        field->SetOptions(EfOption(efoCaretToEnd));
        controller->SetInsertMode(true);
        c.setUp(*field);
        field->HandleNeeded();
        Focus(*field);
        beeps = 0;
        Press(c.keys);
        EXPECT_EQ(field->GetEditString(), c.edit);
        EXPECT_EQ(field->CaretPos(), c.caret);
        EXPECT_EQ(field->SelStart(), c.selStart);
        EXPECT_EQ(field->SelEnd(), c.selEnd);
        EXPECT_EQ(beeps > 0, c.beeped);
        Focus(*word);
        delete field;
        fw::ProcessMessages();
    }
}

} // namespace
} // namespace kx::widgets
