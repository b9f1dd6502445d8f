#include "app/shared/AppSettings.h"

#include "app/shared/SettingsRegistryKey.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"
#include "platform/SettingsTree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>

namespace kx::app {

namespace {

constexpr char kProductPath[] = "Plexanova\\Kestralogix";
constexpr char kMainForm[] = "MainForm";
constexpr char kRecentFilesList[] = "Recent Files List";
constexpr char kDefaults[] = "Defaults";
constexpr char kOptions[] = "Options";

// The sizes of the buffers the values were read into: at most one less character is read.
constexpr size_t kNumberTextCapacity = 32;
constexpr size_t kFileNameCapacity = 256;
constexpr size_t kSpecificationCapacity = 128;

constexpr uint16_t kMaxRecentFiles = 9;
constexpr uint16_t kMaxDatabasePanel = 4;
// "File0" to "File9" may be left over from a longer list; saving deletes them from the list's size on.
constexpr int kLastRecentFileValue = 9;

// The C locale, whatever locale the program runs in, so that numbers read the same everywhere.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The text as atoi reads it: leading white space, an optional sign, then decimal digits up to the first other
// character. Unlike atoi, a text without a number ("", "abc", "-") gives nothing rather than 0, so that the
// caller takes the value's default, and a number beyond the range of long long is held at its end rather than
// left undefined (the callers treat it as out of range anyway).
std::optional<long long> TextToInteger(const std::string& text) {
    char* end = nullptr;
    const long long value = strtoll_l(text.c_str(), &end, 10, CLocale());
    if (end == text.c_str()) {
        return std::nullopt;
    }
    return value;
}

// The text as strtod reads it in the C locale ("." is the decimal point, "1,5" reads as 1); no number gives 0.
double TextToDouble(const std::string& text) {
    return strtod_l(text.c_str(), nullptr, CLocale());
}

std::string NumberText(long long value) {
    return std::to_string(value);
}

std::string FlagText(bool on) {
    return on ? "1" : "0";
}

// The value with at most one decimal, rounded half away from zero, always with "." and without a trailing
// ".0": 12.35 -> "12.4", -0.25 -> "-0.3", 3.0 -> "3", 0.04 -> "0". Rounding works on the shortest decimal
// text that reads back as the same double, so a value typed as 1.45 rounds up although its binary value lies
// just below it. A value that is not finite is written as "0" (it is never loaded as anything else).
std::string FormatOneDecimal(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    char buffer[400]; // the longest fixed text of a double: 309 integer digits, or 0. and 324 decimals plus sign
    const auto converted = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (converted.ec != std::errc()) {
        return "0";
    }
    std::string text(buffer, converted.ptr);
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        text.erase(0, 1);
    }
    const size_t point = text.find('.');
    std::string digits = text.substr(0, point); // integer part, then the one decimal kept
    std::string decimals = point == std::string::npos ? std::string() : text.substr(point + 1);
    digits += decimals.empty() ? '0' : decimals[0];
    if (decimals.size() > 1 && decimals[1] >= '5') {
        // Half or more of the last kept place: up, away from zero.
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') {
            digits[--i] = '0';
        }
        if (i == 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i - 1];
        }
    }
    const char decimal = digits.back();
    digits.pop_back();
    std::string result = digits;
    if (decimal != '0') {
        result += '.';
        result += decimal;
    }
    if (negative && result != "0") {
        result.insert(result.begin(), '-');
    }
    return result;
}

// A number kept as decimal text; nothing when it is missing, not text or holds no number.
std::optional<long long> QueryInteger(const SettingsRegistryKey& key, const char* name) {
    if (const auto text = key.QueryText(name, kNumberTextCapacity)) {
        return TextToInteger(*text);
    }
    return std::nullopt;
}

bool QueryFlag(const SettingsRegistryKey& key, const char* name, bool defaultValue) {
    const auto value = QueryInteger(key, name);
    return value ? *value != 0 : defaultValue;
}

// A number that must fit the field's range; the default when it is missing or does not fit.
template <typename Field>
Field QueryField(const SettingsRegistryKey& key, const char* name, Field defaultValue, long long lowest = 0,
                 long long highest = std::numeric_limits<Field>::max()) {
    const auto value = QueryInteger(key, name);
    if (!value || *value < lowest || *value > highest) {
        return defaultValue;
    }
    return static_cast<Field>(*value);
}

