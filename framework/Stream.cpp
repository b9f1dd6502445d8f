/*
 * Moves bytes between memory, files and other streams. The base class builds its exact reads and
 * writes, its position calls and its copying on the virtual Read, Write and Seek, turning short
 * counts into exceptions. The memory stream keeps a vector and a position that may lie past its
 * end, while the file stream leaves the position to the descriptor. Whole files are loaded into a
 * separate buffer first and saved through an atomic writer, so a failure leaves the old contents
 * in place.
 */
#include "framework/Stream.h"

#include "framework/Exception.h"
#include "platform/AtomicFile.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::fw {
namespace {

std::string CannotOpen(const std::string& path, int error) {
    return "Cannot open file \"" + path + "\". " + platform::ErrnoText(error);
}

// Opens a file for reading; a folder is refused, since reading it would fail only later.
int OpenForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw EFOpenError(CannotOpen(path, errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // The struct starts zeroed, so after a failed fstat it doesn't look like a folder and
        // errno gives the reason. The error is taken before close can overwrite errno.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw EFOpenError(CannotOpen(path, error));
    }
    return fd;
}

} // namespace

int64_t TStream::Position() {
    return Seek(0, SeekOrigin::Current);
}

void TStream::SetPosition(int64_t position) {
    Seek(position, SeekOrigin::Beginning);
}

// Measures by seeking to the end and back, so it needs a stream that can seek.
int64_t TStream::Size() {
    const int64_t position = Seek(0, SeekOrigin::Current);
    const int64_t size = Seek(0, SeekOrigin::End);
    Seek(position, SeekOrigin::Beginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
    // A count of 0 never reaches Read, so the buffer may then be null. After a short read the
    // position has already moved past the bytes that did arrive.
    if (count != 0 && Read(buffer, count) != count) {
        throw EReadError("Stream read error");
    }
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError("Stream write error");
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        // Size puts the position back, so the copy still begins at 0. An empty source leaves count
        // at 0 and nothing is copied.
        count = source.Size();
    }
    if (count < 0) {
        throw EReadError("Stream read error");
    }
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, kChunk)));
    int64_t left = count;
    while (left > 0) {
        // A count of 150000 goes in chunks of 65536, 65536 and 18928 bytes. If a later chunk
        // fails, the earlier ones stay written.
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(left, kChunk));
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        left -= static_cast<int64_t>(chunk);
    }
    return count;
}

// --- TMemoryStream ---------------------------------------------------------------------------------------

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // Negative when the position was moved past the end, which reads as the end of the stream.
    // With 10 bytes and the position at 8, a request for 5 gets 2.
    const int64_t available = Size() - position_;
    if (available <= 0 || count == 0) {
        return 0;
    }
    const size_t n = std::min(count, static_cast<size_t>(available));
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) {
        return 0;
    }
    // Writing 4 bytes at position 12 of a 10-byte stream makes it 16 long, with bytes 10 and 11
    // zero. A write that ends inside the data leaves the length alone.
    const size_t end = static_cast<size_t>(position_) + count;
    if (end > data_.size()) {
        // A position past the end leaves a gap that reads as zeros.
        data_.resize(end, 0);
    }
    std::memcpy(data_.data() + position_, buffer, count);
    position_ = static_cast<int64_t>(end);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    int64_t base = 0;
    switch (origin) {
    case SeekOrigin::Beginning:
        base = 0;
        break;
    case SeekOrigin::Current:
        base = position_;
        break;
    case SeekOrigin::End:
        base = Size();
        break;
    }
    const int64_t target = base + offset;
    // Checked before the position is stored, so a refused seek leaves it where it was. From the
    // end of 10 bytes, an offset of -4 gives 6.
    if (target < 0) {
        throw EStreamError("Invalid stream position " + std::to_string(target));
    }
    position_ = target;
    return position_;
}

void TMemoryStream::Clear() {
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) {
        throw EStreamError("Invalid stream size " + std::to_string(size));
    }
    data_.resize(static_cast<size_t>(size), 0);
    position_ = std::min(position_, size);
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    const int fd = OpenForReading(path);
    std::vector<uint8_t> contents;
    uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw EFOpenError(CannotOpen(path, error));
        }
        if (n == 0) {
            break;
        }
        contents.insert(contents.end(), chunk, chunk + n);
    }
    ::close(fd);
    // Reached only once the whole file is read, so an error on the way leaves the old bytes and
    // position.
    data_ = std::move(contents);
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    platform::AtomicFile file;
    // The writer's texts start with the path, which the message names already.
    const auto reason = [&]() {
        const std::string& text = file.LastErrorText();
        const std::string prefix = path + ": ";
        return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    };
    if (!file.Begin(path)) {
        throw EFOpenError("Cannot create file \"" + path + "\": " + reason());
    }
    // Commit runs only if the write succeeded, and the const method leaves the stream's own
    // position untouched.
    if (!file.Write(data_.data(), data_.size()) || !file.Commit()) {
        throw EWriteError("Cannot write file \"" + path + "\": " + reason());
    }
}

// --- TFileStream -----------------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& path) : path_(path), fd_(OpenForReading(path)) {}

TFileStream::~TFileStream() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// One read call may return fewer bytes than asked, so it repeats until count is reached. A short
// result means the end of the file or an error, and ReadBuffer raises EReadError for both.
size_t TFileStream::Read(void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, static_cast<uint8_t*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

// Answering 0 makes WriteBuffer, and so CopyFrom into this stream, raise EWriteError for any count
// above 0.
size_t TFileStream::Write(const void*, size_t) {
    return 0;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Beginning ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (result < 0) {
        throw EStreamError("Cannot seek in file \"" + path_ + "\". " + platform::ErrnoText(errno));
    }
    return static_cast<int64_t>(result);
}

} // namespace kx::fw
