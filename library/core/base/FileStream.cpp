#include "core/base/FileStream.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/Language.h"
#include "platform/ByteOrder.h"
#include "platform/SystemError.h"
#include "platform/TimeZone.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx {

namespace {

// Where the save record keeps its own size and the report language.
constexpr size_t kSaveRecordSizeOffset = 0;
constexpr size_t kSaveRecordLanguageOffset = 146;

// Text fields are read in pieces of this size, so that a field length read from a file never decides
// an allocation: what a field keeps grows only as its bytes actually arrive.
constexpr uint32_t kFieldChunk = 4096;

// The buffer of the stream that went last, kept for the next one to open. Files are opened and closed in quick
// turns (a load opens its file twice), and 64 KB taken afresh each time costs more than reading a small file.
// One buffer at most is kept, whatever the threads; it goes when the library does.
class SpareBuffer {
public:
    constexpr SpareBuffer() = default;
    ~SpareBuffer() { delete[] spare_.exchange(nullptr); }
    SpareBuffer(const SpareBuffer&) = delete;
    SpareBuffer& operator=(const SpareBuffer&) = delete;

    // The kept buffer, or null.
    std::unique_ptr<uint8_t[]> Take() { return std::unique_ptr<uint8_t[]>(spare_.exchange(nullptr)); }
    // Keeps the buffer unless one is kept already.
    void Give(std::unique_ptr<uint8_t[]> buffer) {
        uint8_t* expected = nullptr;
        uint8_t* raw = buffer.release();
        if (!spare_.compare_exchange_strong(expected, raw)) {
            delete[] raw;
        }
    }

private:
    std::atomic<uint8_t*> spare_{nullptr};
};

SpareBuffer spareBuffer;

} // namespace

FileStream::FileStream(ConnectionRecord* connection, const void* saveRecord, uint32_t sectionArgument)
    : connection_(connection), sectionMask_(static_cast<uint16_t>(~sectionArgument)),
      timeZoneBias_(platform::CurrentTimeZoneBias()) {
    if (saveRecord != nullptr) {
        uint32_t size;
        std::memcpy(&size, static_cast<const uint8_t*>(saveRecord) + kSaveRecordSizeOffset, sizeof size);
        std::memcpy(saveRecord_, saveRecord, std::min<uint32_t>(size, kSaveRecordSize));
    }
    platform::StoreLE32(saveRecord_ + kSaveRecordSizeOffset, kSaveRecordSize);
    const uint16_t language = platform::LoadLE16(saveRecord_ + kSaveRecordLanguageOffset);
    reportLanguage_ = IsSupportedLanguage(language) ? language : 0;
}

FileStream::~FileStream() {
    // Nothing is left to tell: a writer that needs to know closes first.
    static_cast<void>(Close());
    if (buffer_) {
        spareBuffer.Give(std::move(buffer_));
    }
}

void FileStream::SetError(uint32_t code, uint32_t extended, const char* context) {
    ReportError(connection_, code, extended, context);
}

bool FileStream::Open(const char* path, uint32_t mode) {
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    // Bytes still buffered for a file open before must reach it, or that failure would go unseen.
    if (!Close()) {
        return false;
    }
    path_ = path;
    const uint32_t access = mode & (kOpenRead | kOpenWrite);
    const uint32_t share = (mode >> 4) & (platform::File::kShareRead | platform::File::kShareWrite);
    if (!buffer_) {
        // Not zeroed: only bytes read from the file or written by the caller are ever taken from it, and
        // zeroing 64 KB would cost every open of a small file more than reading it does.
        buffer_ = spareBuffer.Take();
        if (!buffer_) {
            buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
        }
    }
    if ((mode & (kOpenWrite | kOpenReplace)) == (kOpenWrite | kOpenReplace)) {
        if (!OpenReplacement(path, share, (mode & kOpenStartEmpty) != 0)) {
            return false;
        }
    } else if (const uint32_t code = file_.Open(path, access, share, (mode & kOpenWrite) != 0); code != 0) {
        SetError(code, 0, path);
        return false;
    }
    access_ = access;
    SetError(0);
    uint64_t size = 0;
    if (const uint32_t code = file_.Size(size); code != 0) {
        SetError(code, 0, path);
        file_.Close();
        DropReplacement();
        return false;
    }
    return (size == 0 ? WriteHeader() : CheckHeader()) != 0;
}

