#pragma once

#include "core/base/SystemTime.h"
#include "link/DeviceBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The handheld thermometer's device object (device type 7) and the state it keeps of the instrument.
//
// Framing. Every request leaves with the 3-byte front (lead byte 0x5A, link word low byte first) and the
// CRC behind it (devices/thermometer/ThermometerFrame.h), put on just before each attempt and taken off
// again afterwards, so a retry carries a freshly computed front and CRC with the link word then in force
// and the request kept in the list never holds them. An identity request (0xA0) always goes out with link
// word 0, and sending one forgets the word; the identity reply (0xA1) brings the next word, which the
// instrument expects in every later request. The expected reply gets the front alone.
//
// The saved flag. Clearing or rewriting the instrument's areas may delete the readings it holds, so
// configuration changes are refused while readings that were never saved are in the instrument. The flag
// is raised by MarkSaved, which the save export calls only once the file holding the readings is
// complete, flushed and renamed into place; SaveToStream itself never raises it, because a stream that
// was written may still fail to become a file. The flag covers the readings counted when it was raised:
// readings the instrument logs afterwards are unsaved again. Another instrument answering clears it.
namespace kx {

class Type7Model;
struct ExtendedInfoRequest;

// One user of the instrument, in the order of its user table.
struct Type7User {
    static constexpr size_t kNameCapacity = 128;
    static constexpr size_t kPasswordCapacity = 32;
    static constexpr size_t kPinCapacity = 12;
    static constexpr uint32_t kAllRights = 0xFFFFFFFFu;

    char name[kNameCapacity] = {};         // NUL-terminated
    char password[kPasswordCapacity] = {}; // NUL-terminated
    char pin[kPinCapacity] = {};           // NUL-terminated
    uint32_t rights = 0;                   // bit set; kAllRights: every right
};

// An object a device state owns through its slot 0; deleted with the state.
class Type7OwnedObject {
public:
    virtual ~Type7OwnedObject() = default;
};

// The connection's access bit that lifts every log-on restriction.
constexpr uint32_t kAccessUnrestricted = 0x0800;
// No user is logged on.
constexpr uint16_t kType7NoUser = 0xFFFF;
// The rights of a log-on without restriction, or on an instrument without users.
constexpr uint16_t kType7AllRights = 0xFFFF;

class Type7DeviceState final : public DeviceState {
public:
    explicit Type7DeviceState(ConnectionRecord* owner) : DeviceState(owner) {}
    ~Type7DeviceState() override;

    // Clear and the release, then the base's words zeroed.
    uint32_t Reset() override;
    // The release, then the user table emptied; the log-on ends with it (no user is current).
    void Clear() override;
    // Deletes the owned object and zeroes the base's u16 word; the flag word stays.
    void ClearFlags() override;
    // Slot 0 only: the owned object (a Type7OwnedObject), else null. Setting deletes the one held.
    void* GetOwned(uint32_t index) override;
    void SetOwned(uint32_t index, void* object) override;

    // --- The user table ---

    // n = 0 frees the table. Otherwise a new table of n records keeps the first min(count, n) users. False
    // when it cannot be had; the table is then unchanged.
    bool ReserveUsers(uint32_t n);
    // Copies the user to the index, growing the capacity by 4 first when the index lies beyond it (false
    // when that fails). The count becomes at least index + 1.
    bool SetUser(const Type7User& user, uint32_t index);
    // A table without users and with user 0 current answers an empty user with every right. Otherwise
    // false for an index beyond the count, else the user.
    bool GetUser(Type7User& out, uint32_t index) const;
    // Empties the table; it counts as read again.
    void ClearUsers();
    // The instrument's user table could not be read: nobody is current, and until a table is read again
    // no log-on succeeds and nobody has rights (an empty table that was read gives every right).
    void MarkUsersUnreadable();
    bool UsersUnreadable() const { return unreadable_; }
    uint32_t UserCount() const { return count_; }
    uint32_t UserCapacity() const { return capacity_; }
    uint16_t CurrentUser() const { return current_; }

    // "" for an empty table with user 0 current; the current user's name when there is one; else null.
    const char* CurrentUserName() const;
    // Every right (0xFFFF) without restriction or on an empty table; else the current user's rights, or
    // 0 and false when no user of the table is current.
    bool CurrentUserRights(uint32_t& out) const;
    // True without restriction or off a serial connection; else when the current user has all the bits.
    bool HasRights(uint32_t bits) const;
    // True off a serial connection; else whether the name is the current user's, exactly.
    bool IsCurrentUser(const char* name) const;
    // Without restriction user 0 becomes current. Else no user is current, and then: an empty table takes
    // only an empty name and password (user 0); otherwise the first user whose name matches ignoring
    // letter case and whose password matches exactly becomes current. False when none does.
    bool LogOnUser(const char* name, const char* password);

private:
    bool Unrestricted() const;
    bool OnSerialConnection() const;

