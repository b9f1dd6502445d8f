/*
 * Checks where a reported error ends up and what is kept of it. With a valid connection record,
 * the code, extended value and context text go into the record; with an invalid or null one, code
 * and text go to the calling thread's slot, and PendingError reads from the matching place. The
 * fixture clears the thread's state before each test, as it outlives the handle. The last test
 * sends exceptions through GuardExport and finds them in the same two places.
 */
#include "api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorReport.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class ErrorReport : public testing::Test {
protected:
    void SetUp() override {
        handle = kx::NewDeviceHandle(nullptr);
        // Has to come before the next line, which copies the connection pointer out of the handle.
        kx::EnsureConnection(handle);
        record = handle->connection;
        kx::platform::SetThreadLastError(0);
        kx::SetErrorContext(nullptr);
    }
    void TearDown() override { kx::DeleteDeviceHandle(handle); }

    static std::string GlobalText() {
        char buffer[256];
        kx::GetErrorContext(buffer, sizeof buffer);
        return buffer;
    }

    DeviceHandle* handle = nullptr;
    kx::ConnectionRecord* record = nullptr;
};

TEST_F(ErrorReport, ValidRecordKeepsCodeExtendedValueAndText) {
    kx::ReportError(record, 0x20000041, 4096, "COM3");
    EXPECT_EQ(record->errorCode, 0x20000041u);
    EXPECT_EQ(record->extendedError, 4096u);
    EXPECT_STREQ(record->errorContext, "COM3");
    EXPECT_EQ(kx::platform::GetThreadLastError(), 0u) << "the thread's slot is untouched";
    EXPECT_EQ(kx::PendingError(record), 0x20000041u);

    kx::ReportError(record, 0x20000013);
    EXPECT_EQ(record->extendedError, 0u) << "a later report replaces the whole earlier one";
    EXPECT_STREQ(record->errorContext, "");
}

TEST_F(ErrorReport, InvalidRecordReportsToTheThread) {
    // A size other than kLiveSize marks the record as invalid, so the report must pass it by
    // although the pointer is good.
    record->size = 561;
    kx::ReportError(record, 0x2000000C, 1, "data.kxd");
    EXPECT_EQ(record->errorCode, 0u);
    EXPECT_EQ(kx::platform::GetThreadLastError(), 0x2000000Cu);
    EXPECT_EQ(GlobalText(), "data.kxd");
    EXPECT_EQ(kx::PendingError(record), 0x2000000Cu);
    // Made valid again before TearDown deletes the handle that holds it.
    record->size = kx::ConnectionRecord::kLiveSize;

    kx::ReportError(nullptr, 0x2000000E);
    EXPECT_EQ(kx::PendingError(nullptr), 0x2000000Eu);
    EXPECT_EQ(GlobalText(), "");
}

TEST_F(ErrorReport, SetConnectionErrorWritesTheRecordsErrorPartAlone) {
    const std::string longText(200, 'b');
    kx::SetConnectionError(record, 0x20000011, 7, longText.c_str());
    EXPECT_EQ(record->errorCode, 0x20000011u);
    EXPECT_EQ(record->extendedError, 7u);
    EXPECT_EQ(std::string(record->errorContext), longText.substr(0, 127));
    EXPECT_EQ(kx::platform::GetThreadLastError(), 0u);

    kx::SetConnectionError(record, 0x20000024, 0, nullptr);
    EXPECT_EQ(record->errorCode, 0x20000024u);
    EXPECT_STREQ(record->errorContext, "");
    kx::SetConnectionError(nullptr, 0x20000024, 0, "ignored"); // nothing to write into, and no crash
    EXPECT_EQ(kx::platform::GetThreadLastError(), 0u);
    EXPECT_EQ(GlobalText(), "");
}

TEST_F(ErrorReport, ContextTextsKeepTheirFirst127Characters) {
    const std::string longText(200, 'a');
    kx::ReportError(record, 1, 0, longText.c_str());
    EXPECT_EQ(std::string(record->errorContext), longText.substr(0, 127));
    kx::ReportError(nullptr, 1, 0, longText.c_str());
    EXPECT_EQ(GlobalText(), longText.substr(0, 127));

    char small[5] = "zzzz";
    // With no room even for a terminator the result is null and the buffer stays untouched.
    EXPECT_EQ(kx::GetErrorContext(small, 0), nullptr);
    EXPECT_STREQ(small, "zzzz");
    // A size of 3 leaves room for two characters and the terminator.
    EXPECT_EQ(kx::GetErrorContext(small, 3), small);
    EXPECT_STREQ(small, "aa");
}

} // namespace

#include "api/ExportGuard.h"

#include <stdexcept>

namespace {

TEST_F(ErrorReport, ExportBoundaryTurnsExceptionsIntoCodes) {
    EXPECT_EQ(kx::GuardExport(handle, 0, []() -> int { throw kx::OutOfMemoryError(1 << 20); }), 0);
    EXPECT_EQ(record->errorCode, 0x20000041u);
    EXPECT_EQ(record->extendedError, 1u << 20);

    EXPECT_EQ(kx::GuardExport(handle, 0, []() -> int { throw std::bad_alloc(); }), 0);
    // bad_alloc carries no size, so the value 1 << 20 from the previous report must be gone.
    EXPECT_EQ(record->extendedError, 0u);

    // Without a handle the error goes to the thread's slot, and the caller gets the given failure
    // value.
    EXPECT_EQ(kx::GuardExport(nullptr, -1, []() -> int { throw std::runtime_error("boom"); }), -1);
    EXPECT_EQ(kx::platform::GetThreadLastError(), 0x20000001u);

    EXPECT_EQ(kx::GuardExport(handle, 0, [] { return 5; }), 5);
}

} // namespace
