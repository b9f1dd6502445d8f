/*
 * Builds the pages of names and values that a file manager shows for a data file.
 * BuildPropertyPages is the outer guard against exceptions; ReadPages beneath it opens the file,
 * copies the summary and the signature block out of it and closes it before a row is made.
 * SummaryRows and SignatureRows then turn those copies into text. Texts of the file and of the
 * language tables pass through ToUtf8, since they arrive in code pages; the summary labels are
 * UTF-8 already. Signature times are turned from UTC to local time, summary times are shown as
 * they stand.
 */
#include "files/PropertyPages.h"

#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"
#include "core/base/Language.h"
#include "core/text/DurationText.h"
#include "core/text/ReportTexts.h"
#include "files/DataFile.h"
#include "platform/CivilDate.h"
#include "platform/CodePage.h"
#include "platform/DatePicture.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace kx {

namespace {

constexpr uint32_t kSummaryTitleText = 120;
constexpr uint32_t kSignatureTitleText = 121;
constexpr uint32_t kMeaningText = 123;
constexpr uint32_t kTimestampText = 124;
constexpr uint32_t kUnlockAccess = 2;

// The labels in table order of the languages (Czech, Dutch, English, French, German, Italian, Japanese,
// Polish, Spanish), rows in the order of SummaryLabel.
constexpr const char* kLabels[12][9] = {
    {"Sériové číslo:", "Serienummer:", "Serial Number:", "Numéro de série\u00A0:", "Seriennummer:", "Numero di serie:",
     "シリアル番号:", "Numer seryjny:", "Número de serie:"},
    {"Kód výrobku:", "Productcode:", "Product Code:", "Code produit\u00A0:", "Produktcode:", "Codice prodotto:",
     "製品コード:", "Kod produktu:", "Código de producto:"},
    {"Verze hardwaru:", "Hardwareversie:", "Hardware Version:", "Version matérielle\u00A0:", "Hardwareversion:",
     "Versione hardware:", "ハードウェア バージョン:", "Wersja sprzętu:", "Versión de hardware:"},
    {"Popis:", "Beschrijving:", "Description:", "Description\u00A0:", "Beschreibung:", "Descrizione:", "説明:", "Opis:",
     "Descripción:"},
    {"Dodavatel:", "Leverancier:", "Supplier:", "Fournisseur\u00A0:", "Lieferant:", "Fornitore:", "供給元:",
     "Dostawca:", "Proveedor:"},
    {"ID přístroje:", "Instrument-ID:", "Instrument ID#:", "ID de l'instrument\u00A0:", "Geräte-ID:", "ID strumento:",
     "機器 ID:", "ID przyrządu:", "ID del instrumento:"},
    {"Zahájeno:", "Gestart:", "Started:", "Début\u00A0:", "Gestartet:", "Avviato:", "開始:", "Rozpoczęto:",
     "Iniciado:"},
    {"Ukončeno:", "Beëindigd:", "Finished:", "Fin\u00A0:", "Beendet:", "Terminato:", "終了:", "Zakończono:",
     "Finalizado:"},
    {"Interval:", "Interval:", "Interval:", "Intervalle\u00A0:", "Intervall:", "Intervallo:", "間隔:", "Interwał:",
     "Intervalo:"},
    {"První měření:", "Eerste meting:", "First Taken:", "Première mesure\u00A0:", "Erste Messung:", "Prima misura:",
     "最初の測定:", "Pierwszy pomiar:", "Primera medición:"},
    {"Poslední měření:", "Laatste meting:", "Last Taken:", "Dernière mesure\u00A0:", "Letzte Messung:",
     "Ultima misura:", "最後の測定:", "Ostatni pomiar:", "Última medición:"},
    {"Celkem měření:", "Totaal aantal metingen:", "Total Taken:", "Total des mesures\u00A0:", "Messungen gesamt:",
     "Misure totali:", "測定数合計:", "Łączna liczba pomiarów:", "Total de mediciones:"},
};

// Text in a code page as UTF-8. A text that is not valid in its code page (a file's bytes are outside input)
// keeps what converts a byte at a time, with U+FFFD for the rest, rather than showing nothing.
std::string ToUtf8(std::string_view text, uint32_t codePage) {
    // The whole text is tried first because a character of several bytes converts only when its
    // bytes stay together; the loop below is the fallback and takes each byte as a text of its
    // own.
    if (std::optional<std::string> converted = platform::ConvertText(text, codePage, platform::kCodePageUtf8)) {
        return *converted;
    }
    std::string out;
    for (const char byte : text) {
        std::optional<std::string> one =
            platform::ConvertText(std::string_view(&byte, 1), codePage, platform::kCodePageUtf8);
        out += one ? *one : "\xEF\xBF\xBD";
    }
    return out;
}

// A fixed-size text field of a record: up to its first zero byte, never past its end.
template <size_t N> std::string FieldText(const char (&field)[N]) {
    // A field filled to its last byte has no terminator; strnlen then stops at N and the text is N
    // bytes long.
    return ToUtf8(std::string_view(field, strnlen(field, N)), kInstrumentTextCodePage);
}

std::string ReportText(uint32_t n, uint32_t language) {
    return ToUtf8(GetLanguageString(n, language), ReportTextCodePage(language));
}

// The user's long date and time of a summary time; empty for a zero year.
std::string SummaryTimeText(const KxDateTime& time, bool withSeconds) {
    if (time.year == 0) {
        return {};
    }
    const platform::CalendarTime fields{time.year, time.month,  time.dayOfWeek, time.day,
                                        time.hour, time.minute, time.second,    time.milliseconds};
    return platform::FormatDatePicture(platform::UserLongDatePicture(), fields, 0, platform::kCodePageUtf8) + ", " +
           platform::FormatTimePicture(platform::UserTimePicture(withSeconds), fields, 0, platform::kCodePageUtf8);
}

std::string IntervalText(uint32_t seconds, uint32_t language) {
    if (seconds == 0) {
        return {};
    }
    char text[128] = {};
    FormatDuration(seconds, text, sizeof text, LargestDurationUnit(seconds), language);
    return ToUtf8(text, ReportTextCodePage(language));
}

// A connection record of its own for the file calls, destroyed with its holder.
struct ConnectionRecordDeleter {
    void operator()(ConnectionRecord* record) const { ConnectionRecord::Destroy(record); }
};
using OwnedConnectionRecord = std::unique_ptr<ConnectionRecord, ConnectionRecordDeleter>;

// Works in two stages: everything is read while the file is open, then the rows are made. An empty
// path or an unrecognised file gives an empty list; a failed summary or signature query leaves out
// just its own page.
std::vector<PropertyPage> ReadPages(const char* path) {
    std::vector<PropertyPage> pages;
    if (path == nullptr || path[0] == '\0') {
        return pages;
    }
    // Declared outside the inner block so that it outlives the file stream, which is opened on it.
    const OwnedConnectionRecord connection(ConnectionRecord::Create(nullptr));
    connection->parameters.kind = kConnectionKindNoPort;

    KxFileSummary summary{};
    bool haveSummary = false;
    // Holds the item records with their texts behind them. The records point at those texts, so
    // the block must not be resized once it is filled.
    std::vector<uint8_t> block;
    uint32_t count = 0;
    bool haveItems = false;
    {
        const std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path, FileStream::kOpenRead);
        if (!file) {
            return pages;
        }
        file->Unlock(nullptr, kUnlockAccess);
        haveSummary = file->GetSummary(&summary) != 0;
        uint32_t size = 0;
        if (file->GetItems(nullptr, &count, &size) != 0 && size != 0) {
            block.resize(size);
            // SignatureRows gets no block size and relies on count, so the records must be shown
            // here to lie within what was filled. The product is taken in 64 bits because in 32 it
            // could wrap and pass for a small one.
            haveItems = file->GetItems(block.data(), &count, &size) != 0 && size <= block.size() &&
                        uint64_t{count} * KX_FILE_ITEM_SIZE <= size;
        }
    }

