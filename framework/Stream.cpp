#include "framework/Stream.h"

#include "framework/Exception.h"

namespace kx::fw {

int64_t TStream::Position() {
    return Seek(0, SeekOrigin::Current);
}
void TStream::SetPosition(int64_t position) {
    Seek(position, SeekOrigin::Beginning);
}
int64_t TStream::Size() {
    return 0;
}
void TStream::ReadBuffer(void*, size_t) {
    throw EReadError("Stream read error");
}
void TStream::WriteBuffer(const void*, size_t) {
    throw EWriteError("Stream write error");
}
int64_t TStream::CopyFrom(TStream&, int64_t) {
    return 0;
}

size_t TMemoryStream::Read(void*, size_t) {
    return 0;
}
size_t TMemoryStream::Write(const void*, size_t) {
    return 0;
}
int64_t TMemoryStream::Seek(int64_t, SeekOrigin) {
    return 0;
}
void TMemoryStream::Clear() {}
void TMemoryStream::SetSize(int64_t) {}
void TMemoryStream::LoadFromFile(const std::string&) {}
void TMemoryStream::SaveToFile(const std::string&) const {}

TFileStream::TFileStream(const std::string& path) : path_(path) {}
TFileStream::~TFileStream() = default;
size_t TFileStream::Read(void*, size_t) {
    return 0;
}
size_t TFileStream::Write(const void*, size_t) {
    return 0;
}
int64_t TFileStream::Seek(int64_t, SeekOrigin) {
    return 0;
}

} // namespace kx::fw
