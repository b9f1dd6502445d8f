#pragma once

#include "app/widgets/base/Zivdate.h"
#include "framework/Messages.h"
#include "framework/Persistent.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The user's regional conventions (separators, currency placement, date and time pictures, AM/PM texts) and
// the conversions between dates, times and numbers and their text under a picture.
//
// Pictures. Letters stand for parts of a value; every other character is copied as it stands:
//   date: d/D day, m/M month number, n/N month name, y/Y year, w/W weekday name, "/" the date separator,
//         f, g, h (long dates) the literal texts LongDateSub1..3
//   time: h/H hour, m/M minute, s/S second, t the AM/PM text, ":" the time separator
// A number under a lower-case letter is padded with zeros, under an upper-case one with spaces; a name under
// an upper-case letter is written in capitals. A run is the consecutive positions of one letter, either case.
//
// Every operation has two forms. The buffer form ("...PChar") writes into the caller's buffer of DestSize
// bytes, always zero-terminated and cut to DestSize - 1 characters, and returns it; its text arguments are
// read up to their terminator or 255 characters. The string form cuts its text arguments to 255 characters
// and returns the result. Texts are single-byte (code page 1252).
namespace kx::widgets {

// The size of the work buffers the string forms stand for: texts of up to 255 characters and a terminator.
constexpr size_t IntlBufferSize = 256;

// Picture characters of the number fields that currency pictures end with: a closing parenthesis and a
// minus sign shown for negative amounts.
constexpr char IntlNegParensMark = 'p';
constexpr char IntlTrailingMinusMark = 'g';

struct TIntlData {
    char CurrencyLtStr[6];
    char CurrencyRtStr[6];
    char DecimalChar;
    char CommaChar;
    uint8_t CurrDigits;
    char SlashChar;
    char TrueChar;
    char FalseChar;
    char YesChar;
    char NoChar;
};

inline constexpr TIntlData DefaultIntlData = {"$", "", '.', ',', 2, '/', 'T', 'F', 'Y', 'N'};

class TZivIntlSup : public fw::Object {
public:
    // Starts from DefaultIntlData and reads the regional values (ResetInternationalInfo).
    TZivIntlSup();
    ~TZivIntlSup() override;
    TZivIntlSup(const TZivIntlSup&) = delete;
    TZivIntlSup& operator=(const TZivIntlSup&) = delete;

    // Reads every regional value again (fw::IntlProfileValue; a value missing there takes the default named
    // with its field below; texts are cut to their field's capacity). The clock (TwelveHour) follows the
    // framework's long time format as the framework last read it: fw::BroadcastRegionalChange reads it again.
    void ResetInternationalInfo();

    // While set, a hidden window follows the regional-change broadcast (WM_WININICHANGE): OnIntlChange is
    // raised when assigned, else ResetInternationalInfo runs.
    bool GetAutoUpdate() const { return autoUpdate_; }
    void SetAutoUpdate(bool value);
    // The hidden window while AutoUpdate is set, else 0.
    fw::WindowHandle NotificationWindow() const { return window_; }

    const std::string& GetCountry() const { return country_; }
    const std::string& GetCurrencyLtStr() const { return currencyLtStr_; }
    const std::string& GetCurrencyRtStr() const { return currencyRtStr_; }
    // Keep at most the first 5 characters.
    void SetCurrencyLtStr(const std::string& value);
    void SetCurrencyRtStr(const std::string& value);

