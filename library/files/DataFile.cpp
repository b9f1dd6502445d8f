#include "files/DataFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "files/CompactDataFile.h"
#include "files/DataFileFormats.h"
#include "files/TemplateDataFile.h"
#include "files/TextExportFactory.h"
#include "platform/SystemError.h"

#include <cstring>
#include <new>

namespace kx {

namespace {

// The object of a data-file format number; null for a number no class stands for. The formats that are
// written keep a copy of the caller's save record, as every stream does; the read-only ones never get one.
std::unique_ptr<FileStream> MakeDataFile(ConnectionRecord* connection, uint32_t format, const void* saveRecord) {
    switch (format) {
    case 0:
    case 16:
        return std::make_unique<CompactDataFile>(connection, saveRecord);
    case 1:
        return std::make_unique<LoggerDataFile>(connection);
    case 2:
        return std::make_unique<KelvraDataFile>(connection);
    case 3:
        return std::make_unique<KelvraImageFile>(connection);
    case 4:
        return std::make_unique<PlumastineFile>(connection);
    case 32:
        return std::make_unique<TemplateDataFile>(connection, saveRecord);
    default:
        return nullptr;
    }
}

} // namespace

std::unique_ptr<FileStream> OpenDataFile(ConnectionRecord* connection, const char* path, uint32_t mode) {
    if (connection == nullptr) {
        return nullptr;
    }
    uint8_t probe[kDataFileProbeSize] = {};
    {
        // The probe only reads: a writing open of a missing path would leave an empty file behind.
        FileStream stream(connection, nullptr, 0);
        const uint32_t share = mode & (FileStream::kOpenShareRead | FileStream::kOpenShareWrite);
        if (!stream.Open(path, FileStream::kOpenRead | share)) {
            if (path != nullptr && (mode & FileStream::kOpenWrite) != 0 &&
                PendingError(connection) == platform::kSystemErrorFileNotFound) {
                // What a writing open would have found: an empty file, which is no data file.
                stream.SetError(kErrorUnknownFileFormat, 0, path);
            }
            return nullptr;
        }
        uint64_t size = 0;
        if (!stream.Size(size) || size == 0 || !stream.Seek(0) || !stream.Read(probe, sizeof probe)) {
            stream.SetError(kErrorUnknownFileFormat, 0, path);
            return nullptr;
        }
        static_cast<void>(stream.Close());
    }
    for (const DataFileMagic& magic : kDataFileMagics) {
        if (std::memcmp(probe, magic.bytes, magic.length) == 0) {
            return DataFileFactory(connection, magic.kind, path, mode, nullptr);
        }
    }
    ReportError(connection, kErrorUnknownFileFormat, 0, path);
    return nullptr;
}

std::unique_ptr<FileStream> DataFileFactory(ConnectionRecord* connection, DataFileKind kind, const char* path,
                                            uint32_t mode, const void* saveRecord) {
    const uint32_t family = kind & kKindFamilyMask;
    std::unique_ptr<FileStream> file;
    try {
        if (family == kKindDataFileFamily) {
            file = MakeDataFile(connection, kind >> 16, saveRecord);
            if (!file) {
                // A format number no class stands for is no file the library can write or read.
                ReportError(connection, kErrorUnknownFileFormat, 0, path);
                return nullptr;
            }
        } else if (family >= kKindFirstExport && family <= kKindLastExport) {
            file.reset(CreateTextExport(connection, family, saveRecord));
            if (!file) {
                return nullptr;
            }
        } else {
            ReportError(connection, kErrorUnknownFileFormat, 0, path);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        ReportError(connection, kErrorOutOfMemory, sizeof(CompactDataFile));
        return nullptr;
    }
    // Every open that may write works on a copy; the caller's Commit puts it in place.
    const uint32_t openMode = (mode & FileStream::kOpenWrite) != 0 ? mode | FileStream::kOpenReplace : mode;
    if (!file->Open(path, openMode)) {
        return nullptr;
    }
    file->SetError(kErrorNone);
    return file;
}

int32_t FailedRead(FileStream& file) {
    const ConnectionRecord* connection = file.Connection();
    uint32_t code = PendingError(connection);
    uint32_t extended = connection != nullptr && !IsInvalidContext(connection) ? connection->extendedError : 0;
    if (code == kErrorNone || code == platform::kSystemErrorHandleEof) {
        code = kErrorFileCorrupt;
        extended = 0;
    }
    file.SetError(code, extended, file.Path());
    return 0;
}

} // namespace kx
