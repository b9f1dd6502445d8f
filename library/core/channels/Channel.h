#pragma once

#include "core/base/DateTimeValue.h"

#include <cstdint>
#include <cstring>
#include <string>

// One measuring channel of a device or data file: where its raw values lie, how many bits they have,
// which unit they are shown in, its options, its name and unit texts, and how a raw value becomes a
// number. The channel kinds (ChannelRawCount.h, ChannelThermocouple.h, ChannelHumidity.h,
// ChannelCounter.h, ChannelTable.h, ChannelSimple.h, ChannelComposite.h) derive from Channel and are made
// by ChannelFactory (ChannelFactory.h).
namespace kx {

struct ConnectionRecord;
struct CalibrationPoint;

// Channel types are bits; the composite channel answers the mask 25 of its three.
constexpr uint16_t kChannelRawCount = 1;
constexpr uint16_t kChannelHumidity = 2;
constexpr uint16_t kChannelCounter = 4;
constexpr uint16_t kChannelTemperature = 8;
constexpr uint16_t kChannelThermocouple = 16;
constexpr uint16_t kChannelComposite = kChannelRawCount | kChannelTemperature | kChannelThermocouple;

// Status bits a conversion reports beside its value.
constexpr uint16_t kStatusAboveRange = 0x0001;
constexpr uint16_t kStatusBelowRange = 0x0004;
constexpr uint16_t kStatusOneSided = 0x0010;
constexpr uint16_t kStatusKeysBelow = 0x0020; // every calibration key lies below the reference
constexpr uint16_t kStatusKeysAbove = 0x0040; // every calibration key lies above the reference
constexpr uint16_t kStatusNegativeEmf = 0x8000;

// GetMaxRaw's "the channel's own bits".
constexpr uint16_t kOwnBits = 0xFFFF;
// A last index of 0xFFFF means none.
constexpr uint16_t kNoLastIndex = 0xFFFF;

// The largest usable raw value of a bit count: with the table and up to 16 bits 0, 1, 3, 7, 15, 31, 63,
// 127, 255, then 2^n - 1 - 2^(n-8) (0x1FD for 9 bits, 0xFEFF for 16) so that the top codes lie above the
// limit; otherwise 2^n - 1, and 0xFFFF for 16 bits and more.
uint16_t GetBitMask(uint32_t bits, bool useTable);

// A computed count as a 16-bit count: truncated toward zero, 0 below 0 (and for not a number), 0xFFFF
// from 65535 up.
uint16_t CountFromDouble(double count);

// What a conversion may take besides the raw value: the temperature a humidity reading belongs to (value
// and its scale), or the time span in seconds (value) and bit count of a counter reading.
struct ChannelCompanion {
    double value = 0.0;
    uint16_t unit = 0;
    uint16_t bits = 0;
};

// The channel's fields and its texts.
class ChannelInfo {
public:
    // The report text of the name text id in the current language; false and an empty text when the id
    // is 0. Nothing is written with capacity 0.
    bool GetName(char* buffer, uint32_t capacity) const;

    // The abbreviation of the name (the report texts of the short names, in their own order).
    bool GetShortName(char* buffer, uint32_t capacity) const;

    // Units 1, 2, 4 and 8 give their report texts; any other unit the channel's own unit text.
    bool GetUnitText(char* buffer, uint32_t capacity) const;

    // The name followed by " (text)", or without a text by " (unit text)".
    bool GetLabel(char* buffer, uint32_t capacity, const char* text) const;

    // The channel's own unit text, shown for units without a report text; null or empty for none.
    void SetUnitText(const char* text);
    const std::string& OwnUnitText() const { return unitText_; }

    ConnectionRecord* Connection() const { return connection_; }
    int16_t Precision() const { return static_cast<int16_t>(setting4_); }
    uint16_t FirstIndex() const { return firstIndex_; }
    uint16_t LastIndex() const { return lastIndex_; }
    uint16_t IndexShift() const { return indexShift_; }
    uint16_t NameTextId() const { return nameTextId_; }

protected:
    explicit ChannelInfo(ConnectionRecord* connection) : connection_(connection) {}

    ConnectionRecord* connection_;
    uint16_t setting4_ = 1; // precision: decimals, negative for tens, hundreds...
    uint16_t setting5_ = 1;
    uint32_t options_ = 0;
    uint16_t firstIndex_ = 0;
    uint16_t lastIndex_ = kNoLastIndex;
    uint16_t setting2_ = 0;
    uint16_t setting7_ = 0xFFFF;
    uint16_t bits_ = 8;
    uint16_t nameTextId_ = 0;
    uint16_t indexShift_ = 0;
    uint16_t unit_ = 0;
    std::string unitText_;
};

// How a numbered setting travels through GetSetting / PutSetting: its own type, or (kAnswer) as the
// answer of GetSetting with nothing written (PutSetting then takes a u32); kNone for no such setting.
enum class SettingType : uint8_t { kNone, kU16, kI16, kU32, kF64, kAnswer };

// Numbered settings (GetSetting / PutSetting) take and give the setting's own type through the pointer:
// u16 for 0 first index, 1 last index, 2 the selector word, 3 bits, 5 a word kept for the device families
// and 6 the name text id; i16 for 4 the precision (decimals). The kinds add their own numbers from 7 on
// (their headers list them).
class Channel : public ChannelInfo {
public:
    virtual ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The value of a raw value: the count at first index + (raw shifted left by the index shift),
    // converted by the kind. The status (may be null) gets the kind's range bits. The value is always
    // written, also when the answer is false.
    virtual bool ReadValue(uint16_t* status, double* value, uint32_t raw, const ChannelCompanion* companion) = 0;

