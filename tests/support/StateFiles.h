#pragma once

// A model's (or any object's) state saved to a file through the library's FileStream and read back, as a data
// file carries it; and a file's bytes read or written whole, to compare the saved state or damage it.
#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kx::test {

using FileBytes = std::vector<uint8_t>;

inline FileBytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Put(const std::string& path, const FileBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The object's state (its WriteTo) written to a new file at the path, through a stream on the connection, and
// the file closed.
template <class Saved> void WriteStateFile(ConnectionRecord* connection, const std::string& path, Saved& saved) {
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
    ASSERT_TRUE(saved.WriteTo(stream));
    ASSERT_TRUE(stream.Close());
}

// The object's state read (its ReadFrom) from the file at the path, through a stream on the connection.
template <class Saved> void ReadStateFile(ConnectionRecord* connection, const std::string& path, Saved& read) {
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
    ASSERT_TRUE(read.ReadFrom(stream));
}

} // namespace kx::test
