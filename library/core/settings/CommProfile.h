#pragma once

#include "kxapi32a.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The serial timing of each device model (model ids 1 to 14, port kind 1 "Serial"): compiled defaults,
// overridden at start-up by stored values, kept in a process-wide table that the comm link copies from.
//
// Stored values live in the key "<platform>\<model name> (<model id>)\Serial" under the product line's
// settings root, one key per model id: models that share a name keep their own timing.
namespace kx {

using CommProfile = KxCommProfile;

static_assert(sizeof(CommProfile) == 304);
static_assert(offsetof(CommProfile, retryCount) == 2);
static_assert(offsetof(CommProfile, rxMsgIncrement) == 20);
static_assert(offsetof(CommProfile, tx2RxDelayCount) == 22);
static_assert(offsetof(CommProfile, tx2RxDelay) == 24);
static_assert(offsetof(CommProfile, preMessageDelay) == 278);
static_assert(offsetof(CommProfile, startupDelay) == 286);
static_assert(offsetof(CommProfile, wakeUpDelay) == 288);
static_assert(offsetof(CommProfile, rxMaxIdlePeriod) == 292);
static_assert(offsetof(CommProfile, baudRate) == 296);
static_assert(offsetof(CommProfile, byteSize) == 300);
static_assert(offsetof(CommProfile, stopBits) == 301);
static_assert(offsetof(CommProfile, parity) == 302);

constexpr uint32_t kPortKindSerial = 1;
constexpr uint32_t kCommProfileModelCount = 14;
constexpr uint16_t kMaxTx2RxDelays = KX_COMM_PROFILE_MAX_DELAYS;
// Whatever the stored values say, a profile starts talking after this many milliseconds.
constexpr uint16_t kStartupDelay = 30;

// True for model ids 1 to 14 with port kind 1.
bool IsCommProfileSlot(uint32_t modelId, uint32_t portKind);

// The model's baud rate on port kind 1 (1200, 2400, 4800 or 9600); 0 for any other kind or model.
uint32_t GetDefaultBaudRate(uint32_t modelId, uint32_t portKind);

// The profile of the model as the comm link uses it: a copy of the table's entry (all zero until the
// library's start-up has loaded the table). Outside the table the profile is zero-filled and the answer
// false.
bool GetStoredCommProfile(CommProfile& profile, uint32_t modelId, uint32_t portKind);
// Copies the profile into the table (a delay count above 127 is kept as 127); false outside the table.
bool StoreCommProfile(const CommProfile& profile, uint32_t modelId, uint32_t portKind);
// The compiled defaults of the model (all zero for a kind other than 1), finished and stored in the table.
bool DefaultCommProfile(CommProfile& profile, uint32_t modelId, uint32_t portKind);
// Sets what a profile always holds on port kind 1: the model's baud rate, 8-bit bytes, stop-bits and
// parity codes 0, and the start-up delay of 30 ms. False for any other kind.
bool FinishCommProfile(CommProfile& profile, uint32_t modelId, uint32_t portKind);

// The key of a model's stored values, relative to the product line's root.
std::string CommProfileKey(uint32_t modelId);
// The defaults overridden by the stored values (the low 16 bits of each number; a delay count above 127
// counts as 127), finished and stored in the table.
bool LoadCommProfile(uint32_t modelId, uint32_t portKind);
// LoadCommProfile for model ids 1 to 14; stops at the first failure.
bool LoadAllCommProfiles();
// Writes every stored value of the profile (the delays up to its count) to the model's key; answers
// whether they were stored. Nothing is written outside the table.
bool SaveCommProfile(const CommProfile& profile, uint32_t modelId);

} // namespace kx