bool FileStream::OpenReplacement(const char* path, uint32_t share, bool startEmpty) {
    // The file as it is now: its bytes start the copy. It is opened for writing too (though never written
    // through), so that a file the caller may not write, or one another open keeps to itself, is refused as
    // a plain open would refuse it. A missing file starts the copy empty; a missing folder fails. A path that
    // is a symbolic link reaches the file it leads to, here as in the replacement.
    const uint32_t probe = target_.Open(path, platform::File::kAccessRead | platform::File::kAccessWrite, share, false);
    if (probe != 0 && probe != platform::kSystemErrorFileNotFound) {
        SetError(probe, 0, path);
        return false;
    }
    replacement_ = std::make_unique<platform::AtomicFile>();
    const auto fail = [this, path](uint32_t code, const char* about) {
        SetError(code != 0 ? code : platform::kSystemErrorGeneralFailure, 0, about != nullptr ? about : path);
        DropReplacement();
        return false;
    };
    // The open's own check refuses a file whose bits deny this user writing, but not the superuser, whom the
    // system lets write anything: the replacement itself refuses a write-protected file for every user.
    platform::AtomicFileOptions options;
    options.followLinks = true;
    options.refuseWriteProtected = true;
    if (!replacement_->Begin(path, options)) {
        // A folder that refused the copy is named, so that the message points at what must change.
        return fail(replacement_->LastError(), replacement_->LastErrorPath().c_str());
    }
    if (target_.IsOpen() && !startEmpty) {
        for (;;) {
            size_t got = 0;
            if (const uint32_t code = target_.Read(buffer_.get(), kBufferSize, got); code != 0) {
                return fail(code, nullptr);
            }
            if (got == 0) {
                break;
            }
            if (!replacement_->Write(buffer_.get(), got)) {
                return fail(replacement_->LastError(), nullptr);
            }
        }
    }
    // The stream works on the temporary itself, through a duplicate of its descriptor (open for reading and
    // writing); the copy above left the shared position at its end, and the stream starts at 0.
    if (const uint32_t code = file_.OpenDuplicate(replacement_->Descriptor()); code != 0) {
        return fail(code, nullptr);
    }
    if (const uint32_t code = file_.Seek(0); code != 0) {
        file_.Close();
        return fail(code, nullptr);
    }
    return true;
}

void FileStream::DropReplacement() {
    if (replacement_) {
        replacement_->Abandon();
        replacement_.reset();
    }
    target_.Close();
}

bool FileStream::Commit() {
    if (!file_.IsOpen()) {
        return false;
    }
    const std::string path = path_;
    bool done = FlushPending();
    if (done && !replacement_) {
        if (const uint32_t code = file_.Sync(); code != 0) {
            SetError(code, 0, path.c_str());
            done = false;
        }
    }
    file_.Close();
    if (done && replacement_ && !replacement_->Commit()) {
        const uint32_t code = replacement_->LastError();
        SetError(code != 0 ? code : platform::kSystemErrorGeneralFailure, 0, path.c_str());
        done = false;
    }
    DropReplacement();
    static_cast<void>(Close());
    return done;
}

