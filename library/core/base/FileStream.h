#pragma once

#include "core/base/Checksum.h"
#include "kxapi32a.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"

#include <cstdint>
#include <memory>
#include <string>

// The library's one file object: every data-file and export format derives from it. It wraps one file,
// keeps a running checksum over every byte it moves (in file order, reads and writes alike), carries a
// copy of the caller's save record and the report language taken from it, and records its failures by
// the library's reporting rule: into its connection record when that is valid, else into the thread's
// last error and the process-wide context text.
//
// Bytes go through a buffer of the stream's own, so that integers moved a byte at a time cost no system
// call each. A write that cannot reach the file fails the operation that pushes it out: the write that
// fills the buffer, a read, Seek, Size, Flush or Close.
namespace kx {

class Channel;
struct ChannelRecord;
struct ConnectionRecord;
class DeviceBase;

// The record that GetAttributes fills.
struct FileAttributes {
    uint32_t size;
    uint16_t flags; // bit 0: the file is protected; bits 4 to 8: the caller's
    uint16_t reserved;
    uint32_t kind;
    uint32_t one;
};
static_assert(sizeof(FileAttributes) == 16);

class FileStream {
public:
    static constexpr uint32_t kSaveRecordSize = 148;

    // Open mode bits: read and write access, sharing with other opens for reading and for writing.
    // Write access creates a missing file; without it the file must exist.
    enum : uint32_t {
        kOpenRead = 0x01,
        kOpenWrite = 0x02,
        kOpenShareRead = 0x10,
        kOpenShareWrite = 0x20,
        // With kOpenWrite: the stream works on a copy of the file (empty when there is none) in a temporary
        // beside it, and only Commit puts that copy in the file's place. Closing or destroying the stream
        // without Commit leaves the file as it was, or absent, and removes the temporary.
        kOpenReplace = 0x100,
        // With kOpenReplace: the copy starts empty instead of with the file's bytes, so that whatever the
        // file holds (another format, an older export) is written anew and replaced whole by Commit.
        kOpenStartEmpty = 0x200,
    };
    // Bits of the flags word.
    enum : uint16_t {
        kDirectTransfer = 0x0001, // bytes move plain whatever the transfer mode
    };