double QuerySpecification(const SettingsRegistryKey& key, const char* name) {
    const double value = TextToDouble(key.QueryText(name, kSpecificationCapacity).value_or("0"));
    return std::isfinite(value) ? value : 0.0;
}

std::string RecentFileValueName(int index) {
    return "File" + std::to_string(index);
}

} // namespace

AppSettings::AppSettings() : temperatureScale_(DefaultTemperatureScale()) {}

uint16_t AppSettings::DefaultTemperatureScale() {
    return platform::UserMeasurementSystem() == platform::MeasurementSystem::Metric ? 1 : 2;
}

void AppSettings::Load() {
    using platform::SettingsTree;
    // One snapshot: every value comes from the same state of the file, which is read once.
    SettingsTree tree = platform::SettingsStore::CurrentUser().Read();
    const auto setFlag = [this](uint16_t flag, bool on) {
        flags_ = static_cast<uint16_t>(on ? (flags_ | flag) : (flags_ & ~flag));
    };

    SettingsRegistryKey key(kProductPath, kMainForm, SettingsRegistryKey::kRead, tree);
    const auto port = QueryInteger(key, "DefaultComPort");
    if (!port || *port < 0 || *port > 0xFFFF) {
        comPort_ = 1;
    } else {
        comPort_ = *port == 0 ? 1 : static_cast<uint16_t>(*port);
    }
    setFlag(kFlagConfirmOnDelete, QueryFlag(key, "ConfirmOnDelete", true));
    defaultChildState_ = QueryField<uint8_t>(key, "Default Child State", 0);
    const auto panel = QueryInteger(key, "DefaultDatabasePanel").value_or(0);
    databasePanel_ = panel < 0 || panel > kMaxDatabasePanel ? 0 : static_cast<uint16_t>(panel);
    setFlag(kFlagDatabasePanelMode, key.QueryNumber("DatabasePanelMode", 0) != 0);

    key.OpenSection(kRecentFilesList, SettingsRegistryKey::kRead);
    const auto count = QueryInteger(key, "Max Files Count").value_or(4);
    recentFilesCount_ = count < 0 || count > kMaxRecentFiles ? kMaxRecentFiles : static_cast<uint16_t>(count);
    setFlag(kFlagRecentFilesEnabled, QueryFlag(key, "Enabled", true));
    recentFiles_.clear();
    for (int index = 0; index < recentFilesCount_; ++index) {
        const auto name = key.QueryText(RecentFileValueName(index), kFileNameCapacity);
        if (name && !name->empty()) {
            recentFiles_.push_back(*name);
        }
    }

    key.OpenSection(kDefaults, SettingsRegistryKey::kRead);
    defaultUpperSpec_ = QuerySpecification(key, "DefUpperSpec");
    defaultLowerSpec_ = QuerySpecification(key, "DefLowerSpec");
    defaultReadingDelay_ = QueryField<uint16_t>(key, "DefReadingDelay", 0);
    uint8_t alarms = 0;
    if (QueryFlag(key, "DefUpperAlarm", false)) {
        alarms |= kAlarmUpper;
    }
    if (QueryFlag(key, "DefLowerAlarm", false)) {
        alarms |= kAlarmLower;
    }
    defaultAlarms_ = alarms;

    setFlag(kFlagChanged, false);
    loaded_ = true;
}