    // Without conversion in the base: whether the unit is supported. Temperature kinds convert the value
    // from their unit into the given one.
    virtual bool ConvertToUnit(double& value, uint16_t unit);

    // The 512-byte (or, for the simple channel, 116-byte) table the instrument shows values by; the size
    // is always set; a null buffer only asks for it. The selector picks encoding A (not 0) or B (0).
    virtual bool BuildDisplayTable(uint8_t* buffer, uint32_t& size, uint16_t selector) = 0;

    // The raw count of a value on the given scale: truncated and rounded.
    virtual bool ValueToCount(uint16_t* count, uint16_t* roundedCount, double value, uint16_t scale, bool useTable) = 0;

    virtual uint16_t GetSetting7() const { return setting7_; }

    // The kind's native range (the span its raw encoding can express) on a scale.
    virtual bool GetNativeRange(double* low, double* high, uint16_t scale) = 0;

    // The largest raw value of a bit count (kOwnBits: the channel's own), from the table when asked and
    // the count is at most 16, else 2^bits - 1 (saturated at 32 bits).
    virtual uint32_t GetMaxRaw(uint16_t bits, bool useTable) const;

    // The allowed range: the values of the first and the last usable count, on a scale.
    virtual bool GetChannelRange(double* low, double* high, uint16_t scale) = 0;

    // The forwarder: the native range unless the kind answers its own.
    virtual bool GetRangeForward(double* low, double* high, uint16_t scale) { return GetNativeRange(low, high, scale); }

    // "D" (temperature, first form), "U" (raw counts) or an empty text; at least 2 bytes.
    virtual void GetUnitSymbol(char* buffer) const = 0;

    virtual uint16_t GetUnit() const { return unit_; }
    virtual uint16_t GetChannelType() const = 0;
    virtual uint16_t GetTypeMask() const { return GetChannelType(); }
    virtual bool SupportsUnit(uint16_t) const { return false; }
    virtual void SetSetting2(uint16_t value) { setting2_ = value; }
    virtual bool SetSetting7(uint16_t value);
    virtual void SetBits(uint16_t bits) { bits_ = bits == 0 ? 8 : bits; }
    virtual void SetShift(uint16_t shift) { indexShift_ = shift; }
    virtual void SetRange(uint16_t first, uint16_t last);
    virtual bool SetUnit(uint16_t unit);
    virtual void SelectSubChannel(uint16_t) {}
    virtual uint32_t GetSetting(uint32_t number, void* out) const;
    virtual bool PutSetting(uint32_t number, const void* value);
    virtual void ClearOptions(uint32_t bits) { options_ &= ~bits; }
    virtual bool HasOption(uint32_t bits) const { return (options_ & bits) != 0; }
    virtual void SetOptions(uint32_t bits, bool on);

    // Stores a calibration point under its key (kinds with calibration points); the base holds none.
    virtual bool StorePoint(const CalibrationPoint&) { return false; }

    // Own bits per raw value (0 reads as 8).
    uint16_t Bits() const { return bits_ == 0 ? 8 : bits_; }

    // When the sensor was last calibrated, as the instrument keeps it; all 0 when it keeps none.
    const DateTimeValue& CalibrationDate() const { return calibrationDate_; }
    void SetCalibrationDate(const DateTimeValue& date) { calibrationDate_ = date; }

    // ---- Kinds, sensor codes and memory slots, as the multi-channel loggers keep them ----
    //
    // A channel measures one or more kinds (the channel types 1, 2, 4, 8 and 16 of its type mask, plus kind
    // flags a family adds: 0x8000 marks a counter input); the kinds of its hidden-kind mask are left out.
    // One kind is selected at a time: it is the current kind, the one the conversions and the numbered
    // settings address (the composite channel switches its sub-channel by it).

    // The type mask and the added kind flags, less the hidden kinds.
    uint16_t Kinds() const;
    uint16_t CurrentKind() const { return GetChannelType(); }
    // Selects the kind when the channel measures it; otherwise (also for 0 or several bits) the lowest kind
    // it measures among 1 to 16. True when the kind asked for is now the current kind.
    bool SelectKind(uint16_t kind);
    void AddKindFlags(uint16_t flags) { addedKinds_ = static_cast<uint16_t>(addedKinds_ | flags); }
    uint16_t HiddenKinds() const { return hiddenKinds_; }
    void SetHiddenKinds(uint16_t mask) { hiddenKinds_ = mask; }

