/*
 * Provides serial timing profiles per model, from compiled defaults overlaid with registry values.
 * Loading builds the defaults, stores them in a process-wide table, reads the registry over them,
 * sets the fixed line settings and stores the result again. Callers get copies of table entries,
 * never references, and a mutex guards each copy. Saving writes a given profile to the registry
 * and leaves the table alone. IsCommProfileSlot guards the step from the 1-based model id to an
 * array index.
 */
#include "core/settings/CommProfile.h"

#include "core/settings/ProductLines.h"
#include "core/settings/RegistryKey.h"

#include <algorithm>
#include <mutex>
#include <span>

namespace kx {

namespace {

// The timing defaults of one model on port kind 1.
struct Timing {
    // The constants below fill these members by position, so a member added or moved here shifts
    // the values in each of them. In kTiming1 the first 6 is retryCount and the last 200 is
    // rxMaxIdlePeriod.
    uint16_t retryCount, txDelay, txIncrement, txMultiplier, rxDelay, rxIncrement, rxMultiplier, rxMsgIncrement,
        postMessageDelay, retryDelay, retryIncrement, wakeUpDelay;
    uint32_t rxMaxIdlePeriod;
};

constexpr Timing kTiming1 = {6, 16, 3, 16, 35, 3, 25, 3, 50, 0, 10, 0, 200};
constexpr Timing kTiming2 = {3, 0, 0, 3, 30, 0, 3, 0, 40, 3, 0, 1, 120};
constexpr Timing kTiming5 = {3, 0, 0, 2, 30, 0, 2, 0, 25, 3, 0, 0, 40};
constexpr Timing kTiming6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Timing kTiming8 = {3, 0, 0, 3, 30, 0, 3, 0, 40, 3, 0, 0, 120};
constexpr Timing kTiming10 = {4, 0, 0, 2, 40, 0, 4, 0, 25, 4, 0, 25, 300};
constexpr Timing kTiming12 = {6, 0, 0, 3, 35, 0, 4, 0, 50, 0, 0, 500, 200};

// The reply waits per memory item in use, and the value of the entries beyond them.
struct Delays {
    // A view only: it must refer to arrays of static lifetime, as the constants below are.
    std::span<const uint16_t> entries;
    uint16_t fill;
};

constexpr uint16_t kDelays1[] = {750, 260, 260, 360, 360, 950, 260, 360, 360, 950};
constexpr uint16_t kDelays2[] = {140, 140, 140, 140, 140, 140, 140, 140, 140, 140, 140, 140, 140, 140, 160,
                                 100, 2,   2,   2,   2,   120, 2,   2,   2,   2,   120, 2,   2,   2,   2,
                                 2,   2,   2,   2,   2,   2,   120, 2,   2,   2,   120, 2,   2,   2};
constexpr uint16_t kDelays3[] = {260, 260, 260, 360, 360, 750, 260, 360, 360, 260};
constexpr uint16_t kDelays5[] = {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
constexpr uint16_t kDelays7[] = {350, 350, 350, 350, 350, 350, 350, 350, 350, 400, 350, 350, 350,
                                 350, 350, 350, 350, 350, 350, 350, 350, 350, 350, 350, 350};
constexpr uint16_t kDelays10[] = {400, 400, 400, 400, 400, 400, 400, 400};
constexpr uint16_t kDelays12[] = {100, 200, 100};

static_assert(std::size(kDelays2) == 44 && std::size(kDelays7) == 25);

struct ModelDefaults {
    // Models share timing sets, so a change to one reaches several: kTiming5 serves models 5, 7, 9
    // and 11, and kTiming1 serves 1, 3 and 4.
    const Timing* timing;
    Delays delays;
    uint32_t baudRate;
};

// By model id 1 to 14.
constexpr ModelDefaults kModels[kCommProfileModelCount] = {
    {&kTiming1, {kDelays1, 250}, 1200}, {&kTiming2, {kDelays2, 2}, 4800},   {&kTiming1, {kDelays3, 260}, 1200},
    {&kTiming1, {kDelays3, 260}, 1200}, {&kTiming5, {kDelays5, 0}, 9600},   {&kTiming6, {{}, 0}, 4800},
    {&kTiming5, {kDelays7, 0}, 9600},   {&kTiming8, {{}, 0}, 9600},         {&kTiming5, {kDelays5, 0}, 9600},
    {&kTiming10, {kDelays10, 0}, 9600}, {&kTiming5, {kDelays5, 0}, 9600},   {&kTiming12, {kDelays12, 0}, 2400},
    {&kTiming12, {kDelays12, 0}, 2400}, {&kTiming12, {kDelays12, 0}, 2400},
};

// An entry stays in this initial state until a profile is stored for its model, and
// GetStoredCommProfile answers true for it even then.
constinit CommProfile table[kCommProfileModelCount] = {};
// Links copy profiles on their callers' threads while an export may be storing one: every copy in or
// out of the table is made whole under this lock.
constinit std::mutex tableMutex;

// The stored 16-bit values, in the order they are read and written, around the delay count and list.
struct StoredField {
    // Loading and saving walk the same lists of names and members, so a field added to a list is
    // both read and written under one name.
    const char* name;
    uint16_t CommProfile::*member;
};

constexpr StoredField kFieldsBeforeDelays[] = {
    {"RetryCount", &CommProfile::retryCount},
    {"TxDelay", &CommProfile::txDelay},
    {"TxIncrement", &CommProfile::txIncrement},
    {"TxMultiplier", &CommProfile::txMultiplier},
    {"TxMsgConstant", &CommProfile::txMsgConstant},
    {"TxMsgIncrement", &CommProfile::txMsgIncrement},
    {"RxDelay", &CommProfile::rxDelay},
    {"RxIncrement", &CommProfile::rxIncrement},
    {"RxMultiplier", &CommProfile::rxMultiplier},
    {"RxMsgIncrement", &CommProfile::rxMsgIncrement},
};

constexpr StoredField kFieldsAfterDelays[] = {
    {"PreMessageDelay", &CommProfile::preMessageDelay}, {"PostMessageDelay", &CommProfile::postMessageDelay},
    {"RetryDelay", &CommProfile::retryDelay},           {"RetryIncrement", &CommProfile::retryIncrement},
    {"StartupDelay", &CommProfile::startupDelay},
};

std::string DelayValueName(unsigned index) {
    return "Tx2RxDelay" + std::to_string(index);
}

// Stored values are 32-bit numbers; the profile keeps their low 16 bits.
uint16_t ReadU16(const RegistryKey& key, const char* name, uint16_t current) {
    return static_cast<uint16_t>(key.ReadNumber(name, current));
}

// The model id must already be known to lie in the table, as it is used as an index unchecked.
// Fields without a compiled default, such as txMsgConstant and preMessageDelay, are left as the
// caller set them.
void FillCompiledDefaults(CommProfile& profile, uint32_t modelId) {
    const ModelDefaults& model = kModels[modelId - 1];
    const Timing& timing = *model.timing;
    profile.portKind = kPortKindSerial;
    profile.retryCount = timing.retryCount;
    profile.txDelay = timing.txDelay;
    profile.txIncrement = timing.txIncrement;
    profile.txMultiplier = timing.txMultiplier;
    profile.rxDelay = timing.rxDelay;
    profile.rxIncrement = timing.rxIncrement;
    profile.rxMultiplier = timing.rxMultiplier;
    profile.rxMsgIncrement = timing.rxMsgIncrement;
    profile.postMessageDelay = timing.postMessageDelay;
    profile.retryDelay = timing.retryDelay;
    profile.retryIncrement = timing.retryIncrement;
    profile.wakeUpDelay = timing.wakeUpDelay;
    profile.rxMaxIdlePeriod = timing.rxMaxIdlePeriod;
    profile.tx2RxDelayCount = static_cast<uint16_t>(model.delays.entries.size());
    // The fill must come before the copy, or it would wipe out the model's own entries. Model 1
    // gets its 10 listed waits and 250 in the rest. The copy checks no bounds, so the profile's
    // array must hold the longest list, 44 entries.
    std::fill(std::begin(profile.tx2RxDelay), std::end(profile.tx2RxDelay), model.delays.fill);
    std::copy(model.delays.entries.begin(), model.delays.entries.end(), profile.tx2RxDelay);
}

} // namespace

bool IsCommProfileSlot(uint32_t modelId, uint32_t portKind) {
    // Refusing id 0 matters as much as the upper bound: the callers subtract 1 from an unsigned
    // number, which would wrap to a huge index.
    return modelId >= 1 && modelId <= kCommProfileModelCount && portKind == kPortKindSerial;
}

uint32_t GetDefaultBaudRate(uint32_t modelId, uint32_t portKind) {
    return IsCommProfileSlot(modelId, portKind) ? kModels[modelId - 1].baudRate : 0;
}

bool GetStoredCommProfile(CommProfile& profile, uint32_t modelId, uint32_t portKind) {
    if (!IsCommProfileSlot(modelId, portKind)) {
        // A refused request still resets the caller's profile, so no values of an earlier call
        // remain in it.
        profile = {};
        return false;
    }
    std::lock_guard lock(tableMutex);
    profile = table[modelId - 1];
    return true;
}

bool StoreCommProfile(const CommProfile& profile, uint32_t modelId, uint32_t portKind) {
    if (!IsCommProfileSlot(modelId, portKind)) {
        return false;
    }
    CommProfile entry = profile;
    // The count is limited in the stored copy, so whoever loops up to a table entry's count stays
    // within the maximum. The caller's profile keeps its own count.
    entry.tx2RxDelayCount = std::min(entry.tx2RxDelayCount, kMaxTx2RxDelays);
    std::lock_guard lock(tableMutex);
    table[modelId - 1] = entry;
    return true;
}

// Overwrites the line settings and the start-up delay, whatever the profile held before. Only the
// port kind is tested: a model id outside the table gets baud rate 0 and still answers true, and
// it is StoreCommProfile that turns it down.
bool FinishCommProfile(CommProfile& profile, uint32_t modelId, uint32_t portKind) {
    if (portKind != kPortKindSerial) {
        return false;
    }
    profile.baudRate = GetDefaultBaudRate(modelId, portKind);
    profile.byteSize = 8;
    profile.stopBits = 0;
    profile.parity = 0;
    profile.startupDelay = kStartupDelay;
    return true;
}

bool DefaultCommProfile(CommProfile& profile, uint32_t modelId, uint32_t portKind) {
    profile = {};
    if (IsCommProfileSlot(modelId, portKind)) {
        FillCompiledDefaults(profile, modelId);
    }
    // The order matters: the profile is finished first, so the table receives it with its line
    // settings in place.
    return FinishCommProfile(profile, modelId, portKind) && StoreCommProfile(profile, modelId, portKind);
}

std::string CommProfileKey(uint32_t modelId) {
    // The model id is part of the path, so models with equal names still have separate keys.
    // Loading and saving both build their path here and so meet at the same place.
    return std::string(GetPlatformName()) + '\\' + GetModelName(modelId) + " (" + std::to_string(modelId) + ")\\Serial";
}

bool LoadCommProfile(uint32_t modelId, uint32_t portKind) {
    CommProfile profile;
    // This already stores the defaults in the table, so another thread can see them until the
    // store at the end replaces them. It also rejects ids and port kinds without a slot before the
    // registry is touched.
    if (!DefaultCommProfile(profile, modelId, portKind)) {
        return false;
    }
    RegistryKey key;
    key.Open(CommProfileKey(modelId).c_str(), RegistryKey::kRead);
    for (const StoredField& field : kFieldsBeforeDelays) {
        profile.*field.member = ReadU16(key, field.name, profile.*field.member);
    }
    // The stored count is limited before it bounds the loop, since it indexes the array. It may
    // exceed the model's own list: for model 12, with 3 compiled waits, a count of 5 makes entries
    // 3 and 4 start from the fill value 0.
    profile.tx2RxDelayCount = std::min(ReadU16(key, "Tx2RxDelayCount", profile.tx2RxDelayCount), kMaxTx2RxDelays);
    for (unsigned i = 0; i < profile.tx2RxDelayCount; ++i) {
        profile.tx2RxDelay[i] = ReadU16(key, DelayValueName(i).c_str(), profile.tx2RxDelay[i]);
    }
    for (const StoredField& field : kFieldsAfterDelays) {
        profile.*field.member = ReadU16(key, field.name, profile.*field.member);
    }
    // This field is 32 bits wide in the profile, so it bypasses ReadU16 and keeps its full value.
    profile.rxMaxIdlePeriod = key.ReadNumber("RxMaxIdlePeriod", profile.rxMaxIdlePeriod);
    return FinishCommProfile(profile, modelId, portKind) && StoreCommProfile(profile, modelId, portKind);
}

bool LoadAllCommProfiles() {
    for (uint32_t modelId = 1; modelId <= kCommProfileModelCount; ++modelId) {
        // The first failure ends the run, and models loaded before it keep their new table
        // entries.
        if (!LoadCommProfile(modelId, kPortKindSerial)) {
            return false;
        }
    }
    return true;
}

// The port kind comes from the profile itself. Baud rate, byte size, stop bits, parity and
// wakeUpDelay are not written; loading takes them from the compiled values.
bool SaveCommProfile(const CommProfile& profile, uint32_t modelId) {
    if (!IsCommProfileSlot(modelId, profile.portKind)) {
        return false;
    }
    RegistryKey key;
    key.Open(CommProfileKey(modelId).c_str(), RegistryKey::kWrite);
    for (const StoredField& field : kFieldsBeforeDelays) {
        key.WriteNumber(field.name, profile.*field.member);
    }
    const uint16_t count = std::min(profile.tx2RxDelayCount, kMaxTx2RxDelays);
    key.WriteNumber("Tx2RxDelayCount", count);
    // Delay values already stored beyond the count are not removed here. Loading ignores them, as
    // it stops at the stored count.
    for (unsigned i = 0; i < count; ++i) {
        key.WriteNumber(DelayValueName(i).c_str(), profile.tx2RxDelay[i]);
    }
    for (const StoredField& field : kFieldsAfterDelays) {
        key.WriteNumber(field.name, profile.*field.member);
    }
    key.WriteNumber("RxMaxIdlePeriod", profile.rxMaxIdlePeriod);
    return key.Close();
}

} // namespace kx