bool FileStream::Truncate(uint64_t size) {
    if (!file_.IsOpen()) {
        return false;
    }
    if (!replacement_) {
        SetError(kErrorNotSupported, 0, Path());
        return false;
    }
    if (pending_ != 0 && !FlushPending()) {
        return false;
    }
    if (!DropReadAhead()) {
        return false;
    }
    int result;
    do {
        result = ::ftruncate(replacement_->Descriptor(), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        SetError(platform::SystemErrorFromErrno(errno), 0, Path());
        return false;
    }
    if (position_ > size) {
        return Seek(size);
    }
    return true;
}

bool FileStream::Close() {
    bool written = true;
    if (file_.IsOpen()) {
        written = FlushPending();
        file_.Close();
    }
    // Without Commit the replacement is abandoned: the file stays as it was.
    DropReplacement();
    pending_ = 0;
    readBegin_ = readEnd_ = 0;
    position_ = 0;
    path_.clear();
    return written;
}

bool FileStream::TransferAllowed(uint32_t direction) {
    if ((access_ & direction) == 0) {
        SetError(platform::kSystemErrorAccessDenied);
        return false;
    }
    if (transferMode_ != 0 && (flags_ & kDirectTransfer) == 0) {
        SetError(kErrorNotSupported);
        return false;
    }
    return true;
}

bool FileStream::FlushPending() {
    uint32_t written = 0;
    while (written < pending_) {
        size_t done = 0;
        const uint32_t code = file_.Write(buffer_.get() + written, pending_ - written, done);
        if (code != 0 || done == 0) {
            // What did not reach the file is dropped; the position is where the file stands.
            position_ -= pending_ - written;
            pending_ = 0;
            SetError(code != 0 ? code : platform::kSystemErrorDiskFull);
            return false;
        }
        written += static_cast<uint32_t>(done);
    }
    pending_ = 0;
    return true;
}

bool FileStream::DropReadAhead() {
    const bool unread = readBegin_ < readEnd_;
    readBegin_ = readEnd_ = 0;
    if (unread) {
        if (const uint32_t code = file_.Seek(position_); code != 0) {
            SetError(code);
            return false;
        }
    }
    return true;
}

bool FileStream::WriteThrough(const uint8_t* bytes, size_t count) {
    size_t written = 0;
    while (written < count) {
        size_t done = 0;
        const uint32_t code = file_.Write(bytes + written, count - written, done);
        if (code != 0 || done == 0) {
            SetError(code != 0 ? code : platform::kSystemErrorDiskFull);
            return false;
        }
        written += done;
        position_ += done;
    }
    return true;
}

bool FileStream::Read(void* buffer, uint32_t count) {
    if (!file_.IsOpen()) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (buffer == nullptr) {
        SetError(platform::kSystemErrorInvalidParameter);
        return false;
    }
    if (!TransferAllowed(kOpenRead) || (pending_ != 0 && !FlushPending())) {
        return false;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        if (readBegin_ < readEnd_) {
            const uint32_t n = std::min(readEnd_ - readBegin_, count - done);
            std::memcpy(out + done, buffer_.get() + readBegin_, n);
            readBegin_ += n;
            done += n;
            position_ += n;
            continue;
        }
        const uint32_t wanted = count - done;
        size_t got = 0;
        uint32_t code;
        if (wanted >= kBufferSize) {
            // Large reads go straight into the caller's buffer.
            code = file_.Read(out + done, wanted, got);
            done += static_cast<uint32_t>(got);
            position_ += got;
        } else {
            code = file_.Read(buffer_.get(), kBufferSize, got);
            readBegin_ = 0;
            readEnd_ = static_cast<uint32_t>(got);
        }
        if (code != 0 || got == 0) {
            // The end of the file before the count is a failure with its own code, never "no error".
            SetError(code != 0 ? code : platform::kSystemErrorHandleEof);
            return false;
        }
    }
    checksum_.Update(buffer, count);
    return true;
}

bool FileStream::Write(const void* buffer, uint32_t count) {
    if (!file_.IsOpen()) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (buffer == nullptr) {
        SetError(platform::kSystemErrorInvalidParameter);
        return false;
    }
    if (!TransferAllowed(kOpenWrite) || !DropReadAhead()) {
        return false;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (count <= kBufferSize - pending_) {
        std::memcpy(buffer_.get() + pending_, in, count);
        pending_ += count;
        position_ += count;
    } else {
        const uint32_t first = kBufferSize - pending_;
        std::memcpy(buffer_.get() + pending_, in, first);
        pending_ = kBufferSize;
        position_ += first;
        if (!FlushPending()) {
            return false;
        }
        const uint32_t rest = count - first;
        if (rest >= kBufferSize) {
            if (!WriteThrough(in + first, rest)) {
                return false;
            }
        } else {
            std::memcpy(buffer_.get(), in + first, rest);
            pending_ = rest;
            position_ += rest;
        }
    }
    checksum_.Update(buffer, count);
    return true;
}

bool FileStream::ReadBuffered(uint8_t* bytes, uint32_t count) {
    if (readEnd_ - readBegin_ < count || pending_ != 0 || (access_ & kOpenRead) == 0 ||
        (transferMode_ != 0 && (flags_ & kDirectTransfer) == 0)) {
        return false;
    }
    std::memcpy(bytes, buffer_.get() + readBegin_, count);
    readBegin_ += count;
    position_ += count;
    checksum_.Update(bytes, count);
    return true;
}

bool FileStream::WriteBuffered(const uint8_t* bytes, uint32_t count) {
    if (!file_.IsOpen() || kBufferSize - pending_ < count || readBegin_ != readEnd_ || (access_ & kOpenWrite) == 0 ||
        (transferMode_ != 0 && (flags_ & kDirectTransfer) == 0)) {
        return false;
    }
    readBegin_ = readEnd_ = 0;
    std::memcpy(buffer_.get() + pending_, bytes, count);
    pending_ += count;
    position_ += count;
    checksum_.Update(bytes, count);
    return true;
}

FileStream& FileStream::ReadU16(uint16_t* destination) {
    uint8_t bytes[2];
    if ((ReadBuffered(bytes, 2) || (Read(&bytes[0], 1) && Read(&bytes[1], 1))) && destination != nullptr) {
        *destination = platform::LoadLE16(bytes);
    }
    return *this;
}

FileStream& FileStream::WriteU16(uint16_t value) {
    uint8_t bytes[2];
    platform::StoreLE16(bytes, value);
    if (!WriteBuffered(bytes, 2) && Write(&bytes[0], 1)) {
        Write(&bytes[1], 1);
    }
    return *this;
}

FileStream& FileStream::ReadU32(uint32_t* destination) {
    uint8_t bytes[4];
    if (!ReadBuffered(bytes, 4)) {
        for (uint8_t& byte : bytes) {
            if (!Read(&byte, 1)) {
                return *this;
            }
        }
    }
    if (destination != nullptr) {
        *destination = platform::LoadLE32(bytes);
    }
    return *this;
}

FileStream& FileStream::WriteU32(uint32_t value) {
    uint8_t bytes[4];
    platform::StoreLE32(bytes, value);
    if (WriteBuffered(bytes, 4)) {
        return *this;
    }
    for (const uint8_t& byte : bytes) {
        if (!Write(&byte, 1)) {
            break;
        }
    }
    return *this;
}

bool FileStream::ReadString(char* destination, uint32_t n, uint32_t destinationSize) {
    if (destination == nullptr) {
        destinationSize = 0;
    }
    if (n == 0) {
        if (destinationSize != 0) {
            destination[0] = '\0';
        }
        return true;
    }
    if (n == 0xFFFFFFFFu || !file_.IsOpen()) {
        return false;
    }
    // The field is read whole before the destination is touched: the text it keeps (up to the first zero
    // byte, cut to the destination) collects in a temporary that grows only with bytes that came, so a
    // file that ends inside the field leaves the caller's buffer as it was. The checksum sees the field
    // only when all of it came.
    const Checksum before = checksum_;
    char chunk[kFieldChunk];
    std::string text;
    bool ended = false;
    try {
        for (uint32_t done = 0; done < n;) {
            const uint32_t piece = std::min(n - done, kFieldChunk);
            if (!Read(chunk, piece)) {
                checksum_ = before;
                return false;
            }
            if (!ended && destinationSize != 0) {
                const char* zero = static_cast<const char*>(std::memchr(chunk, '\0', piece));
                const size_t textBytes = zero != nullptr ? static_cast<size_t>(zero - chunk) : piece;
                const size_t room = destinationSize - 1 - text.size();
                text.append(chunk, std::min(textBytes, room));
                ended = zero != nullptr || text.size() == destinationSize - 1;
            }
            done += piece;
        }
    } catch (const std::bad_alloc&) {
        // No room for the text: a plain failure that records nothing.
        checksum_ = before;
        return false;
    }
    if (destinationSize != 0) {
        std::memcpy(destination, text.c_str(), text.size() + 1);
    }
    return true;
}

bool FileStream::WriteString(const char* text, uint32_t n) {
    if (n == 0) {
        return true;
    }
    if (n == 0xFFFFFFFFu) {
        if (text == nullptr) {
            const char zero = '\0';
            return Write(&zero, 1);
        }
        return Write(text, static_cast<uint32_t>(std::strlen(text) + 1));
    }
    if (!file_.IsOpen()) {
        return false;
    }
    const uint32_t length = text != nullptr ? static_cast<uint32_t>(strnlen(text, n)) : 0;
    const Checksum before = checksum_;
    static constexpr char kZeros[256] = {};
    bool written = Write(text, length);
    for (uint32_t done = length; written && done < n;) {
        const uint32_t piece = std::min<uint32_t>(n - done, sizeof kZeros);
        written = Write(kZeros, piece);
        done += piece;
    }
    if (!written) {
        checksum_ = before;
    }
    return written;
}

bool FileStream::ReadZeroTerminated(std::unique_ptr<char[]>& text) {
    // The text is as long as the file lets it be: running out of memory for it is a plain failure that
    // records nothing, and what was collected goes with the vector.
    try {
        std::vector<char> collected;
        for (;;) {
            char byte;
            if (!Read(&byte, 1)) {
                return false;
            }
            if (byte == '\0') {
                break;
            }
            collected.push_back(byte);
        }
        // Value-initialised: the terminator and the further zero byte are there already.
        text = std::make_unique<char[]>(collected.size() + 2);
        std::copy(collected.begin(), collected.end(), text.get());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool FileStream::Seek(uint64_t position) {
    if (!file_.IsOpen() || (pending_ != 0 && !FlushPending())) {
        return false;
    }
    readBegin_ = readEnd_ = 0;
    if (const uint32_t code = file_.Seek(position); code != 0) {
        SetError(code);
        return false;
    }
    position_ = position;
    return true;
}

bool FileStream::Size(uint64_t& size) {
    size = 0;
    if (!file_.IsOpen() || (pending_ != 0 && !FlushPending())) {
        return false;
    }
    if (const uint32_t code = file_.Size(size); code != 0) {
        SetError(code);
        return false;
    }
    return true;
}

bool FileStream::Flush(bool toDisk) {
    if (!file_.IsOpen() || !FlushPending()) {
        return false;
    }
    if (toDisk) {
        if (const uint32_t code = file_.Sync(); code != 0) {
            SetError(code);
            return false;
        }
    }
    return true;
}

int32_t FileStream::AddItem(const char*, const char*) {
    // A format without file items refuses one, naming the file.
    SetError(kErrorNotSupported, 0, Path());
    return 0;
}

int32_t FileStream::Unlock(const char*, uint32_t) {
    return 1;
}

int32_t FileStream::DeleteLogCycle(uint32_t) {
    SetError(kErrorNotSupported);
    return 0;
}

int32_t FileStream::GetAttributes(FileAttributes* attributes) {
    if (attributes == nullptr) {
        return 0;
    }
    attributes->flags = static_cast<uint16_t>((attributes->flags & 0x01F0u) | (IsProtected(0, 0) & 1));
    attributes->reserved = 0;
    attributes->kind = GetKind();
    attributes->one = 1;
    return 1;
}

uint32_t FileStream::GetKind() {
    return 0;
}

int32_t FileStream::BindToHandle(DeviceHandle*) {
    return 0;
}

int32_t FileStream::GetSummary(void*) {
    return 0;
}

int32_t FileStream::GetItems(void*, uint32_t* count, uint32_t* size) {
    if (count != nullptr) {
        *count = 0;
    }
    if (size != nullptr) {
        *size = 0;
    }
    return 0;
}

int32_t FileStream::LoadIntoDevice(DeviceBase** device, uint32_t) {
    if (device != nullptr) {
        *device = nullptr;
    }
    SetError(kErrorNotSupported);
    return 0;
}

int32_t FileStream::SetPassword(const char*, uint32_t) {
    SetError(kErrorFileHasNoPasswords, 0, Path());
    return 0;
}

int32_t FileStream::AfterSave(DeviceHandle*) {
    return 0;
}

int32_t FileStream::SaveFromDevice(DeviceBase*) {
    SetError(kErrorNotSupported);
    return 0;
}

int32_t FileStream::IsProtected(uint32_t, uint32_t) {
    return 0;
}

int32_t FileStream::WriteHeader() {
    return 1;
}

int32_t FileStream::CheckHeader() {
    return 1;
}

} // namespace kx
