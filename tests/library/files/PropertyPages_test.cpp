// The pages a file manager shows of a data file, put together from summary and item records built here:
// which rows each device type gets and in which language, how values are written, and signature times in the
// zone rules of their own date.
#include "files/PropertyPages.h"

#include "core/base/Language.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

// Pulls one column out of the rows in row order, so a single comparison of vectors catches a
// missing, extra or misplaced row and prints the whole list when it fails.
std::vector<std::string> Names(const std::vector<PropertyRow>& rows) {
    std::vector<std::string> names;
    for (const PropertyRow& row : rows) {
        names.push_back(row.name);
    }
    return names;
}

// Keeps the same order as Names, so entry n of both lists comes from row n. A row without a value
// still contributes an empty string and the positions stay aligned.
std::vector<std::string> Values(const std::vector<PropertyRow>& rows) {
    std::vector<std::string> values;
    for (const PropertyRow& row : rows) {
        values.push_back(row.value);
    }
    return values;
}

// Starts from an all-zero record and never sets an end time, which is why the "Last Taken:" and
// "Finished:" rows are expected with empty values.
KxFileSummary Summary(uint32_t deviceType, uint32_t interval) {
    KxFileSummary summary{};
    summary.deviceType = deviceType;
    // The space after E9 also ends the hex escape: a hex digit placed directly behind it would be
    // read as part of the same character.
    std::strcpy(summary.serialNumber, "SN-\xE9 1"); // "é" in the instruments' Western code page
    std::strcpy(summary.productCode, "P-7");
    std::strcpy(summary.description, "Walk-in");
    std::strcpy(summary.hardwareVersion, "2.07b");
    std::strcpy(summary.instrumentId, "ID-4");
    // The third field, between month and day, stays 0. The expected "Wednesday" therefore has to
    // be worked out from the date and not taken from the record.
    summary.started = KxDateTime{2024, 3, 0, 6, 7, 5, 9, 0};
    // Counted in seconds: 600 is shown as "10 minutes", 7200 as "2 hours", and 0 as an empty
    // value.
    summary.interval = interval;
    summary.readingCount = 42;
    return summary;
}

