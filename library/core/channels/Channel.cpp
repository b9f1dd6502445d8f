/*
 * Holds the behaviour that channel kinds share: bit-count limits, index ranges, numbered settings,
 * kind selection and name texts. A raw value becomes a count through the index shift and first
 * index, and the usable counts are bounded by the bit count and last index. Settings given as
 * doubles pass through TypeOfSetting to PutSetting, and come back through GetSetting, so a kind
 * that adds numbers must keep these three in agreement. The index checks use the bit count of the
 * moment, so set the bits before the range.
 */
#include "core/channels/Channel.h"

#include "core/base/TemperatureUnits.h"
#include "core/settings/OptionsSettings.h"
#include "core/text/ReportTexts.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kx {

namespace {

constexpr uint16_t kBitMaskTable[17] = {0x0,   0x1,   0x3,   0x7,   0xF,    0x1F,   0x3F,   0x7F,  0xFF,
                                        0x1FD, 0x3FB, 0x7F7, 0xFEF, 0x1FDF, 0x3FBF, 0x7F7F, 0xFEFF};

// The report texts of the full names (1 to 19) are followed by their abbreviations (20 to 38) in an
// order of their own; this is the abbreviation of each name.
constexpr uint16_t kShortNameOf[20] = {0, 20, 22, 21, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 26, 37, 38};

// Text that does not fit is cut and still terminated. The answer only tells whether the source
// text had any characters, so a cut text counts as success.
bool CopyText(const char* text, char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) {
        return false;
    }
    std::snprintf(buffer, capacity, "%s", text);
    return text[0] != '\0';
}

bool CopyReportText(uint32_t number, char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) {
        return false;
    }
    // Emptied first, so that the caller holds a valid string even when the number is 0 and nothing
    // is looked up.
    buffer[0] = '\0';
    return number != 0 && CopyLocalizedName(number, buffer, capacity, 0) > 0;
}

} // namespace

uint16_t GetBitMask(uint32_t bits, bool useTable) {
    if (useTable && bits <= 16) {
        return kBitMaskTable[bits];
    }
    return bits >= 16 ? 0xFFFF : static_cast<uint16_t>((1u << bits) - 1);
}

uint16_t CountFromDouble(double count) {
    // Written as a negated comparison so that not a number, which compares false, also ends here
    // instead of reaching the cast.
    if (!(count > 0.0)) {
        return 0;
    }
    return count >= 65535.0 ? 0xFFFF : static_cast<uint16_t>(count);
}

bool ChannelInfo::GetName(char* buffer, uint32_t capacity) const {
    return CopyReportText(nameTextId_, buffer, capacity);
}

bool ChannelInfo::GetShortName(char* buffer, uint32_t capacity) const {
    // Ids from 20 up have no abbreviation and become 0, which gives an empty text and false.
    return CopyReportText(nameTextId_ < 20 ? kShortNameOf[nameTextId_] : 0, buffer, capacity);
}

bool ChannelInfo::GetUnitText(char* buffer, uint32_t capacity) const {
    const uint32_t number = UnitTextNumber(unit_);
    return number != 0 ? CopyReportText(number, buffer, capacity) : CopyText(unitText_.c_str(), buffer, capacity);
}

bool ChannelInfo::GetLabel(char* buffer, uint32_t capacity, const char* text) const {
    if (buffer == nullptr || capacity == 0) {
        return false;
    }
    char name[128];
    // The answer can be ignored: the buffer is terminated even for a channel without a name, and
    // the label then starts with the space before the bracket.
    GetName(name, sizeof name);
    char unit[64];
    if (text == nullptr) {
        GetUnitText(unit, sizeof unit);
        text = unit;
    }
    std::snprintf(buffer, capacity, "%s (%s)", name, text);
    return true;
}

void ChannelInfo::SetUnitText(const char* text) {
    unitText_ = text != nullptr ? text : "";
}

uint16_t Channel::StartingTemperatureScale() {
    const uint16_t scale = GetOptionsSettings().api.temperatureScale;
    return IsTemperatureScale(scale) ? scale : kScaleCelsius;
}

bool Channel::ConvertToUnit(double&, uint16_t unit) {
    return SupportsUnit(unit);
}

bool Channel::SetSetting7(uint16_t value) {
    setting7_ = value;
    return true;
}