bool AppSettings::Save() {
    if (!Changed()) {
        return true;
    }
    bool complete = true;
    const bool written = platform::SettingsStore::CurrentUser().Update([&](platform::SettingsTree& tree) {
        const auto check = [&complete](bool done) { complete = complete && done; };
        SettingsRegistryKey key(kProductPath, kOptions, SettingsRegistryKey::kWrite, tree);
        check(key.SetNumber("Language", language_));

        key.OpenSection(kMainForm, SettingsRegistryKey::kWrite);
        check(key.SetText("DefaultComPort", NumberText(comPort_)));
        check(key.SetText("ConfirmOnDelete", FlagText(ConfirmOnDelete())));
        check(key.SetText("Default Child State", NumberText(defaultChildState_)));
        check(key.SetText("DefaultDatabasePanel", NumberText(databasePanel_)));
        check(key.SetNumber("DatabasePanelMode", DatabasePanelMode() ? 1 : 0));

        key.OpenSection(kRecentFilesList, SettingsRegistryKey::kWrite);
        check(key.SetText("Max Files Count", NumberText(recentFilesCount_)));
        check(key.SetText("Enabled", FlagText(RecentFilesEnabled())));
        const int size = static_cast<int>(recentFiles_.size());
        for (int index = 0; index < size; ++index) {
            check(key.SetText(RecentFileValueName(index), recentFiles_[index]));
        }
        for (int index = size; index <= kLastRecentFileValue; ++index) {
            key.DeleteValue(RecentFileValueName(index)); // false when there was none: nothing to do
        }

        key.OpenSection(kDefaults, SettingsRegistryKey::kWrite);
        check(key.SetText("DefUpperSpec", FormatOneDecimal(defaultUpperSpec_)));
        check(key.SetText("DefLowerSpec", FormatOneDecimal(defaultLowerSpec_)));
        check(key.SetText("DefReadingDelay", NumberText(defaultReadingDelay_)));
        check(key.SetText("DefUpperAlarm", FlagText((defaultAlarms_ & kAlarmUpper) != 0)));
        check(key.SetText("DefLowerAlarm", FlagText((defaultAlarms_ & kAlarmLower) != 0)));
    });
    if (!written || !complete) {
        return false;
    }
    flags_ = static_cast<uint16_t>(flags_ & ~kFlagChanged);
    return true;
}

void AppSettings::SaveRecentFilesChange() {
    flags_ |= kFlagChanged;
    if (loaded_) {
        Save(); // a failure keeps the changed bit, so the next save tries again
    }
}

void AppSettings::AddRecentFile(const std::string& name) {
    if (!RecentFilesEnabled() || recentFilesCount_ == 0 || name.empty()) {
        return;
    }
    std::vector<std::string> list = recentFiles_;
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
    list.insert(list.begin(), name);
    if (list.size() > recentFilesCount_) {
        list.resize(recentFilesCount_);
    }
    if (list == recentFiles_) {
        return; // already first: nothing changed, nothing to save
    }
    recentFiles_ = std::move(list);
    SaveRecentFilesChange();
}

void AppSettings::RemoveRecentFile(int index) {
    if (index < 0 || static_cast<size_t>(index) >= recentFiles_.size()) {
        return;
    }
    recentFiles_.erase(recentFiles_.begin() + index);
    SaveRecentFilesChange();
}

int AppSettings::IndexOfRecentFile(const std::string& name) const {
    if (name.empty()) {
        return -1;
    }
    const auto found = std::find(recentFiles_.begin(), recentFiles_.end(), name);
    return found == recentFiles_.end() ? -1 : static_cast<int>(found - recentFiles_.begin());
}

void AppSettings::SetRecentFiles(uint16_t count, bool enabled) {
    count = std::min(count, kMaxRecentFiles);
    if (count == recentFilesCount_ && enabled == RecentFilesEnabled()) {
        return;
    }
    recentFilesCount_ = count;
    flags_ = static_cast<uint16_t>(enabled ? (flags_ | kFlagRecentFilesEnabled) : (flags_ & ~kFlagRecentFilesEnabled));
    SaveRecentFilesChange();
}

void AppSettings::SetDefaultChildState(uint8_t state) {
    if (state != defaultChildState_) {
        defaultChildState_ = state;
        flags_ |= kFlagChanged;
    }
}

void AppSettings::SetDefaultComPort(uint16_t port) {
    if (port != comPort_) {
        comPort_ = port;
        flags_ |= kFlagChanged;
    }
}

void AppSettings::SetConfirmOnDelete(bool confirm) {
    if (confirm != ConfirmOnDelete()) {
        flags_ = static_cast<uint16_t>(confirm ? (flags_ | kFlagConfirmOnDelete) : (flags_ & ~kFlagConfirmOnDelete));
        flags_ |= kFlagChanged;
    }
}

void AppSettings::SetDefaultDatabasePanel(uint16_t page, bool force) {
    if (DatabasePanelMode() && !force) {
        return;
    }
    databasePanel_ = page;
    flags_ |= kFlagChanged;
}

} // namespace kx::app
