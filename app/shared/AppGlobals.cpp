#include "app/shared/AppGlobals.h"

#include "app/widgets/base/Zivsrmgr.h"
#include "framework/Application.h"
#include "framework/Resources.h"
#include "framework/Text.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace kx::app {

// The resource bytes, generated from strings/*.txt at build time.
extern const uint8_t kAppStringResource[];
extern const size_t kAppStringResourceSize;

namespace {

constexpr const char* kAppStringResourceName = "KX_APP_STRINGS";
constexpr const char* kGlobalsUnit = "uGlobals";
// A text found in the resource module is cut to what a 512-character buffer holds with its terminator.
constexpr size_t kModuleTextLimit = 511;

const widgets::TZivStringResource& ProgramStrings() {
    static const widgets::TZivStringResource resource = [] {
        fw::RegisterResource(fw::ResourceType::RCData, kAppStringResourceName, kAppStringResource,
                             kAppStringResourceSize);
        return widgets::TZivStringResource(kAppStringResourceName);
    }();
    return resource;
}

// The resource module: its name and the table read from it. The table is read on first use and again when
// the resource registered under the name changes; a module that is missing or damaged is told once to the
// debug output and then passed over, so the program's own texts show.
struct ResourceModule {
    std::mutex lock;
    std::string name;
    std::span<const uint8_t> readFrom;
    std::unique_ptr<widgets::TZivStringResource> table;
    // Whether the resource under the name has been looked at since the name was set.
    bool lookedAt = false;
};

ResourceModule& Module() {
    static ResourceModule module;
    return module;
}

// The module's text of the id, "" when there is no module, it lacks the id, or it cannot be read. Why a
// module cannot be read is written after the lock is left, so that a debug-output handler may load strings.
std::string ModuleString(uint32_t id) {
    ResourceModule& module = Module();
    std::string problem;
    std::string text;
    {
        std::lock_guard guard(module.lock);
        if (module.name.empty()) {
            return {};
        }
        const std::span<const uint8_t> current = fw::FindResource(fw::ResourceType::RCData, module.name);
        if (current.data() != module.readFrom.data() || current.size() != module.readFrom.size() || !module.lookedAt) {
            module.readFrom = current;
            module.table.reset();
            try {
                module.table = std::make_unique<widgets::TZivStringResource>(module.name);
            } catch (const std::exception& error) {
                problem = std::string("String resource module passed over: ") + error.what();
            }
            module.lookedAt = true;
        }
        if (module.table) {
            text = module.table->GetString(id);
        }
    }
    if (!problem.empty()) {
        fw::OutputDebugString(problem);
    }
    if (text.size() > kModuleTextLimit) {
        text.resize(kModuleTextLimit);
    }
    return text;
}

// Half away from zero: by truncation where the scaled value fits a 32-bit integer, through the text form
// "%.0f" (which takes exact halves to the even neighbour) beyond.
double RoundScaled(double scaled) {
    if (scaled >= 2147483647.0 || scaled < -2147483648.0) {
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", scaled);
        return std::strtod(text, nullptr);
    }
    return std::trunc(scaled + (scaled >= 0 ? 0.5 : -0.5));
}

// Capitals of the code page: the characters some other character is turned into by upper-casing.
const std::array<bool, 256>& CapitalLetters() {
    static const std::array<bool, 256> capitals = [] {
        std::array<bool, 256> table{};
        for (int byte = 0; byte < 256; ++byte) {
            const char upper = fw::UpperCaseOf(static_cast<char>(byte));
            if (upper != static_cast<char>(byte)) {
                table[static_cast<uint8_t>(upper)] = true;
            }
        }
        return table;
    }();
    return capitals;
}

bool IsBlank(char character) {
    return static_cast<uint8_t>(character) <= ' ';
}

} // namespace

std::string LoadResourceString(uint32_t id) {
    std::string text = ModuleString(id);
    if (!text.empty()) {
        return text;
    }
    return ProgramStrings().GetString(id);
}

void SetResourceModule(const std::string& resourceName) {
    ResourceModule& module = Module();
    std::lock_guard guard(module.lock);
    module.name = resourceName;
    module.readFrom = {};
    module.table.reset();
    module.lookedAt = false;
}