uint32_t Channel::GetMaxRaw(uint16_t bits, bool useTable) const {
    // Replaced before the table test, because 0xFFFF would otherwise be taken as a bit count of
    // 65535.
    if (bits == kOwnBits) {
        bits = Bits();
    }
    if (useTable && bits <= 16) {
        return kBitMaskTable[bits];
    }
    // Shifting a 32-bit value by 32 or more is undefined, so wide counts are answered separately.
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

void Channel::SetRange(uint16_t first, uint16_t last) {
    // Each end is checked on its own. With 8 bits the limit is 255: (10, 200) is kept, (10, 300)
    // becomes 10 to 255, and the reversed (200, 10) becomes 0 to 255.
    const uint32_t maxRaw = GetMaxRaw(kOwnBits, true);
    firstIndex_ = first < last && first < maxRaw ? first : 0;
    if (first < last && maxRaw >= last) {
        lastIndex_ = last;
    } else {
        lastIndex_ = static_cast<uint16_t>(maxRaw < kNoLastIndex ? maxRaw : kNoLastIndex);
    }
}

bool Channel::SetUnit(uint16_t unit) {
    // The base supports no unit, so a kind must override SupportsUnit before any unit can be set.
    if (!SupportsUnit(unit)) {
        return false;
    }
    unit_ = unit;
    return true;
}

// Answers 1 for a number that exists, even with a null pointer, and 0 without writing for any
// other. Callers use this to tell a missing setting from one whose value is 0.
uint32_t Channel::GetSetting(uint32_t number, void* out) const {
    switch (number) {
    case 0:
        return SettingOut(out, firstIndex_);
    case 1:
        return SettingOut(out, lastIndex_);
    case 2:
        return SettingOut(out, setting2_);
    case 3:
        return SettingOut(out, Bits());
    case 4:
        return SettingOut(out, static_cast<int16_t>(setting4_));
    case 5:
        return SettingOut(out, setting5_);
    case 6:
        return SettingOut(out, nameTextId_);
    default:
        return 0;
    }
}

bool Channel::PutSetting(uint32_t number, const void* value) {
    if (value == nullptr || number > 6) {
        return false;
    }
    // Settings 0 to 6 are all two bytes wide, so one read serves them; the signed precision keeps
    // its bit pattern in the unsigned field.
    const uint16_t v = SettingIn<uint16_t>(value);
    switch (number) {
    case 0:
        // Checked against the last index already stored, so when both ends move up, store the last
        // index first. With a last index of 200, a first index of 250 becomes 0.
        firstIndex_ = v < lastIndex_ && v < GetMaxRaw(kOwnBits, true) ? v : 0;
        break;
    case 1:
        // An index beyond the channel's limit turns into "none" instead of being lowered to the
        // limit as in SetRange: with 8 bits, 300 is stored as 0xFFFF.
        lastIndex_ = firstIndex_ < v && GetMaxRaw(kOwnBits, true) < v ? kNoLastIndex : v;
        break;
    case 2:
        setting2_ = v;
        break;
    case 3:
        // Stored indexes are not checked again when the bit count changes.
        bits_ = v == 0 ? 8 : v;
        break;
    case 4:
        setting4_ = v;
        break;
    case 5:
        setting5_ = v;
        break;
    default:
        nameTextId_ = v;
        break;
    }
    return true;
}

void Channel::SetOptions(uint32_t bits, bool on) {
    if (on) {
        options_ |= bits;
    } else {
        options_ &= ~bits;
    }
}

uint16_t Channel::Kinds() const {
    // Hiding is applied last, so it also removes kinds that were added as flags.
    return static_cast<uint16_t>((GetTypeMask() | addedKinds_) & ~hiddenKinds_);
}

bool Channel::SelectKind(uint16_t kind) {
    constexpr uint16_t kMeasuredKinds = 0x001F;
    const uint16_t kinds = Kinds() & kMeasuredKinds;
    uint16_t pick = static_cast<uint16_t>(kind & kinds);
    // pick & (pick - 1) clears the lowest set bit, so anything left means several kinds were asked
    // for.
    if (pick == 0 || (pick & (pick - 1)) != 0) {
        // A number ANDed with its two's complement leaves its lowest set bit: kinds 0x18 give 8.
        // On a composite channel (mask 25) a request for 24 matches two kinds and falls back to 1,
        // so the answer is false.
        pick = static_cast<uint16_t>(kinds & (~kinds + 1)); // the lowest kind measured
        if (pick == 0) {
            return false; // nothing to choose from: the channel stays as it is
        }
    }
    SelectSubChannel(pick);
    return pick == kind;
}

SettingType Channel::TypeOfSetting(uint32_t number) const {
    if (number == 4) {
        return SettingType::kI16;
    }
    return number <= 6 ? SettingType::kU16 : SettingType::kNone;
}

double Channel::SettingValue(uint32_t number) const {
    // Eight bytes hold the widest setting, a double. The type read back must be the one GetSetting
    // writes for that number.
    uint8_t out[8] = {};
    switch (TypeOfSetting(number)) {
    case SettingType::kU16:
        return GetSetting(number, out) != 0 ? SettingIn<uint16_t>(out) : 0.0;
    case SettingType::kI16:
        return GetSetting(number, out) != 0 ? SettingIn<int16_t>(out) : 0.0;
    case SettingType::kU32:
        return GetSetting(number, out) != 0 ? SettingIn<uint32_t>(out) : 0.0;
    case SettingType::kF64:
        return GetSetting(number, out) != 0 ? SettingIn<double>(out) : 0.0;
    case SettingType::kAnswer:
        // Here the return value is the setting itself, not a success mark, so 0 is an ordinary
        // value.
        return GetSetting(number, out);
    case SettingType::kNone:
        break;
    }
    return 0.0;
}

namespace {

// A double as an integer of a type: rounded to the nearest, held within the type's range (0 for not a
// number).
template <class T> T IntegerOf(double value) {
    // Not a number fails both range tests below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    // The limits are applied before the cast, since converting a double outside the type's range
    // is undefined. For a u16, 70000 becomes 65535, -3.2 becomes 0 and 2.5 rounds away from zero
    // to 3.
    if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(rounded);
}

} // namespace

bool Channel::SetSetting(uint32_t number, double value) {
    switch (TypeOfSetting(number)) {
    case SettingType::kU16: {
        const uint16_t v = IntegerOf<uint16_t>(value);
        return PutSetting(number, &v);
    }
    case SettingType::kI16: {
        const int16_t v = IntegerOf<int16_t>(value);
        return PutSetting(number, &v);
    }
    case SettingType::kU32:
    case SettingType::kAnswer: {
        const uint32_t v = IntegerOf<uint32_t>(value);
        return PutSetting(number, &v);
    }
    case SettingType::kF64:
        // Handed on unrounded and without limits; PutSetting of the kind decides what it accepts.
        return PutSetting(number, &value);
    case SettingType::kNone:
        break;
    }
    return false;
}

bool Channel::SetSubcode(uint16_t code) {
    sensorCode_ = code;
    return true;
}

void Channel::SetEnable(uint16_t which, bool on) {
    // The two bits are set one at a time: 3 is ignored, not taken as both.
    if (which != 1 && which != 2) {
        return;
    }
    enableBits_ = static_cast<uint16_t>(on ? enableBits_ | which : enableBits_ & ~which);
}

bool Channel::HasKindValue(uint16_t which) const {
    return (which == 1 || which == 2) && (enableBits_ & which) != 0;
}

uint64_t Channel::CountOf(uint32_t raw) const {
    const unsigned shift = indexShift_ < 32 ? indexShift_ : 32;
    // Widened to 64 bits before the shift, so even the largest raw value shifted by 32 plus the
    // first index fits. First index 10, raw 3 and shift 2 give 10 + 12 = 22.
    return firstIndex_ + (uint64_t{raw} << shift);
}

uint32_t Channel::LastUsableCount() const {
    const uint32_t wide = uint32_t{Bits()} + indexShift_;
    // Capped one below kOwnBits, because a sum equal to it would be read as "the channel's own
    // bits".
    uint32_t last = GetMaxRaw(static_cast<uint16_t>(wide < kOwnBits ? wide : kOwnBits - 1), true);
    if (lastIndex_ != kNoLastIndex && lastIndex_ < last) {
        last = lastIndex_;
    }
    const uint32_t top = FullScaleCount();
    // With 8 bits and a shift of 2, the 10-bit limit is 0x3FB (1019), but full scale lowers it to
    // 255; a last index of 200 lowers it to 200.
    return last < top ? last : top;
}

} // namespace kx
