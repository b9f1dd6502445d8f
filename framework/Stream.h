#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Byte streams: an abstract stream with a position, a growable stream in memory, and a read-only stream over
// a file. Files are written whole through TMemoryStream::SaveToFile, which replaces the file only when all the
// bytes are on disk (platform/AtomicFile.h), so that a crash never leaves half a file.
namespace kx::fw {

enum class SeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes at the position and moves past them; answers how many were read.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes up to count bytes at the position and moves past them; answers how many were written.
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Moves the position relative to the origin; answers the new position.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

    int64_t Position();
    void SetPosition(int64_t position);
    // The length of the stream in bytes (the position is kept).
    virtual int64_t Size();

    // Reads exactly count bytes; fewer raise EReadError "Stream read error".
    void ReadBuffer(void* buffer, size_t count);
    // Writes exactly count bytes; fewer raise EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, size_t count);
    // Copies count bytes from the source's position to this stream; count 0 copies the whole source from its
    // start. Answers the number of bytes copied; a source that ends early raises EReadError.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream in memory that grows as it is written. Seeking past the end is allowed; a write there fills the gap
// with zeros.
class TMemoryStream : public TStream {
public:
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    // The bytes (null when empty).
    const uint8_t* Memory() const { return data_.empty() ? nullptr : data_.data(); }
    // Empties the stream and moves to the start.
    void Clear();
    // Cuts or zero-extends the stream; the position stays within the new size.
    void SetSize(int64_t size);

    // Replaces the contents with a file's and moves to the start. Raises EFOpenError
    // "Cannot open file \"<path>\". <reason>" when the file cannot be opened or read; the stream then keeps
    // what it held.
    void LoadFromFile(const std::string& path);
    // Replaces the file with the whole contents, all or nothing: on failure the old file stays as it was and
    // EFOpenError (the file cannot be made) or EWriteError (it cannot be written) names the path and the reason.
    void SaveToFile(const std::string& path) const;

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// A read-only stream over an existing file. Write answers 0.
class TFileStream : public TStream {
public:
    // Opens the file for reading; raises EFOpenError "Cannot open file \"<path>\". <reason>".
    explicit TFileStream(const std::string& path);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;

    const std::string& FileName() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace kx::fw
