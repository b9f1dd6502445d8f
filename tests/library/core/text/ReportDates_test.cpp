#include "core/base/Language.h"
#include "core/text/ReportDates.h"
#include "platform/CodePage.h"
#include "platform/Locale.h"
#include "platform/WallClock.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

#include <string>

// The dates of the nine report languages on a machine without their locales: LOCPATH points at an empty
// folder and LC_ALL is "C", so the C library has no month or day name but English to give.
namespace kx {
namespace {

class ReportDatesTest : public testing::Test {
protected:
    const test::NoLocales noLocales_;
};

platform::CalendarTime Date(uint16_t year, uint16_t month, uint16_t day) {
    platform::CalendarTime time{};
    time.year = year;
    time.month = month;
    time.day = day;
    return time;
}

// The picture written for each month of 2026 (the 5th) or each day of the week from Sunday 1 March 2026, in
// UTF-8, joined by commas; the first `skip` bytes of each are left out.
std::string Months(const char* element, uint32_t localeId, size_t skip = 0) {
    const platform::PreparedPicture picture = ReportDatePicture(element, localeId, platform::kCodePageUtf8);
    std::string joined;
    for (uint16_t month = 1; month <= 12; ++month) {
        joined += (month > 1 ? "," : "") + picture.Format(Date(2026, month, 5)).substr(skip);
    }
    return joined;
}
std::string Days(const char* element, uint32_t localeId) {
    const platform::PreparedPicture picture = ReportDatePicture(element, localeId, platform::kCodePageUtf8);
    std::string joined;
    for (uint16_t day = 1; day <= 7; ++day) {
        joined += (day > 1 ? "," : "") + picture.Format(Date(2026, 3, day));
    }
    return joined;
}

TEST_F(ReportDatesTest, EachReportLanguageWritesItsOwnOrderSeparatorAndNames) {
    const struct {
        uint16_t language;
        uint32_t order;
        const char* separator;
        const char* months; // as a date with its day writes them
        const char* shortMonths;
        const char* days;
        const char* shortDays;
        const char* standaloneMonths = nullptr; // where a month alone differs
    } cases[] = {
        {kLanguageCzech, platform::kDateOrderDayMonthYear, ".",
         "ledna,února,března,dubna,května,června,července,srpna,září,října,listopadu,prosince",
         "led,úno,bře,dub,kvě,čvn,čvc,srp,zář,říj,lis,pro", "neděle,pondělí,úterý,středa,čtvrtek,pátek,sobota",
         "ne,po,út,st,čt,pá,so", "leden,únor,březen,duben,květen,červen,červenec,srpen,září,říjen,listopad,prosinec"},
        {kLanguageDutch, platform::kDateOrderDayMonthYear, "-",
         "januari,februari,maart,april,mei,juni,juli,augustus,september,oktober,november,december",
         "jan,feb,mrt,apr,mei,jun,jul,aug,sep,okt,nov,dec",
         "zondag,maandag,dinsdag,woensdag,donderdag,vrijdag,zaterdag", "zo,ma,di,wo,do,vr,za"},
        {kLanguageEnglish, platform::kDateOrderMonthDayYear, "/",
         "January,February,March,April,May,June,July,August,September,October,November,December",
         "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec", "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday",
         "Sun,Mon,Tue,Wed,Thu,Fri,Sat"},
        {kLanguageFrench, platform::kDateOrderDayMonthYear, "/",
         "janvier,février,mars,avril,mai,juin,juillet,août,septembre,octobre,novembre,décembre",
         "janv.,févr.,mars,avr.,mai,juin,juil.,août,sept.,oct.,nov.,déc.",
         "dimanche,lundi,mardi,mercredi,jeudi,vendredi,samedi", "dim.,lun.,mar.,mer.,jeu.,ven.,sam."},
        {kLanguageGerman, platform::kDateOrderDayMonthYear, ".",
         "Januar,Februar,März,April,Mai,Juni,Juli,August,September,Oktober,November,Dezember",
         "Jan,Feb,Mär,Apr,Mai,Jun,Jul,Aug,Sep,Okt,Nov,Dez",
         "Sonntag,Montag,Dienstag,Mittwoch,Donnerstag,Freitag,Samstag", "So,Mo,Di,Mi,Do,Fr,Sa"},
        {kLanguageItalian, platform::kDateOrderDayMonthYear, "/",
         "gennaio,febbraio,marzo,aprile,maggio,giugno,luglio,agosto,settembre,ottobre,novembre,dicembre",
         "gen,feb,mar,apr,mag,giu,lug,ago,set,ott,nov,dic", "domenica,lunedì,martedì,mercoledì,giovedì,venerdì,sabato",
         "dom,lun,mar,mer,gio,ven,sab"},
        {kLanguageJapanese, platform::kDateOrderYearMonthDay, "/", "1月,2月,3月,4月,5月,6月,7月,8月,9月,10月,11月,12月",
         "1月,2月,3月,4月,5月,6月,7月,8月,9月,10月,11月,12月", "日曜日,月曜日,火曜日,水曜日,木曜日,金曜日,土曜日",
         "日,月,火,水,木,金,土"},
        {kLanguagePolish, platform::kDateOrderDayMonthYear, ".",
         "stycznia,lutego,marca,kwietnia,maja,czerwca,lipca,sierpnia,września,października,listopada,grudnia",
         "sty,lut,mar,kwi,maj,cze,lip,sie,wrz,paź,lis,gru",
         "niedziela,poniedziałek,wtorek,środa,czwartek,piątek,sobota", "niedz.,pon.,wt.,śr.,czw.,pt.,sob.",
         "styczeń,luty,marzec,kwiecień,maj,czerwiec,lipiec,sierpień,wrzesień,październik,listopad,grudzień"},
        {kLanguageSpanish, platform::kDateOrderDayMonthYear, "/",
         "enero,febrero,marzo,abril,mayo,junio,julio,agosto,septiembre,octubre,noviembre,diciembre",
         "ene,feb,mar,abr,may,jun,jul,ago,sep,oct,nov,dic", "domingo,lunes,martes,miércoles,jueves,viernes,sábado",
         "dom,lun,mar,mié,jue,vie,sáb"},
    };
    ASSERT_EQ(std::size(cases), std::size(kSupportedLanguages));
    for (const auto& c : cases) {
        // The bare language id, as a report's language field holds it, and the id of the language's main region.
        const uint32_t mainRegion = c.language == kLanguageSpanish ? 0x0C0Au : 0x0400u | c.language;
        for (const uint32_t id : {uint32_t{c.language}, mainRegion}) {
            SCOPED_TRACE(testing::Message() << "locale id 0x" << std::hex << id);
            EXPECT_EQ(ReportDateOrder(id), c.order);
            EXPECT_EQ(ReportDateSeparator(id), c.separator);
            EXPECT_EQ(Months("d MMMM", id, 2), c.months);
            EXPECT_EQ(Months("MMMM", id), c.standaloneMonths != nullptr ? c.standaloneMonths : c.months);
            EXPECT_EQ(Months("MMM", id), c.shortMonths);
            EXPECT_EQ(Days("dddd", id), c.days);
            EXPECT_EQ(Days("ddd", id), c.shortDays);
        }
    }
}

// Names go into the code page asked, as the reports write them; a name the code page cannot hold is English.
TEST_F(ReportDatesTest, NamesComeInTheCodePageAsked) {
    const platform::CalendarTime march = Date(2026, 3, 5);
    EXPECT_EQ(ReportDatePicture("d MMM yyyy", kLanguageGerman, 1252).Format(march), "5 M\xE4r 2026");
    EXPECT_EQ(ReportDatePicture("d MMMM yyyy", kLanguageCzech, 1250).Format(march), "5 b\xF8"
                                                                                    "ezna 2026");
    EXPECT_EQ(ReportDatePicture("yyyy MMM d", kLanguageJapanese, 932).Format(march), "2026 3\x8C\x8E 5");
    EXPECT_EQ(ReportDatePicture("d MMMM yyyy", kLanguageCzech, 1252).Format(march), "5 March 2026");
}

// A region of a report language whose locale the system does not have writes as its language; ids outside
// the nine, and the user's own locale, are left to the system's locale data.
TEST_F(ReportDatesTest, RegionsWithoutALocaleWriteAsTheirLanguage) {
    EXPECT_EQ(OwnDateConventions(0x0C07), OwnDateConventions(kLanguageGerman)) << "German (Austria)";
    EXPECT_EQ(OwnDateConventions(0x0809), OwnDateConventions(kLanguageEnglish)) << "English (United Kingdom)";
    EXPECT_EQ(OwnDateConventions(0x7C07), OwnDateConventions(kLanguageGerman)) << "a region without a name";
    EXPECT_NE(OwnDateConventions(kLanguageGerman), nullptr);
    for (const uint32_t id : {0u, 0x0400u, 0x0800u, 0x0419u, 0x0016u, 0x0003u}) {
        EXPECT_EQ(OwnDateConventions(id), nullptr) << std::hex << id;
    }
    EXPECT_EQ(ReportDateOrder(0x0419), platform::kDateOrderMonthDayYear) << "Russian: no locale, no settings";
}

// A region whose locale the system has keeps its own order: British English writes the day first.
TEST(ReportDates, ARegionWithItsLocaleInstalledWritesAsItsLocale) {
    test::TestLocales locales;
    if (!locales.Make("en_GB", "UTF-8", "en_GB.UTF-8")) {
        GTEST_SKIP() << "no British locale can be made here (localedef or the locale sources missing)";
    }
    EXPECT_EQ(OwnDateConventions(0x0809), nullptr);
    EXPECT_EQ(ReportDateOrder(0x0809), platform::kDateOrderDayMonthYear);
    EXPECT_EQ(ReportDateOrder(0x0409), platform::kDateOrderMonthDayYear);
}

} // namespace
} // namespace kx