    const uint32_t language = GetCurrentLanguage();
    if (haveSummary) {
        pages.push_back({ReportText(kSummaryTitleText, language), SummaryRows(summary, language)});
    }
    if (haveItems && count != 0) {
        pages.push_back({ReportText(kSignatureTitleText, language), SignatureRows(block.data(), count, language)});
    }
    return pages;
}

} // namespace

// The label's value is the row of kLabels, with no range check, so a new label needs its row at
// the same place in the table. LanguageTableIndex gives the column.
const char* SummaryLabelText(SummaryLabel label, uint32_t language) {
    return kLabels[static_cast<size_t>(label)][LanguageTableIndex(language)];
}

uint32_t SummaryLayout(uint32_t deviceType) {
    switch (deviceType) {
    case 7:
        return 12;
    case 4:
        return 11;
    default:
        return 10;
    }
}

// Four rows are common to all layouts and three more depend on the layout; layout 11 also has the
// instrument ID as its second row. So 10 and 12 give seven rows and 11 gives eight, empty values
// included.
std::vector<PropertyRow> SummaryRows(const KxFileSummary& summary, uint32_t language) {
    const auto row = [language](SummaryLabel label, std::string value) {
        return PropertyRow{SummaryLabelText(label, language), std::move(value)};
    };
    const uint32_t layout = SummaryLayout(summary.deviceType);
    std::vector<PropertyRow> rows;
    rows.push_back(row(SummaryLabel::SerialNumber, FieldText(summary.serialNumber)));
    if (layout == 11) {
        rows.push_back(row(SummaryLabel::InstrumentId, FieldText(summary.instrumentId)));
    }
    rows.push_back(row(SummaryLabel::ProductCode, FieldText(summary.productCode)));
    rows.push_back(row(SummaryLabel::HardwareVersion, FieldText(summary.hardwareVersion)));
    rows.push_back(
        row(layout == 11 ? SummaryLabel::Supplier : SummaryLabel::Description, FieldText(summary.description)));
    if (layout == 12) {
        rows.push_back(row(SummaryLabel::FirstTaken, SummaryTimeText(summary.started, true)));
        rows.push_back(row(SummaryLabel::LastTaken, SummaryTimeText(summary.finished, true)));
        rows.push_back(row(SummaryLabel::TotalTaken, std::to_string(summary.readingCount)));
    } else {
        rows.push_back(row(SummaryLabel::Started, SummaryTimeText(summary.started, false)));
        rows.push_back(row(SummaryLabel::Finished, SummaryTimeText(summary.finished, false)));
        rows.push_back(row(SummaryLabel::Interval, IntervalText(summary.interval, language)));
    }
    return rows;
}

