#pragma once

// Plumastine files for the tests, written by the format's own fixture writer
// (tools/loggers/type4/fixtures/plumastine_file.py) from a logger state given as JSON: the writer follows the layout
// table, never the library's code.
#include "tests/support/ChildProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace kx::test::plumastine {

// Writes the file of each state to its path in one run of the writer; false (and a failure) when it did not.
inline bool WriteFiles(const std::vector<std::pair<std::string, std::string>>& statesAndPaths) {
    std::vector<std::string> arguments{"python3",
                                       std::string(KX_SOURCE_DIR) + "/tools/loggers/type4/fixtures/plumastine_file.py"};
    for (const auto& [state, path] : statesAndPaths) {
        const std::string statePath = path + ".json";
        std::ofstream(statePath, std::ios::binary) << state;
        arguments.push_back(statePath);
        arguments.push_back(path);
    }
    ChildProgram child("/usr/bin/env", arguments);
    if (!child.Started()) {
        ADD_FAILURE() << "python3 did not start";
        return false;
    }
    while (!child.OutputLine().empty()) {
    }
    const std::string errors = child.Errors();
    const int status = child.Wait();
    if (status != 0) {
        ADD_FAILURE() << "plumastine_file.py failed (" << status << "): " << errors;
        return false;
    }
    return true;
}

// Writes the file for the state to `path`.
inline bool WriteFile(const std::string& stateJson, const std::string& path) {
    return WriteFiles({{stateJson, path}});
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes, size_t count) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
}

} // namespace kx::test::plumastine