    std::unique_ptr<Type7OwnedObject> owned_;
    uint16_t current_ = kType7NoUser;
    bool unreadable_ = false;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    std::unique_ptr<Type7User[]> users_;
};

// The readings record the thermometer fills (layout 2 and above), in its natural layout: the caller sets
// the size, the scale and the entry pointer; the device fills the count, the first reading's time and
// the entries (26 bytes each: a double, u16 flags and the 16-byte time stamp, little-endian).
struct Type7ReadingsRecord {
    uint32_t size = 0;
    uint32_t count = 0;
    uint16_t scale = 0;
    uint8_t firstTime[16] = {};
    uint32_t reservedWord = 0;
    uint16_t reservedHalf = 0;
    uint8_t* entries = nullptr;
};
constexpr uint32_t kType7ReadingEntrySize = 26;

class Type7Device final : public DeviceBase {
public:
    explicit Type7Device(ConnectionRecord* connection);
    ~Type7Device() override;

    int32_t CheckReady() override;
    // Not supported: the thermometer takes log-ons, not passwords.
    int32_t ConfirmPassword(const char* text, int32_t length, uint32_t levelBits) override;
    int32_t CreateInfoObject() override;
    int32_t GetCurrentReadings(void* out, uint32_t* flags) override;
    // GetInfo first (which refreshes the identity and the saved flag), then the base's read.
    int32_t GetExtendedInfo(void* request, uint32_t flags) override;
    int32_t GetInfo(InformationRequest* request, uint32_t flags) override;
    // The base's, but an information record that sets the instrument's clock to its own (both start bits)
    // goes over the instrument's record whole: its text runs on past the loggers' texts the base merges.
    int32_t SetInfo(InformationRequest* request, uint32_t flags) override;
    // Layout 2 and above (a Type7ReadingsRecord): readings first to last - 1 of the readings group, or the
    // `count` last ones when first is 0xFFFFFFFF (last 0xFFFFFFFF: up to the last reading). Every range is
    // cut to the readings the group returned; each temperature is converted once, from its record's scale
    // to the record's (1, 2 or 8; any other: the library's). Layouts below 2 or flags: 0x20000036.
    int32_t GetReadings(uint32_t layout, void* record, uint32_t flags, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    uint32_t LogOn(const char* name, const char* password) override;
    // The base's refresh, then the database and readings groups read into the read side.
    int32_t RefreshInfo() override;
    // Reads the last `count` readings (into the read side; nothing is handed back).
    int32_t GetLastReadings(uint32_t count, uint32_t flags) override;
    int32_t SetExtendedInfo(void* request, uint32_t flags) override;
    int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) override;
    int32_t WriteBlocks(BlockListSet& lists, uint32_t flags) override;
    // A block handed over without being written (flag 0) tells the instrument nothing: the model's area
    // sizes, which are the instrument's, stay as they were.
    int32_t WriteBlock(DeviceRequest& exchange, uint32_t flag) override;
    // Reads the database, users and readings groups into the read side, then the base's save.
    int32_t SaveToStream(FileStream& stream) override;
    // The stream header's reading count from the thermometer's download record; no interval, one channel.
    void SummarizeDownload(const uint8_t* download, DeviceStreamHeader& header) override;
    // Takes the front and the CRC off a framed request (with a model and a connection holder).
    int32_t TrimReply(ByteBuffer& buffer) override;
    // Flag 0: takes the front off an expected reply; else TrimReply.
    int32_t TrimReplyIf(ByteBuffer& buffer, uint32_t flag) override;
    uint16_t GetChecksumType() override;
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    // An identity reply's link word is kept; then the model's observer.
    int32_t OnReply(ByteBuffer& block, const SystemTime* time) override;
    // Frames a request (with a model and a connection holder).
    int32_t AppendChecksum(ByteBuffer& buffer) override;
    // Flag 0: the front alone, before an expected reply; else AppendChecksum.
    int32_t AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) override;
    // Looks the reply up under the reply's key (command blocks: code + 1).
    int32_t FindCachedReply(DeviceRequest& exchange) override;

    // Raised by the save export once the file holding the instrument's readings is complete, flushed and
    // renamed; it covers the readings the model counts now.
    void MarkSaved() override;
    bool Saved() const { return (flagWord_ & kSavedFlag) != 0; }
    uint16_t LinkWord() const { return linkWord_; }
    const char* IdentityText() const { return identityText_; }
    Type7DeviceState* UserState() const { return static_cast<Type7DeviceState*>(state_.get()); }

private:
    static constexpr uint16_t kSavedFlag = 0x0001;

    Type7Model* ThermometerModel() const;
    bool CanFrame() const { return model_ != nullptr && holder_ != nullptr; }
    // The saved flag, checked against the readings it covers.
    bool SavedCoversReadings() const;
    // A group read for the size, then with a buffer of that size; 0 on failure.
    int32_t ReadGroup(uint32_t group, uint32_t layout);
    // A group as it was handed over without writing: decoded from the write side, at the area sizes handed
    // over with it. With no buffer in the request, the size and count only.
    int32_t HandedOverGroup(ExtendedInfoRequest& request);
    // How many exchanges at the head of a write list only read (speed requests, the identity request and
    // the link status), when there is at least one identity or link status request among them; else 0.
    static uint32_t LeadingReads(BlockListSet& lists);

    uint16_t flagWord_ = 0;
    uint16_t linkWord_ = 0;
    uint32_t savedReadingCount_ = 0;
    char identityText_[16] = {};
};

} // namespace kx
