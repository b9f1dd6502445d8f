#pragma once

#include "core/base/ErrorReport.h"
#include "kxapi32a.h"

#include <cstdint>
#include <new>

// The boundary of every export: no C++ exception leaves the library. A failed allocation becomes
// 0x20000041 (with the size asked when known), anything else a general failure, and the export answers
// its failure value.
namespace kx {

void ReportExportException(DeviceHandle* handle, uint32_t code, uint32_t extended);

template <typename Result, typename Body>
Result GuardExport(DeviceHandle* handle, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const OutOfMemoryError& error) {
        ReportExportException(handle, 0x20000041u, static_cast<uint32_t>(error.BytesAsked()));
    } catch (const std::bad_alloc&) {
        ReportExportException(handle, 0x20000041u, 0);
    } catch (...) {
        ReportExportException(handle, 0x20000001u, 0);
    }
    return failure;
}

} // namespace kx
