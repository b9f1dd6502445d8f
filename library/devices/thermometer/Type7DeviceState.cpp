#include "core/base/ConnectionRecord.h"
#include "devices/thermometer/Type7Device.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

namespace kx {

namespace {

bool IsEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// Both empty, or equal with the same length and letter case.
bool PasswordMatches(const char* stored, const char* given) {
    if (IsEmpty(stored) && IsEmpty(given)) {
        return true;
    }
    return stored != nullptr && given != nullptr && std::strcmp(stored, given) == 0;
}

} // namespace

Type7DeviceState::~Type7DeviceState() = default;

uint32_t Type7DeviceState::Reset() {
    return DeviceState::Reset();
}

void Type7DeviceState::Clear() {
    ClearFlags();
    ClearUsers();
    // A log-on names a place in the table; with the table gone it names no one, and a table read
    // afterwards must not make whoever lands in that place the current user.
    current_ = kType7NoUser;
}

void Type7DeviceState::ClearFlags() {
    // The flag word, which identification marks, is kept: Reset zeroes it.
    owned_.reset();
    word_ = 0;
}

void* Type7DeviceState::GetOwned(uint32_t index) {
    return index == 0 ? owned_.get() : nullptr;
}

void Type7DeviceState::SetOwned(uint32_t index, void* object) {
    if (index == 0) {
        owned_.reset(static_cast<Type7OwnedObject*>(object));
    }
}

bool Type7DeviceState::ReserveUsers(uint32_t n) {
    if (n == 0) {
        users_.reset();
        count_ = 0;
        capacity_ = 0;
        return true;
    }
    std::unique_ptr<Type7User[]> table(new (std::nothrow) Type7User[n]);
    if (!table) {
        return false;
    }
    const uint32_t kept = std::min(count_, n);
    std::copy(users_.get(), users_.get() + kept, table.get());
    users_ = std::move(table);
    count_ = kept;
    capacity_ = n;
    return true;
}

bool Type7DeviceState::SetUser(const Type7User& user, uint32_t index) {
    if (index >= capacity_) {
        // The table grows by four records at a time; an index further out than that is refused.
        if (index >= capacity_ + 4u || !ReserveUsers(capacity_ + 4u)) {
            return false;
        }
    }
    users_[index] = user;
    // Texts are kept terminated whatever the caller's record held.
    users_[index].name[Type7User::kNameCapacity - 1] = '\0';
    users_[index].password[Type7User::kPasswordCapacity - 1] = '\0';
    users_[index].pin[Type7User::kPinCapacity - 1] = '\0';
    count_ = std::max(count_, index + 1);
    return true;
}

bool Type7DeviceState::GetUser(Type7User& out, uint32_t index) const {
    if (count_ == 0 && current_ == 0) {
        out = Type7User{};
        out.rights = Type7User::kAllRights;
        return true;
    }
    if (index >= count_) {
        return false;
    }
    out = users_[index];
    return true;
}

void Type7DeviceState::ClearUsers() {
    users_.reset();
    count_ = 0;
    capacity_ = 0;
    unreadable_ = false;
}

void Type7DeviceState::MarkUsersUnreadable() {
    ClearUsers();
    unreadable_ = true;
    current_ = kType7NoUser;
}

const char* Type7DeviceState::CurrentUserName() const {
    if (count_ == 0 && current_ == 0) {
        return "";
    }
    return current_ < count_ ? users_[current_].name : nullptr;
}

bool Type7DeviceState::CurrentUserRights(uint32_t& out) const {
    if (Unrestricted() || (count_ == 0 && !unreadable_)) {
        out = kType7AllRights;
        return true;
    }
    if (current_ >= count_) {
        out = 0;
        return false;
    }
    out = users_[current_].rights;
    return true;
}

bool Type7DeviceState::HasRights(uint32_t bits) const {
    if (Unrestricted() || !OnSerialConnection()) {
        return true;
    }
    uint32_t rights = 0;
    return CurrentUserRights(rights) && (rights & bits) == bits;
}

bool Type7DeviceState::IsCurrentUser(const char* name) const {
    if (!OnSerialConnection()) {
        return true;
    }
    const char* current = CurrentUserName();
    if (IsEmpty(name) || current == nullptr) {
        return false;
    }
    return std::strcmp(name, current) == 0;
}

bool Type7DeviceState::LogOnUser(const char* name, const char* password) {
    if (Unrestricted()) {
        current_ = 0;
        return true;
    }
    current_ = kType7NoUser;
    if (unreadable_) {
        return false;
    }
    if (count_ == 0) {
        if (IsEmpty(name) && IsEmpty(password)) {
            current_ = 0;
            return true;
        }
        return false;
    }
    if (IsEmpty(name)) {
        return false;
    }
    for (uint32_t i = 0; i < count_; ++i) {
        const Type7User& user = users_[i];
        if (strcasecmp(user.name, name) == 0 && PasswordMatches(user.password, password)) {
            current_ = static_cast<uint16_t>(i);
            return true;
        }
    }
    return false;
}

bool Type7DeviceState::Unrestricted() const {
    if (IsInvalidContext(owner_)) {
        return false;
    }
    // The temporary word while it is selected, else the alternate word while that is, else the normal one.
    uint32_t word = owner_->accessWords[0];
    if ((owner_->accessSelector & kAccessSelectTemporary) != 0) {
        word = owner_->accessWords[3];
    } else if ((owner_->accessSelector & kAccessSelectAlternate) != 0) {
        word = owner_->accessWords[1];
    }
    return (word & kAccessUnrestricted) != 0;
}

bool Type7DeviceState::OnSerialConnection() const {
    return !IsInvalidContext(owner_) && (owner_->parameters.kind & kConnectionClassSerial) != 0;
}

} // namespace kx