const std::string& GetResourceModule() {
    return Module().name;
}

void ReportAssertion(const char* condition, const char* unit) {
    fw::OutputDebugString(std::string("Assertion failed: ") + (condition ? condition : "") + " (" + (unit ? unit : "") +
                          ")");
}

std::string TemperatureUnitText(uint16_t scale) {
    switch (scale) {
    case kScaleCelsius:
        return LoadResourceString(1861);
    case kScaleFahrenheit:
        return LoadResourceString(1862);
    default:
        ReportAssertion("false", kGlobalsUnit);
        return {};
    }
}

double ConvertTemperatureValue(double value, uint16_t toScale, uint16_t fromScale) {
    if (toScale == fromScale) {
        return value;
    }
    if (fromScale == kScaleCelsius && toScale == kScaleFahrenheit) {
        return value * 1.8 + 32;
    }
    if (fromScale == kScaleCelsius && toScale == kScaleKelvin) {
        return value + 273.15;
    }
    if (fromScale == kScaleFahrenheit && toScale == kScaleCelsius) {
        return (value - 32) * 5 / 9;
    }
    if (fromScale == kScaleFahrenheit && toScale == kScaleKelvin) {
        return (value - 32) * 5 / 9 + 273.15;
    }
    if (fromScale == kScaleKelvin && toScale == kScaleCelsius) {
        return value - 273.15;
    }
    if (fromScale == kScaleKelvin && toScale == kScaleFahrenheit) {
        return (value - 273.15) * 1.8 + 32;
    }
    ReportAssertion("false", kGlobalsUnit);
    return value;
}

double RoundToDecimals(double value, int decimals) {
    // 10 to the power of a count beyond what a double holds is infinite: rounding to that many decimals
    // leaves every value as it is, and to that many tens makes every finite value 0.
    const double factor = std::pow(10.0, std::abs(static_cast<double>(decimals)));
    if (!std::isfinite(value) || std::isinf(factor)) {
        return std::isfinite(value) && decimals < 0 ? 0.0 : value;
    }
    if (decimals >= 0) {
        // A value so large that its scaled form overflows has no decimals left to round.
        const double scaled = value * factor;
        return std::isfinite(scaled) ? RoundScaled(scaled) / factor : value;
    }
    return RoundScaled(value / factor) * factor;
}

std::string NormaliseItemName(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    return UpperFirst(text.substr(first, last - first));
}

std::string UpperFirst(const std::string& text) {
    std::string name = text;
    if (!name.empty()) {
        name[0] = fw::UpperCaseOf(name[0]);
    }
    return name;
}

bool StartsWithCapital(const std::string& text) {
    return !text.empty() && CapitalLetters()[static_cast<uint8_t>(text[0])];
}

std::string MakeFileNameSafe(const std::string& text) {
    std::string name;
    name.reserve(text.size());
    for (char character : text) {
        if (std::string_view("/:\\*?<>|\"").find(character) == std::string_view::npos) {
            name += character;
        }
    }
    return name;
}

fw::TDateTime MakeDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                           uint16_t millisecond) {
    return fw::EncodeDate(year, month, day) + fw::EncodeTime(hour, minute, second, millisecond);
}

int HighestBitIndex(uint16_t value) {
    return value == 0 ? 0 : std::bit_width(value) - 1;
}

void SplitVersionWord(uint32_t value, uint16_t& high, uint16_t& low) {
    high = static_cast<uint16_t>(value >> 16);
    low = static_cast<uint16_t>(value & 0xFFFF);
}

TStatsArray::TStatsArray() : lowText_(LoadResourceString(1241)), highText_(LoadResourceString(1242)) {}

void TStatsArray::Add(const std::string& levelText) {
    if (levelText == lowText_) {
        ++counts_[0];
    } else if (levelText == highText_) {
        ++counts_[2];
    } else {
        ++counts_[1];
    }
}

int32_t TStatsArray::GetCount(int level) const {
    if (level < -1 || level > 1) {
        ReportAssertion("(nLevel >= -1) && (nLevel <= 1)", kGlobalsUnit);
        return 0;
    }
    return counts_[level + 1];
}

} // namespace kx::app