    // The save record (null for data files) is copied, at most 148 bytes of it, into a zeroed record
    // whose size field then says 148; its language becomes the report language when it is one of the
    // nine. The section mask is the complement of the section argument. The time-zone bias is the
    // machine's current one.
    FileStream(ConnectionRecord* connection, const void* saveRecord, uint32_t sectionArgument);
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Opens the path (closing any file open before, and failing when that file's buffered bytes cannot
    // be written); a new or empty file then gets WriteHeader, any other CheckHeader, and Open answers
    // what that answers. Success clears the recorded error; a failure records the system code with the
    // path as context. A null or empty path fails without recording anything.
    bool Open(const char* path, uint32_t mode);
    // Writes out what is buffered and closes the file; false (recorded) when the buffered bytes could
    // not be written. Safe to call twice. Destruction closes too, but can only record a failure: a
    // writer closes first and checks the answer before it puts the file in place.
    [[nodiscard]] bool Close();
    bool IsOpen() const { return file_.IsOpen(); }
    // Writes out what is buffered, syncs it to the storage device and closes the stream; a stream opened
    // with kOpenReplace then has its copy renamed over the file. False (recorded, with the path as
    // context) when any of it fails: the file is then as it was before the open.
    [[nodiscard]] bool Commit();
    // Cuts the file to the size (only a stream opened with kOpenReplace; any other answers false and
    // records 0x20000036). The position moves to the new end when it lay beyond it.
    bool Truncate(uint64_t size);
    bool IsReplacing() const { return replacement_ != nullptr; }

    // Exactly count bytes, fed to the running checksum on success. Without an open file: false, nothing
    // recorded. A read that meets the end of the file first records 38 (end of file). A transfer the file
    // was not opened for (a write to a file opened for reading) records 5 (access denied) at once, never
    // later when the buffer would go out.
    bool Read(void* buffer, uint32_t count);
    bool Write(const void* buffer, uint32_t count);

    // Little-endian integers as single-byte transfers, lowest byte first; the destination is written
    // only when every byte came. The failure shows in the recorded error only. When all the bytes are
    // already in the read-ahead, or all fit into the pending writes, they move in one step: nothing can
    // fail part-way then, and the checksum sees the same bytes in the same order.
    FileStream& ReadU16(uint16_t* destination);
    FileStream& WriteU16(uint16_t value);
    FileStream& ReadU32(uint32_t* destination);
    FileStream& WriteU32(uint32_t value);

    // A fixed-length text field of n bytes. The text is the field up to its first zero byte, copied
    // with a terminator into the destination (when given) and cut to destinationSize - 1 characters:
    // a destination of n bytes gets at most n - 1 characters, one of n + 1 bytes gets a text that fills
    // the whole field. n = 0 gives an empty text without reading; n = 0xFFFFFFFF fails.
    bool ReadString(char* destination, uint32_t n, uint32_t destinationSize);
    // Writes a fixed-length text field: the first min(length, n) characters, then zero bytes up to n
    // (a text of n characters or more fills the field without terminator). n = 0xFFFFFFFF writes the
    // text and its terminator (one zero byte for null); n = 0 writes nothing.
    bool WriteString(const char* text, uint32_t n);
    // Reads up to and including a zero byte; the text comes with its terminator and one more zero byte.
    bool ReadZeroTerminated(std::unique_ptr<char[]>& text);

    // Moves to a byte position from the start of the file.
    bool Seek(uint64_t position);
    uint64_t Position() const { return position_; }
    bool Size(uint64_t& size);
    // Writes out what is buffered; with toDisk also waits until the storage device holds it.
    [[nodiscard]] bool Flush(bool toDisk = false);

    // Records a failure (or, with code 0, clears the recorded error) by the reporting rule.
    void SetError(uint32_t code, uint32_t extended = 0, const char* context = nullptr);

    // The format operations. The base: no items, no protection, no device support.
    virtual int32_t AddItem(const char* itemText, const char* secondText);
    virtual int32_t Unlock(const char* password, uint32_t access);
    virtual int32_t DeleteLogCycle(uint32_t logCycle);
    virtual int32_t GetAttributes(FileAttributes* attributes);
    virtual uint32_t GetKind();
    virtual int32_t BindToHandle(DeviceHandle* handle);
    virtual int32_t GetSummary(void* summary);
    virtual int32_t GetItems(void* buffer, uint32_t* count, uint32_t* size);
    virtual int32_t LoadIntoDevice(DeviceBase** device, uint32_t logCycle);
    virtual int32_t SetPassword(const char* password, uint32_t which);
    virtual int32_t AfterSave(DeviceHandle* handle);
    virtual int32_t SaveFromDevice(DeviceBase* device);
    virtual int32_t IsProtected(uint32_t first, uint32_t second);
    virtual int32_t WriteHeader();
    virtual int32_t CheckHeader();

    // One range line of a report for a channel: "<name> <low> to <high> <unit>", the limits of the record's
    // entry that the lowest bit of its channel-type word picks, with the channel's decimals (none for a
    // precision of tens or coarser) and " to " in the report language; cut to fit the size. The unit is
    // the channel's own unit text when it has one; else, for a temperature channel whose entry names a
    // temperature scale, that scale's symbol (the limits are on the entry's scale); else the channel's
    // unit text. Answers the length. The second range is the entry's second limit pair (the line under
    // "Active"), the first range its first pair, the alarm limits (the line under "Spec.").
    uint32_t FormatSecondRange(char* buffer, uint32_t size, const Channel& channel, const ChannelRecord& record) const;
    uint32_t FormatFirstRange(char* buffer, uint32_t size, const Channel& channel, const ChannelRecord& record) const;
    // The zone text of a report: text 73 ("Unsupported and unknown") when not stamped, else the zone
    // name of the bias that the offset (in seconds) gives against the machine's current bias.
    uint32_t FormatTimeZone(char* buffer, uint32_t size, uint32_t stamped, int32_t offset, uint32_t zoneMode) const;
    // The name of a bias: with a zone mode other than 0 and 4, "GMT" for 0, "Sender Local" for the
    // machine's bias plus the reference and "PC Local" for the machine's own bias; otherwise (and for
    // any other bias) the system's zones of that standard bias, the first in full and the others after
    // "," without their "(UTC...)" prefix, as many as fit. Answers the length.
    uint32_t FormatTimeZoneName(char* buffer, uint32_t size, int32_t bias, int32_t reference, uint32_t zoneMode) const;

    ConnectionRecord* Connection() const { return connection_; }
    const char* Path() const { return path_.empty() ? nullptr : path_.c_str(); }
    const uint8_t* SaveRecord() const { return saveRecord_; }
    uint16_t SectionMask() const { return sectionMask_; }
    uint16_t ReportLanguage() const { return reportLanguage_; }
    int32_t TimeZoneBias() const { return timeZoneBias_; }
    void SetTimeZoneBias(int32_t bias) { timeZoneBias_ = bias; }
    uint16_t Flags() const { return flags_; }
    void SetFlags(uint16_t flags) { flags_ = flags; }
    Checksum& RunningChecksum() { return checksum_; }
    // A word that the compact data file reads from its header and that decides how old images are read
    // (core/models/DeviceMemory.h); 0 for every other stream.
    uint16_t HeaderExtension() const { return headerExtension_; }
    void SetHeaderExtension(uint16_t word) { headerExtension_ = word; }

protected:
    // Fields the formats own.
    uint32_t formatVersion_ = 0;
    uint16_t transferMode_ = 0; // 0 is the only mode with a meaning: bytes move plain
    uint8_t formatFields_[14] = {};
    uint32_t formatWord_ = 0;

private:
    static constexpr uint32_t kBufferSize = 64 * 1024;

    uint32_t FormatRange(char* buffer, uint32_t size, const Channel& channel, const ChannelRecord& record,
                         bool secondPair) const;

    // Refuses transfers in a mode that defines no transformation, and transfers in a direction (kOpenRead
    // or kOpenWrite) the file was not opened for.
    bool TransferAllowed(uint32_t direction);
    // Writes out the pending bytes; records and answers false when they cannot all be written.
    bool FlushPending();
    // Drops unread buffered bytes so that the file offset is the stream's position again.
    bool DropReadAhead();
    bool WriteThrough(const uint8_t* bytes, size_t count);
    // The whole count from the read-ahead, or into the pending writes, when the bytes are all there or
    // all fit and the transfer is allowed; false, with nothing moved or recorded, otherwise.
    bool ReadBuffered(uint8_t* bytes, uint32_t count);
    bool WriteBuffered(const uint8_t* bytes, uint32_t count);
    // The replacing open: the copy made (or, with startEmpty, an empty one) and file_ opened on it. Failures
    // are recorded with the path, or with the folder when the folder refused the copy.
    bool OpenReplacement(const char* path, uint32_t share, bool startEmpty);
    // Drops a pending replacement and lets the file go.
    void DropReplacement();

    ConnectionRecord* connection_;
    std::string path_;
    uint16_t flags_ = 0;
    uint16_t headerExtension_ = 0;
    uint16_t sectionMask_;
    int32_t timeZoneBias_;
    uint16_t reportLanguage_ = 0;
    uint8_t saveRecord_[kSaveRecordSize] = {};
    platform::File file_;
    // kOpenReplace: the pending replacement (file_ is opened on its temporary) and the file being
    // replaced, held open so that the share mode of the open keeps to it as to a plain open.
    std::unique_ptr<platform::AtomicFile> replacement_;
    platform::File target_;
    uint32_t access_ = 0; // kOpenRead and kOpenWrite of the open file
    Checksum checksum_{4};

    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t pending_ = 0;   // bytes written into the buffer and not yet to the file
    uint32_t readBegin_ = 0; // unread bytes of the buffer: [readBegin_, readEnd_)
    uint32_t readEnd_ = 0;
    uint64_t position_ = 0; // the stream's position in the file
};

} // namespace kx
