#include "platform/Locale.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

using kx::platform::MeasurementSystem;

TEST(Locale, LocaleNamesGiveTheirPrimaryLanguage) {
    const struct {
        const char* name;
        uint16_t language;
    } cases[] = {
        {"de_DE.UTF-8", 7}, {"de_AT@euro", 7}, {"cs_CZ", 5},        {"nl_BE.ISO-8859-1", 19},
        {"en_US", 9},       {"fr", 12},        {"it_IT", 16},       {"ja_JP", 17},
        {"pl_PL", 21},      {"es_MX", 10},     {"pt_BR.UTF-8", 22}, {"nb_NO", 20},
        {"EN-gb", 9},       {"C", 9},          {"POSIX", 9},        {"C.UTF-8", 9},
        {"xx_YY", 0},       {"", 0},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(kx::platform::PrimaryLanguageOfLocale(entry.name), entry.language) << entry.name;
    }
}

TEST(Locale, UserLanguageFollowsTheVariablesInOrder) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        uint16_t language;
    } cases[] = {
        {"de_DE.UTF-8", "fr_FR", "it_IT", 7}, {nullptr, "fr_FR", "it_IT", 12}, {"", "", "it_IT", 16},
        {nullptr, nullptr, "pt_PT", 22},      {nullptr, nullptr, nullptr, 9},
    };
    for (const auto& entry : cases) {
        kx::test::ScopedEnvironment environment;
        environment.Set("LC_ALL", entry.all);
        environment.Set("LC_MESSAGES", entry.messages);
        environment.Set("LANG", entry.lang);
        EXPECT_EQ(kx::platform::UserPrimaryLanguage(), entry.language);
    }
}

TEST(Locale, MeasurementSystemFollowsTheLocale) {
    const struct {
        const char* all;
        const char* measurement;
        const char* lang;
        MeasurementSystem expected;
    } cases[] = {
        {"en_US.UTF-8", nullptr, nullptr, MeasurementSystem::UnitedStates},
        {"es_US", nullptr, nullptr, MeasurementSystem::UnitedStates},
        {"de_DE.UTF-8", nullptr, nullptr, MeasurementSystem::Metric},
        {"en_GB", nullptr, nullptr, MeasurementSystem::Metric},
        {nullptr, "en_US", "de_DE", MeasurementSystem::UnitedStates},
        {nullptr, nullptr, "fr_FR", MeasurementSystem::Metric},
        {"C", nullptr, nullptr, MeasurementSystem::Metric},
        {"xx", nullptr, nullptr, MeasurementSystem::Unknown},
    };
    for (const auto& entry : cases) {
        kx::test::ScopedEnvironment environment;
        environment.Set("LC_ALL", entry.all);
        environment.Set("LC_MEASUREMENT", entry.measurement);
        environment.Set("LANG", entry.lang);
        EXPECT_EQ(kx::platform::UserMeasurementSystem(), entry.expected)
            << (entry.all ? entry.all : "") << "/" << (entry.measurement ? entry.measurement : "");
    }
}

} // namespace
