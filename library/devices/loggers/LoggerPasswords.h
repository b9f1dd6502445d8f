#pragma once

#include "link/DeviceBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The password work the logger families share: each keeps the one password of its logger in its device state,
// reports it after an information read and writes a new one with the configuration.
namespace kx::logger_passwords {

// GetPassword of a logger with one password: the information read first (flags passed on), then the level
// checked through the model's capability 30 (the one password is entry 0, else 0x20000013), then the password
// the state keeps copied, cut to capacity - 1 characters and `kept` - 1 at most. `password` gives the state's
// text after the read, or null when the device has no state of its family (0x20000029). No text or no room:
// 0x20000013. The text is empty on every failure.
int32_t GetKeptPassword(DeviceBase& device, char* text, uint16_t level, uint32_t capacity, uint32_t flags,
                        const char* (*password)(const DeviceBase& device), size_t kept);

// The same for a family's state class (its Password() and kPasswordCapacity).
template <class State>
int32_t GetKeptPassword(DeviceBase& device, char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    const auto password = [](const DeviceBase& owner) -> const char* {
        const auto* state = dynamic_cast<const State*>(owner.State());
        return state != nullptr ? state->Password() : nullptr;
    };
    return GetKeptPassword(device, text, level, capacity, flags, password, State::kPasswordCapacity);
}

// The length of a password a caller gives: as given, or (0xFFFF or any negative) to the terminator, looked at
// no further than one character past `maximum`. 0 for no text.
size_t GivenLength(const char* text, int32_t length, size_t maximum);

// Whether the text's `size` characters are 0 to `digits` decimal digits.
bool IsDigitPassword(const char* text, size_t size, size_t digits);

// The length (as GivenLength) of a password for a logger that keeps 0 to 4 decimal digits. Any other text is
// refused: false, with 0x20000019 recorded on the device's connection, before anything is stored or written.
bool TakeFourDigitPassword(const DeviceBase& device, const char* text, int32_t length, size_t& size);

// The status bits a family's state keeps for a password: which item each option of SetPassword's `which`
// puts it in (bit 0 and bit 1), and the mark of a password set here and not yet written.
struct PasswordBits {
    uint32_t firstOption;
    uint32_t secondOption;
    uint32_t pending;
};

// Keeps the new password (size characters of text) in the state with the items `which` asks for and the
// pending mark, then writes the configuration over the line (SetInfo, flag 1): a password only counted as
// written would be lost. A password the state cannot keep: 0x20000019, nothing changed. When the write fails
// and the device still exists, the state gets back what it held before: a password that never reached the
// logger must not be reported as its password, nor written by a later, unrelated write. SetInfo's answer.
template <class State>
int32_t WriteKeptPassword(DeviceBase& device, State& state, const char* text, size_t size, uint32_t which,
                          const PasswordBits& bits);

// SetPassword of a logger that keeps 0 to 4 decimal digits in its device state (of class State): a device
// without a state of the family: 0x20000029; a text TakeFourDigitPassword refuses: 0, nothing stored or
// written; otherwise WriteKeptPassword's answer.
template <class State>
int32_t SetFourDigitPassword(DeviceBase& device, const char* text, int32_t length, uint32_t which,
                             const PasswordBits& bits);

// Keeps `length` characters of the text (negative: up to its terminator; no text: none) as a state's password,
// terminated. A password of N or more characters, which would leave no room for the terminator, is refused:
// false, nothing changed.
template <size_t N> bool KeepPassword(char (&password)[N], const char* text, int32_t length) {
    size_t size = 0;
    if (text != nullptr) {
        size = length < 0 ? strnlen(text, N) : static_cast<size_t>(length);
    }
    if (size > N - 1) {
        return false;
    }
    if (size != 0) {
        std::memcpy(password, text, size);
    }
    password[size] = '\0';
    return true;
}

// Records the failure of a password call on the device's connection; answers 0.
int32_t FailOn(const DeviceBase& device, uint32_t code);

template <class State>
int32_t WriteKeptPassword(DeviceBase& device, State& state, const char* text, size_t size, uint32_t which,
                          const PasswordBits& bits) {
    const std::string previous = state.Password();
    const uint32_t previousBits = state.StatusBits();
    if (!state.SetPassword(size == 0 ? "" : text, static_cast<int32_t>(size))) {
        return FailOn(device, kErrorInvalidItem);
    }
    uint32_t status = state.StatusBits() & ~(bits.firstOption | bits.secondOption);
    if ((which & 1u) != 0) {
        status |= bits.firstOption;
    }
    if ((which & 2u) != 0) {
        status |= bits.secondOption;
    }
    state.SetStatusBits(status | bits.pending);
    InformationRequest request;
    const uint64_t serial = device.Serial();
    const int32_t written = device.SetInfo(&request, 1);
    if (written == 0 && DeviceBase::IsLive(&device, serial)) {
        if (auto* kept = dynamic_cast<State*>(device.State())) {
            kept->SetPassword(previous.c_str(), -1);
            kept->SetStatusBits(previousBits);
        }
    }
    return written;
}

template <class State>
int32_t SetFourDigitPassword(DeviceBase& device, const char* text, int32_t length, uint32_t which,
                             const PasswordBits& bits) {
    auto* state = dynamic_cast<State*>(device.State());
    if (state == nullptr) {
        return FailOn(device, kErrorObjectMissing);
    }
    size_t size = 0;
    if (!TakeFourDigitPassword(device, text, length, size)) {
        return 0;
    }
    return WriteKeptPassword(device, *state, text, size, which, bits);
}

} // namespace kx::logger_passwords
