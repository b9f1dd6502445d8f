#pragma once

#include <gtest/gtest.h>
#include <string>

// What a call refuses with: the message of the exception of class E that F throws.
namespace kx::test {

// The message of the E thrown by F; when F throws nothing, the test fails and the message is empty.
template <class E, class F> std::string ThrownMessage(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

} // namespace kx::test