    // --- Picture builders ---
    // The short date picture with two-letter day and month runs and a two- or (ForceCentury) four-letter year.
    std::string InternationalDate(bool forceCentury);
    char* InternationalDatePChar(char* dest, size_t destSize, bool forceCentury);
    // The long date picture: full or (ShortNames) three-letter names, without the weekday when ExcludeDOW.
    std::string InternationalLongDate(bool shortNames, bool excludeDOW);
    char* InternationalLongDatePChar(char* dest, size_t destSize, bool shortNames, bool excludeDOW);
    // "hh:mm:ss" ("Hh" without the hour's leading zero), with an AM/PM run on the 12-hour clock.
    std::string InternationalTime(bool showSeconds);
    char* InternationalTimePChar(char* dest, size_t destSize, bool showSeconds);
    // A number field's picture for amounts: Places digit positions of FillCh (empty for 0), with thousands
    // separators, decimals, the currency text and the negative-amount marks of the regional values.
    std::string InternationalCurrency(char fillCh, uint8_t places, bool floatCurrency, bool commas, bool negativeMarks);
    char* InternationalCurrencyPChar(char* dest, size_t destSize, char fillCh, uint8_t places, bool floatCurrency,
                                     bool commas, bool negativeMarks);

    // --- Dates (BadDate for none) ---
    std::string DateToDateString(const std::string& picture, TStDate date, bool pack);
    char* DateToDatePChar(char* dest, size_t destSize, const char* picture, TStDate date, bool pack);
    std::string DMYtoDateString(const std::string& picture, int day, int month, int year, bool pack, int epoch);
    char* DMYtoDatePChar(char* dest, size_t destSize, const char* picture, int day, int month, int year, bool pack,
                         int epoch);
    std::string CurrentDateString(const std::string& picture, bool pack);
    char* CurrentDatePChar(char* dest, size_t destSize, const char* picture, bool pack);
    bool DateStringToDMY(const std::string& picture, const std::string& s, int& day, int& month, int& year, int epoch);
    bool DatePCharToDMY(const char* picture, const char* s, int& day, int& month, int& year, int epoch);
    TStDate DateStringToDate(const std::string& picture, const std::string& s, int epoch);
    TStDate DatePCharToDate(const char* picture, const char* s, int epoch);
    bool DateStringIsBlank(const std::string& picture, const std::string& s);
    bool DatePCharIsBlank(const char* picture, const char* s);
    // The long weekday name (Sunday = 0); empty outside 0..6.
    std::string DayOfWeekToString(int day);
    char* DayOfWeekToPChar(char* dest, size_t destSize, int day);
    // The long month name (1..12); empty for any other month.
    std::string MonthToString(int month);
    char* MonthToPChar(char* dest, size_t destSize, int month);
    // The month whose long name equals S in its first Width characters, case ignored; 0 when none.
    int MonthStringToMonth(const std::string& s, int width);
    int MonthPCharToMonth(const char* s, int width);

    // --- Times (BadTime for none) ---
    std::string TimeToTimeString(const std::string& picture, TStTime time, bool pack);
    char* TimeToTimePChar(char* dest, size_t destSize, const char* picture, TStTime time, bool pack);
    // Always the 12-hour clock with "AM" and "PM".
    std::string TimeToAmPmString(const std::string& picture, TStTime time, bool pack);
    char* TimeToAmPmPChar(char* dest, size_t destSize, const char* picture, TStTime time, bool pack);
    std::string CurrentTimeString(const std::string& picture, bool pack);
    char* CurrentTimePChar(char* dest, size_t destSize, const char* picture, bool pack);
    bool TimeStringToHMS(const std::string& picture, const std::string& s, int& hours, int& minutes, int& seconds);
    bool TimePCharToHMS(const char* picture, const char* s, int& hours, int& minutes, int& seconds);
    TStTime TimeStringToTime(const std::string& picture, const std::string& s);
    TStTime TimePCharToTime(const char* picture, const char* s);