TEST(PropertyPages, EachDeviceTypeHasItsLayoutInTheCLocale) {
    // The expected weekday and month names are those of the C locale, so the variable is set
    // before any row is built.
    const test::ScopedEnvironment locale("LC_ALL", "C");
    struct Case {
        const char* name;
        uint32_t deviceType;
        uint32_t interval;
        std::vector<std::string> names;
        std::vector<std::string> values;
    };
    // Names and values pair up by position. The same description text "Walk-in" appears under
    // "Supplier:" for type 4 and under "Description:" for the others, and the reading count 42
    // shows only for type 7.
    const std::vector<Case> cases = {
        {"thermometer: readings taken, times with seconds",
         7,
         600,
         {"Serial Number:", "Product Code:", "Hardware Version:", "Description:", "First Taken:", "Last Taken:",
          "Total Taken:"},
         {"SN-\u00E9 1", "P-7", "2.07b", "Walk-in", "Wednesday, March 6, 2024, 07:05:09", "", "42"}},
        {"type 4: instrument ID and supplier, times without seconds",
         4,
         600,
         {"Serial Number:", "Instrument ID#:", "Product Code:", "Hardware Version:", "Supplier:", "Started:",
          "Finished:", "Interval:"},
         {"SN-\u00E9 1", "ID-4", "P-7", "2.07b", "Walk-in", "Wednesday, March 6, 2024, 07:05", "", "10 minutes"}},
        {"any other type",
         1,
         7200,
         {"Serial Number:", "Product Code:", "Hardware Version:", "Description:", "Started:", "Finished:", "Interval:"},
         {"SN-\u00E9 1", "P-7", "2.07b", "Walk-in", "Wednesday, March 6, 2024, 07:05", "", "2 hours"}},
        {"an interval of 0 leaves its value empty",
         13,
         0,
         {"Serial Number:", "Product Code:", "Hardware Version:", "Description:", "Started:", "Finished:", "Interval:"},
         {"SN-\u00E9 1", "P-7", "2.07b", "Walk-in", "Wednesday, March 6, 2024, 07:05", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PropertyRow> rows = SummaryRows(Summary(c.deviceType, c.interval), kLanguageEnglish);
        EXPECT_EQ(Names(rows), c.names);
        EXPECT_EQ(Values(rows), c.values);
    }
}

TEST(PropertyPages, FieldsThatFillTheirWholeRecordAreNotReadPast) {
    KxFileSummary summary = Summary(1, 60);
    // Overwrites the terminator too, so the only end of the text is the size of the field: the row
    // must hold exactly its 16 characters.
    std::memset(summary.serialNumber, 'S', sizeof summary.serialNumber);
    const std::vector<PropertyRow> rows = SummaryRows(summary, kLanguageEnglish);
    EXPECT_EQ(rows[0].value, std::string(16, 'S'));
}

TEST(PropertyPages, LabelsComeInTheLibraryLanguage) {
    // No locale is set here because only the labels and the interval are compared, never a date.
    const std::vector<PropertyRow> german = SummaryRows(Summary(4, 600), kLanguageGerman);
    EXPECT_EQ(Names(german),
              (std::vector<std::string>{"Seriennummer:", "Geräte-ID:", "Produktcode:", "Hardwareversion:", "Lieferant:",
                                        "Gestartet:", "Beendet:", "Intervall:"}));
    EXPECT_EQ(german.back().value, "10 Minuten");
    // Every language has its own text for every label, and a language outside the nine gets English.
    for (uint16_t language : kSupportedLanguages) {
        // Walks the labels by number from 0 up to and including TotalTaken, so a label numbered
        // after it would not be visited.
        for (int label = 0; label <= static_cast<int>(SummaryLabel::TotalTaken); ++label) {
            EXPECT_STRNE(SummaryLabelText(static_cast<SummaryLabel>(label), language), "") << language << " " << label;
        }
    }
    EXPECT_STREQ(SummaryLabelText(SummaryLabel::InstrumentId, 0x1D), "Instrument ID#:");
}

TEST(PropertyPages, SignatureTimesFollowTheZoneRulesOfTheirOwnDate) {
    // Berlin is one hour ahead of UTC in winter and two in summer. In 2024 the change came on 31
    // March at 01:00 UTC, so that instant reads 03:00 local time.
    const test::ScopedEnvironment zone("TZ", "Europe/Berlin");
    struct Case {
        const char* name;
        KxDateTime utc;
        const char* local; // yyyy-MM-dd HH:mm:ss, or null for none
    };
    const std::vector<Case> cases = {
        {"winter: one hour ahead", {2024, 1, 0, 15, 8, 30, 5, 0}, "2024-01-15 09:30:05"},
        {"summer: two hours ahead", {2024, 7, 0, 15, 8, 30, 0, 0}, "2024-07-15 10:30:00"},
        {"into the next year", {2023, 12, 0, 31, 23, 30, 0, 0}, "2024-01-01 00:30:00"},
        {"the hour the clocks go forward", {2024, 3, 0, 31, 1, 0, 0, 0}, "2024-03-31 03:00:00"},
        {"a month that does not exist", {2024, 13, 0, 1, 0, 0, 0, 0}, nullptr},
        {"a day the month does not have", {2023, 2, 0, 29, 0, 0, 0, 0}, nullptr},
        {"an hour past the day", {2024, 1, 0, 1, 24, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<platform::CalendarTime> local = LocalTimeOfUtc(c.utc);
        // An impossible date must give no local time and an empty text. The continue keeps such a
        // case away from the code below, which dereferences the result.
        if (c.local == nullptr) {
            EXPECT_FALSE(local);
            EXPECT_EQ(SignatureTimeText(c.utc), "");
            continue;
        }
        ASSERT_TRUE(local);
        char text[64]; // room for any u16 in each field
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local->year, local->month, local->day,
                      local->hour, local->minute, local->second);
        EXPECT_STREQ(text, c.local);
    }
    // A winter stamp read while the computer's clock stands in summer keeps its winter offset.
    platform::FakeWallClock july(1721032200);
    // Locals are destroyed in reverse order, so this object goes before the clock it was given.
    const platform::ScopedWallClock installed(july);
    const test::ScopedEnvironment locale("LC_ALL", "C");
    // Applying the offset of the current summer date would give 10:30. The expected 09:30 comes
    // from the January date of the stamp itself, and this text leaves out the seconds.
    EXPECT_EQ(SignatureTimeText({2024, 1, 0, 15, 8, 30, 0, 0}), "01/15/2024 09:30");
}

TEST(PropertyPages, SignatureRowsNameTheSignerAndSayWhatAndWhen) {
    const test::ScopedEnvironment zone("TZ", "UTC");
    const test::ScopedEnvironment locale("LC_ALL", "C");
    // Two item records followed by their texts, as GetItems lays them out; the second has no texts.
    std::vector<uint8_t> block(2 * KX_FILE_ITEM_SIZE + 32);
    // The texts start right behind the second record. "Ren\xE9" takes 5 bytes with its terminator,
    // so "Approved" at offset 6 does not touch it and ends at byte 15 of the 32 reserved.
    char* texts = reinterpret_cast<char*>(block.data() + 2 * KX_FILE_ITEM_SIZE);
    std::strcpy(texts, "Ren\xE9");
    std::strcpy(texts + 6, "Approved");
    // Both pointers lead into block itself, so block must not grow from here on: a reallocation
    // would leave them dangling. The -60 does not shift the expected time, which stays 12:05 as
    // stored.
    KxFileItem first{KX_FILE_ITEM_SIZE, texts, texts + 6, -60, 1, {2024, 2, 0, 1, 12, 5, 0, 0}};
    KxFileItem second{KX_FILE_ITEM_SIZE, nullptr, nullptr, 0, 0, {2024, 2, 0, 2, 6, 0, 0, 0}};
    // Records sit KX_FILE_ITEM_SIZE bytes apart, the size each one also states in its first field.
    std::memcpy(block.data(), &first, sizeof first);
    std::memcpy(block.data() + KX_FILE_ITEM_SIZE, &second, sizeof second);

    const std::vector<PropertyRow> rows = SignatureRows(block.data(), 2, kLanguageEnglish);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Ren\u00E9");
    EXPECT_EQ(rows[0].value, "Meaning: Approved, Timestamp: 02/01/2024 12:05");
    EXPECT_EQ(rows[1].name, "");
    // Null texts leave an empty name and an empty place after "Meaning:", while the row and its
    // time remain.
    EXPECT_EQ(rows[1].value, "Meaning: , Timestamp: 02/02/2024 06:00");
    // The language changes the words only; the date keeps the month-first order of the C locale.
    EXPECT_EQ(SignatureRows(block.data(), 1, kLanguageGerman)[0].value,
              "Bedeutung: Approved, Zeitstempel: 02/01/2024 12:05");
}

TEST(PropertyPages, WhatIsNoDataFileHasNoPages) {
    // A null path is an accepted argument and gives the same empty result as a path where no file
    // exists.
    EXPECT_TRUE(BuildPropertyPages(nullptr).empty());
    EXPECT_TRUE(BuildPropertyPages("").empty());
    EXPECT_TRUE(BuildPropertyPages("/nonexistent/file.kxd").empty());
}

} // namespace
} // namespace kx