// The caller must make sure that count records of KX_FILE_ITEM_SIZE bytes lie in the block, as
// ReadPages does; only a null block is caught here.
std::vector<PropertyRow> SignatureRows(const uint8_t* block, uint32_t count, uint32_t language) {
    std::vector<PropertyRow> rows;
    if (block == nullptr) {
        return rows;
    }
    const std::string meaning = ReportText(kMeaningText, language);
    const std::string timestamp = ReportText(kTimestampText, language);
    for (uint32_t i = 0; i < count; ++i) {
        KxFileItem item;
        // Copied out because a block of bytes need not be aligned for a KxFileItem; the copy holds
        // the same text pointers.
        std::memcpy(&item, block + size_t{i} * KX_FILE_ITEM_SIZE, sizeof item);
        const std::string signer = item.itemText != nullptr ? ToUtf8(item.itemText, kInstrumentTextCodePage) : "";
        const std::string second = item.secondText != nullptr ? ToUtf8(item.secondText, kInstrumentTextCodePage) : "";
        rows.push_back({signer, meaning + ": " + second + ", " + timestamp + ": " + SignatureTimeText(item.time)});
    }
    return rows;
}

// Turns the fields into seconds since 1970, adds the zone's offset at that instant and splits the
// sum into fields again. Fields out of range are refused before the day arithmetic, and a second
// of 60 counts as out of range.
std::optional<platform::CalendarTime> LocalTimeOfUtc(const KxDateTime& utc) {
    if (utc.month < 1 || utc.month > 12 || utc.day < 1 || utc.day > 31 || utc.hour > 23 || utc.minute > 59 ||
        utc.second > 59) {
        return std::nullopt;
    }
    const int64_t days = platform::DaysFromCivil(utc.year, utc.month, utc.day);
    int year = 0;
    int month = 0;
    int day = 0;
    platform::CivilFromDays(days, year, month, day);
    // An impossible day runs on into the next month: 30 February 2023 comes back as 2 March, and
    // the difference gives it away.
    if (month != utc.month || day != utc.day) {
        return std::nullopt; // a day the month does not have, such as 31 April
    }
    const int64_t seconds = days * 86400 + utc.hour * 3600 + utc.minute * 60 + utc.second;
    const platform::ZoneInformation zone = platform::CurrentWallClock().ZoneAt(static_cast<time_t>(seconds));
    const int64_t local = seconds + zone.offsetSeconds;
    // Rounds down, where plain division would round towards zero and leave a negative second of
    // the day. For local = -3600 the result is (-3600 - 86399) / 86400 = -1, and the second of the
    // day is -3600 + 86400 = 82800, which is 23:00 on 31 December 1969.
    const int64_t localDays = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t secondOfDay = local - localDays * 86400;
    platform::CivilFromDays(localDays, year, month, day);
    // The offset can carry a time past the edge of the 16-bit year, such as from 1 January of year
    // 0 into year -1.
    if (year < 0 || year > 65535) {
        return std::nullopt;
    }
    platform::CalendarTime time;
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(month);
    // Sunday is 0. The remainder lies between -6 and 6, and adding 11 (7 to make it positive, 4
    // for Thursday) keeps it above zero: day 0 gives 11 % 7 = 4, day -1 gives 10 % 7 = 3, a
    // Wednesday.
    time.dayOfWeek = static_cast<uint16_t>(((localDays % 7) + 11) % 7); // 1970-01-01 was a Thursday
    time.day = static_cast<uint16_t>(day);
    time.hour = static_cast<uint16_t>(secondOfDay / 3600);
    time.minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    time.second = static_cast<uint16_t>(secondOfDay % 60);
    return time;
}

std::string SignatureTimeText(const KxDateTime& utc) {
    const std::optional<platform::CalendarTime> local = LocalTimeOfUtc(utc);
    if (!local) {
        return {};
    }
    return platform::FormatDatePicture(platform::UserShortDatePicture(), *local, 0, platform::kCodePageUtf8) + " " +
           platform::FormatTimePicture(platform::UserTimePicture(false), *local, 0, platform::kCodePageUtf8);
}

std::vector<PropertyPage> BuildPropertyPages(const char* path) {
    // The file stream and its connection record sit in owning pointers, so an exception releases
    // both on its way here.
    try {
        return ReadPages(path);
    } catch (...) {
        // Out of memory, or a page that could not be put together: the view shows none of the file's pages.
        return {};
    }
}

} // namespace kx