    // --- Primitives ---
    // Value := the field of Letter read from S under Picture: Default when the picture lacks the letter or
    // S is not as long as the picture, Blank when the field holds only spaces, -1 when it holds no number
    // (or no month name, for "n").
    void isExtractFromPicture(const std::string& picture, const std::string& s, char letter, int& value, int blank,
                              int defaultValue);
    void isExtractFromPicture(const char* picture, const char* s, char letter, int& value, int blank, int defaultValue);
    // Writes Value (a number, or for "n" and "w" a month or weekday name) into the run of Letter.
    void isMergeIntoPicture(std::string& picture, char letter, int value);
    void isMergeIntoPicture(char* picture, size_t pictureSize, char letter, int value);
    // At the first run of exactly Letter in Picture, Dest receives Sub's characters, then spaces.
    void isMergePictureSt(const std::string& picture, std::string& dest, char letter, const std::string& sub);
    void isMergePictureSt(const char* picture, char* dest, size_t destSize, char letter, const char* sub);
    // Removes the padding spaces of upper-case, name and AM/PM fields (at most 80 characters stay).
    void isPackResult(const std::string& picture, std::string& dest);
    void isPackResult(const char* picture, char* dest, size_t destSize);
    // Every Letter, either case, becomes Ch.
    static void isSubstChar(std::string& dest, char letter, char ch);
    static void isSubstChar(char* dest, char letter, char ch);
    // Every From (exactly) becomes To.
    static void isSubstCharSim(std::string& dest, char from, char to);
    static void isSubstCharSim(char* dest, char from, char to);
    // The length of the first run of exactly Letter; 0 when there is none.
    static int isMaskCharCount(const std::string& picture, char letter);
    static int isMaskCharCount(const char* picture, char letter);
    void isTimeToTimeStringPrim(std::string& dest, const std::string& picture, TStTime time, bool pack,
                                const std::string& amText, const std::string& pmText);
    void isTimeToTimeStringPrim(char* dest, size_t destSize, const char* picture, TStTime time, bool pack,
                                const char* amText, const char* pmText);
    // The hidden window's procedure.
    void isIntlWndProc(fw::Message& msg);

    // --- Regional values ---
    char DecimalChar = DefaultIntlData.DecimalChar;      // "sDecimal", "."
    char CommaChar = DefaultIntlData.CommaChar;          // "sThousand", ","
    uint8_t CurrencyDigits = DefaultIntlData.CurrDigits; // "iCurrDigits", 2 (0..9)
    char ListChar = ',';                                 // "sList", ","
    char SlashChar = DefaultIntlData.SlashChar;          // "sDate", "/"
    char TrueChar = DefaultIntlData.TrueChar;            // the set's strings 30370, 30371, 30368, 30369
    char FalseChar = DefaultIntlData.FalseChar;
    char YesChar = DefaultIntlData.YesChar;
    char NoChar = DefaultIntlData.NoChar;
    fw::NotifyEvent OnIntlChange;
    std::string AmString = "AM"; // "s1159", up to 5 characters
    std::string PmString = "PM"; // "s2359", up to 5 characters
    char TimeSepChar = ':';      // "sTime", ":"
    uint8_t CurrencyFormat = 0;  // "iCurrency", 0..3: text before, after, before + space, space + after
    std::string LongDateSub1;    // quoted texts of the long date picture, up to 5 characters each
    std::string LongDateSub2;
    std::string LongDateSub3;
    std::string LongDatePicture;   // "sLongDate", "dddd, MMMM dd, yyyy", up to 39 characters
    uint8_t NegCurrencyFormat = 0; // "iNegCurr", 0..10
    std::string ShortDatePicture;  // "sShortDate", "MM/dd/yy", up to 29 characters
    bool HourLeadingZero = false;  // "iTLZero" not 0
    bool TwelveHour = false;       // the framework's long time format ends in "M"

private:
    bool autoUpdate_ = false;
    fw::WindowHandle window_ = 0;
    std::string country_;       // "sCountry", up to 255 characters
    std::string currencyLtStr_; // "sCurrency", "$", up to 5 characters
    std::string currencyRtStr_;
};

// The set's global instance, which entry fields use unless given their own. InitializeZivIntlSup makes it
// when the set starts and FinalizeZivIntlSup frees it (and its hidden window) when the set ends, before the
// framework's windows go; ZivIntlSup() makes it on first use when the set was not started.
void InitializeZivIntlSup();
void FinalizeZivIntlSup();
TZivIntlSup& ZivIntlSup();

} // namespace kx::widgets