    // What kind of value a numbered setting of the current kind is (the base's numbers 0 to 6; kinds add
    // their own).
    virtual SettingType TypeOfSetting(uint32_t number) const;
    // A numbered setting of the current kind as a double (an answered setting: its answer); 0 for a number
    // the kind does not have.
    double SettingValue(uint32_t number) const;
    // Stores a numbered setting of the current kind from a double, converted to the setting's own type
    // (integers rounded to the nearest and held within their type's range). False for a number the kind
    // does not have or does not take.
    bool SetSetting(uint32_t number, double value);

    // The sensor code the instrument reports for the input. The base keeps any code; kinds that know their
    // sensors take only the codes they know. False: refused, nothing kept.
    virtual bool SetSubcode(uint16_t code);
    uint16_t SensorCode() const { return sensorCode_; }

protected:
    void KeepSensorCode(uint16_t code) { sensorCode_ = code; }

public:
    // The instrument's own words for the channel: its sensor type code, the subcode of that type, the code
    // a part number shows for it, its pair mark (1: the first of a pair sharing one sensor, 0xFFFF: the
    // second) and its option byte.
    uint16_t TypeCode() const { return typeCode_; }
    void SetTypeCode(uint16_t code) { typeCode_ = code; }
    uint16_t Subcode() const { return subcode_; }
    void SetSubcodeField(uint16_t subcode) { subcode_ = subcode; }
    uint16_t DisplayCode() const { return displayCode_; }
    void SetDisplayCode(uint16_t code) { displayCode_ = code; }
    uint16_t PairMark() const { return pairMark_; }
    void SetPairMark(uint16_t mark) { pairMark_ = mark; }
    uint8_t Option() const { return option_; }
    void SetOption(uint8_t option) { option_ = option; }
    // The word a channel record keeps after its flags: the option byte.
    uint16_t RecordWord() const { return option_; }

    // Where the channel's value lies in one sample of the readings memory (first and last slot), and the
    // part of the readings memory it was logged to (start and end).
    uint16_t FirstSlot() const { return firstSlot_; }
    void SetFirstSlot(uint16_t slot) { firstSlot_ = slot; }
    uint16_t LastSlot() const { return lastSlot_; }
    void SetLastSlot(uint16_t slot) { lastSlot_ = slot; }
    uint32_t WindowStart() const { return windowStart_; }
    uint32_t WindowEnd() const { return windowEnd_; }
    void SetMemoryWindow(uint32_t start, uint32_t end) {
        windowStart_ = start;
        windowEnd_ = end;
    }

    // The two enable bits: 1 the channel measures its kind alone, 2 it shares its sensor with another
    // channel. Other numbers are ignored (HasKindValue answers false).
    void SetEnable(uint16_t which, bool on);
    bool HasKindValue(uint16_t which) const;

    // The unit text shown for the channel (GetUnitText), cut to the capacity.
    bool CopyUnitText(char* buffer, uint32_t capacity) const { return GetUnitText(buffer, capacity); }

    // The count a raw value stands for: first index + (raw shifted left by the index shift); a shift
    // beyond 32 is taken as 32.
    uint64_t CountOf(uint32_t raw) const;

    // The count that full scale stands for: GetMaxRaw of the own bits, with the table.
    uint32_t FullScaleCount() const { return GetMaxRaw(kOwnBits, true); }

    // The last count a reading can use: GetMaxRaw (bits + index shift, with the table), lowered to the last
    // index when one is set and smaller, and at most the full-scale count.
    uint32_t LastUsableCount() const;

protected:
    explicit Channel(ConnectionRecord* connection) : ChannelInfo(connection) {}

    // The scale a new temperature channel starts on: the library's options' scale, Celsius should that
    // not be a temperature scale.
    static uint16_t StartingTemperatureScale();

private:
    DateTimeValue calibrationDate_{};
    uint16_t addedKinds_ = 0;
    uint16_t hiddenKinds_ = 0;
    uint16_t sensorCode_ = 0;
    uint16_t typeCode_ = 0;
    uint16_t subcode_ = 0;
    uint16_t displayCode_ = 0;
    uint16_t pairMark_ = 0;
    uint16_t firstSlot_ = 0;
    uint16_t lastSlot_ = 0;
    uint16_t enableBits_ = 0;
    uint8_t option_ = 0;
    uint32_t windowStart_ = 0;
    uint32_t windowEnd_ = 0;
};

// Helpers of the numbered settings: copy a setting out (nothing for a null pointer; the answer is 1) and
// read one in.
template <class T> uint32_t SettingOut(void* out, T value) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
    return 1;
}

template <class T> T SettingIn(const void* value) {
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

} // namespace kx
