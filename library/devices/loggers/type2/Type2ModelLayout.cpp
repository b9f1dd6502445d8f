// Moving a logger's user pages from layout 2 (or an early layout 3) to the layout of identification
// version 3.00.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "devices/loggers/type2/Type2Clock.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/DeviceBase.h"

#include <cstdio>
#include <cstring>

namespace kx {

namespace {

constexpr uint32_t kPageItem = 31;
constexpr uint32_t kPageLength = 128;
// Layout 3 has pages 0 to 4: the texts of items 15 and 6 lie in pages 3 and 4.
constexpr uint32_t kLayout3Pages = 5;
constexpr uint16_t kTargetMajor = 3;
constexpr uint16_t kTargetMinor = 0;

// The identity text of a version: the length byte 11, the brand word and a blank, "d.dd".
void IdentityText(uint8_t (&text)[13], uint16_t major, uint16_t minor) {
    char formatted[sizeof text + 8];
    std::snprintf(formatted, sizeof formatted, "%s%.1hu.%.2hu", "\x0bkelvra ", major, minor);
    std::memcpy(text, formatted, sizeof text);
}

// Every setting the conversion carries over.
struct Settings {
    struct Row {
        char name[kType2ItemOutCapacity] = {};
        bool present = false; // item 24 was there
        uint16_t kind = 0;
        uint16_t code = 0;
        double high = 0.0;
        double low = 0.0;
        double span = 0.0;
    } rows[4];
    char texts15[5][kType2ItemOutCapacity] = {};
    char texts6[5][kType2ItemOutCapacity] = {};
    char pages11[2][kType2ItemOutCapacity] = {};
    bool havePage11[2] = {};
    char text5[kType2ItemOutCapacity] = {};
    char password[kType2ItemOutCapacity] = {};
    char text7[kType2ItemOutCapacity] = {};
    uint32_t item21 = 0;
    uint32_t item22 = 0;
    uint16_t item10 = 0;
    uint16_t item2 = 1900;
    uint16_t item3 = 1826;
    uint16_t item4 = 0;
    bool haveItem4 = false;
};

} // namespace

bool Type2Model::ConvertToLayout3(TransferBuffer& buffer) {
    // Page 0 as the current firmware places it; a firmware without user pages has nothing to convert (the
    // reason is recorded).
    InfoItem first;
    if (!GetItem(first, kPageItem, 0)) {
        return false;
    }
    ByteBuffer page0;
    page0.areaKind = first.areaKind;
    page0.address = first.address;
    page0.regionLength = first.length;
    uint8_t identity[13];
    IdentityText(identity, kTargetMajor, kTargetMinor);
    if (!buffer.ReadBlock(page0)) {
        ByteBuffer fresh;
        fresh.areaKind = first.areaKind;
        fresh.address = first.address;
        fresh.regionLength = kPageLength;
        if (fresh.SetLength(kPageLength)) {
            std::memset(fresh.Data(), 0, kPageLength);
            std::memcpy(fresh.Data(), identity, 12);
            buffer.StoreBlock(fresh);
        }
        return false;
    }
    Type2VersionRecord named;
    if (CheckIdentification(&named, page0) &&
        (named.major > kTargetMajor || (named.major == kTargetMajor && named.minor > kTargetMinor))) {
        return false;
    }

    // The pages as the current version has them, page 0 first, until one is missing.
    BlockList pages;
    pages.AppendBlock(page0);
    for (uint32_t n = 1;; ++n) {
        ByteBuffer page;
        InfoItem where;
        if (!GetItem(where, kPageItem, n)) {
            break;
        }
        page.areaKind = where.areaKind;
        page.address = where.address;
        page.regionLength = where.length;
        if (!buffer.ReadBlock(page)) {
            break;
        }
        pages.AppendBlock(page);
    }

    // Every setting, read with the current version.
    Settings s;
    for (uint32_t c = 0; c < 4; ++c) {
        Settings::Row& row = s.rows[c];
        FormatItems(row.name, pages, 23, c);
        if (FormatItems(reinterpret_cast<char*>(&row.kind), pages, 24, c) == 0) {
            continue; // no row: zeros
        }
        row.present = true;
        if (row.kind >= 5 && row.kind <= 7) {
            row.kind = 5;
        } else if (row.kind == 8) {
            row.kind = 6;
        }
        FormatItems(reinterpret_cast<char*>(&row.code), pages, 25, c);
        FormatItems(reinterpret_cast<char*>(&row.high), pages, 26, c);
        FormatItems(reinterpret_cast<char*>(&row.low), pages, 27, c);
        FormatItems(reinterpret_cast<char*>(&row.span), pages, 29, c);
    }
    for (uint32_t i = 0; i < 5; ++i) {
        FormatItems(s.texts15[i], pages, 15, i);
        FormatItems(s.texts6[i], pages, 6, i);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        s.havePage11[i] = FormatItems(s.pages11[i], pages, 11, i) != 0;
    }
    FormatItems(s.text5, pages, 5, 0);
    if (FormatItems(s.password, pages, 14, 0) == 0) {
        GetDefaultPassword(s.password);
    }
    FormatItems(s.text7, pages, 7, 0);
    FormatItems(reinterpret_cast<char*>(&s.item21), pages, 21, 0);
    FormatItems(reinterpret_cast<char*>(&s.item22), pages, 22, 0);
    FormatItems(reinterpret_cast<char*>(&s.item10), pages, 10, 0);
    FormatItems(reinterpret_cast<char*>(&s.item2), pages, 2, 0);
    FormatItems(reinterpret_cast<char*>(&s.item3), pages, 3, 0);
    s.haveItem4 = FormatItems(reinterpret_cast<char*>(&s.item4), pages, 4, 0) != 0;
    if (!s.haveItem4) {
        // The day the battery counters count from: now less the minutes of the status word (item 1, area 6),
        // as days since 1 January 1990 (a count of days, as the battery counters keep it).
        ByteBuffer status;
        uint16_t minutes = 0;
        InfoItem where;
        if (GetItem(where, 1, 0)) {
            status.areaKind = where.areaKind;
            status.address = where.address;
            status.regionLength = where.length;
            if (buffer.ReadBlock(status)) {
                FormatItem(reinterpret_cast<char*>(&minutes), status, 1, 0);
            }
        }
        DateTimeValue now{};
        Type2UtcNow(now);
        now.AddMinutes(-static_cast<int32_t>(minutes));
        DateTimeValue base{};
        base.year = 1990;
        base.month = 1;
        base.day = 1;
        const int32_t days = now.DaysSince(base);
        s.item4 = static_cast<uint16_t>(days < 0 ? 0 : (days > 0xFFFF ? 0xFFFF : days));
    }

    // Into the layout of 3.00. Its texts lie in pages the earlier layouts do not have: those start empty.
    const Type2VersionRecord current{part_.VersionMajor(), part_.VersionMinor(), part_.IdWord()};
    SetIdentVersion(Type2VersionRecord{kTargetMajor, kTargetMinor, 0});
    pages[0].SetLength(kPageLength);
    std::memcpy(pages[0].Data(), identity, 12);
    for (uint32_t n = static_cast<uint32_t>(pages.Size()); n < kLayout3Pages; ++n) {
        InfoItem where;
        if (!GetItem(where, kPageItem, n)) {
            break;
        }
        ByteBuffer& page = pages.Emplace();
        page.areaKind = where.areaKind;
        page.address = where.address;
        page.regionLength = where.length;
        if (page.SetLength(kPageLength)) {
            std::memset(page.Data(), 0, kPageLength);
        }
    }
    for (uint32_t c = 0; c < 4; ++c) {
        const Settings::Row& row = s.rows[c];
        ParseItems(pages, row.name, 23, c);
        if (ParseItems(pages, &row.kind, 24, c) != 0) {
            ParseItems(pages, &row.code, 25, c);
            ParseItems(pages, &row.low, 27, c);
            ParseItems(pages, &row.high, 26, c);
            ParseItems(pages, &row.span, 29, c);
        }
    }
    for (uint32_t i = 0; i < 5; ++i) {
        ParseItems(pages, s.texts15[i], 15, i);
        ParseItems(pages, s.texts6[i], 6, i);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        if (s.havePage11[i]) {
            ParseItems(pages, s.pages11[i], 11, i);
        }
    }
    ParseItems(pages, s.text5, 5, 0);
    ParseItems(pages, s.password, 14, 0);
    ParseItems(pages, s.text7, 7, 0);
    ParseItems(pages, &s.item21, 21, 0);
    ParseItems(pages, &s.item22, 22, 0);
    ParseItems(pages, &s.item10, 10, 0);
    ParseItems(pages, &s.item2, 2, 0);
    ParseItems(pages, &s.item3, 3, 0);
    ParseItems(pages, &s.item4, 4, 0);

    for (const ByteBuffer& page : pages) {
        buffer.StoreBlock(page);
    }
    SetIdentVersion(current);
    return true;
}

} // namespace kx
