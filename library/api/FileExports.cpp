// Exports that work with data files through a device handle: load a file into the handle as if it were a
// device, save the handle's device in a chosen format, and list or add file items, read a file's
// attributes, change its passwords and delete a log cycle. Each opens its file object for the one call
// and deletes it before returning.
//
// While a file object works for a handle, the handle's connection kind says "no port", so that nothing
// the file asks of the device goes to a line; the previous kind is put back on every way out.
#include "api/CallFrame.h"
#include "api/DeviceFront.h"
#include "api/DeviceHandle.h"
#include "api/ExportGuard.h"
#include "api/KeptPasswordEntries.h"
#include "api/NoPortFile.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/base/Language.h"
#include "core/settings/UserManagement.h"
#include "core/text/ReportTexts.h"
#include "files/DataFile.h"
#include "files/HandleFileOrigin.h"
#include "files/SaveRecord.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "platform/CodePage.h"
#include "platform/LastError.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

using namespace kx;

namespace {

constexpr uint32_t kReadOnly = FileStream::kOpenRead;
constexpr uint32_t kReadWrite = FileStream::kOpenRead | FileStream::kOpenWrite;

// The access levels Unlock is asked for: loading, deleting, saving.
constexpr uint32_t kUnlockDelete = 1;
constexpr uint32_t kUnlockLoad = 2;
constexpr uint32_t kUnlockSave = 3;

// The bit of the temporary access word that tells the device families a file is being loaded into them.
constexpr uint32_t kAccessLoadingFile = 0x40;
// The connection options: bit 1 marks a template, bit 2 is cleared for one.
constexpr uint16_t kOptionTemplate = 0x0002;
constexpr uint16_t kOptionNotTemplate = 0x0004;
// The context text of a wrong password: the path, cut to this many characters.
constexpr size_t kPathContextLength = 127;

// While a file is loaded into a handle, the connection's temporary access word is selected and holds the
// normal word of its pair with the loading bit, which the device families read. The selector and the
// temporary word are put back as they were when this object ends, on every way out of the load (unless a
// progress callback closed the connection meanwhile), so no right stays raised after a load, whether it
// worked or not.
class LoadingFileAccess {
public:
    explicit LoadingFileAccess(const NoPortKind& kind)
        : kind_(kind), connection_(kind.Record()), selector_(connection_->accessSelector),
          temporary_(connection_->accessWords[3]) {
        connection_->accessSelector = static_cast<uint16_t>(selector_ | kAccessSelectTemporary);
        connection_->accessWords[3] = connection_->accessWords[2] | kAccessLoadingFile;
    }
    ~LoadingFileAccess() {
        if (kind_.Live()) {
            connection_->accessWords[3] = temporary_;
            connection_->accessSelector = selector_;
        }
    }
    LoadingFileAccess(const LoadingFileAccess&) = delete;
    LoadingFileAccess& operator=(const LoadingFileAccess&) = delete;

private:
    const NoPortKind& kind_;
    ConnectionRecord* connection_;
    uint16_t selector_;
    uint32_t temporary_;
};

// The reason a step recorded, kept to be told again once the load is done.
struct LoadWarning {
    uint32_t code = 0;
    uint32_t extended = 0;
    std::string context;

    static LoadWarning Of(const ConnectionRecord& connection) {
        return {connection.errorCode, connection.extendedError, connection.errorContext};
    }
};

// A wrong password: 0x2000004D with the file's path (cut to 127 characters) as context.
void ReportWrongPassword(ConnectionRecord* connection, const char* path) {
    char context[kPathContextLength + 1] = {};
    if (path != nullptr) {
        std::strncpy(context, path, kPathContextLength);
    }
    ReportError(connection, kErrorWrongFilePassword, 0, context);
}

// The file at the path opened read-only or read-write and unlocked for the access; null with the reason
// recorded.
std::unique_ptr<FileStream> OpenUnlocked(ConnectionRecord* connection, const char* path, uint32_t mode,
                                         const char* password, uint32_t access) {
    std::unique_ptr<FileStream> file = OpenDataFile(connection, path, mode);
    if (!file) {
        return nullptr;
    }
    if (file->Unlock(password, access) == 0) {
        ReportWrongPassword(connection, path);
        return nullptr;
    }
    return file;
}

// `work` run with the connection kind "no port" on the file at the path, opened read-write and unlocked for
// the access; 0 when it does not open or unlock (the reason recorded).
template <typename Work>
int32_t WorkOnUnlockedFile(DeviceHandle* handle, const char* path, const char* password, uint32_t access, Work&& work) {
    return WorkOnFile(
        handle,
        [&](ConnectionRecord* connection) { return OpenUnlocked(connection, path, kReadWrite, password, access); },
        std::forward<Work>(work));
}

// A changed file put in place; the old file stays as it was when that fails.
int32_t CommitChange(FileStream& file, int32_t result) {
    if (result == 0) {
        return 0;
    }
    return file.Commit() ? result : 0;
}

// The save itself, after the handle and the save record passed their checks.
int32_t SaveDevice(DeviceHandle* handle, const char* path, const char* password, const void* saveRecord,
                   uint32_t wantedKind) {
    ConnectionRecord* connection = handle->connection;
    DeviceBase* device = handle->device;
    const uint64_t deviceSerial = device->Serial();
    ReportError(connection, kErrorNone);

    // The save is written into a copy that starts empty, whatever a file already at the path holds, and takes
    // the path only once it is complete: that file stays as it was until then, whatever goes wrong. The
    // replacing open refuses, as for every export that changes a file, a file the user may not write.
    std::unique_ptr<FileStream> file =
        DataFileFactory(connection, wantedKind, path, kReadWrite | FileStream::kOpenStartEmpty, saveRecord);
    if (!file) {
        return 0;
    }
    if (file->Unlock(password, kUnlockSave) == 0) {
        ReportWrongPassword(connection, path);
        return 0;
    }

    // The levels given to the device below, and by its own refresh, go again afterwards; what the caller
    // held before comes back.
    KeptPasswordEntries kept(connection);
    device->RefreshInfo();
    if (!DeviceBase::IsLive(device, deviceSerial)) {
        return 0;
    }
    NoPortKind kind(handle);
    kind.Switch();
    if (device->Holder() == nullptr && !device->AttachConnection(kConnectionTypeNull, nullptr)) {
        return 0;
    }
    uint8_t about[kAboutRecordSize] = {};
    std::memcpy(about, &kAboutRecordSize, sizeof kAboutRecordSize);
    if (device->GetAboutInfo(about, 0) == 0) {
        return 0;
    }
    // The device's key gets every password level while the file reads the device, and loses them after.
    const char* key = reinterpret_cast<const char*>(about + 8);
    const size_t keyLength = strnlen(key, kAboutRecordSize - 8);
    const int32_t keyLengthArg = static_cast<int32_t>(keyLength);
    device->SetPasswordLevel(0xFFFF, key, keyLengthArg);
    int32_t saved = file->SaveFromDevice(device);
    // What the handle kept of a file it was loaded from (items, creation time) goes into the new file when
    // the format has a place for it; a format without one answers 0, which is no failure of the save.
    if (saved != 0) {
        file->AfterSave(handle);
    }
    saved = CommitChange(*file, saved);
    if (DeviceBase::IsLive(device, deviceSerial)) {
        device->ForgetPassword(key, keyLengthArg);
        kept.Restore();
        // The readings are safe in a data file on disk now, and only now may the device let them be cleared.
        // An export is a report, not a copy the program can load back: it does not count as a save.
        if (saved != 0 && (wantedKind & kKindFamilyMask) == kKindDataFileFamily) {
            device->MarkSaved();
        }
    }
    return saved;
}

// The item added to the file at the path and the file put in place; 0 with the reason recorded when the
// file does not open or the item is not added.
int32_t AddItemToFile(DeviceHandle* handle, const char* path, const char* itemText, const char* secondText) {
    return WorkOnFile(
        handle, [&](ConnectionRecord* connection) { return OpenDataFile(connection, path, kReadWrite); },
        [&](FileStream& file) { return CommitChange(file, file.AddItem(itemText, secondText)); });
}

// Every attempt to add an item, whether the file took it or not, goes to the outside library's audit log
// (when the user profile asks for it), with the report text of its outcome in the current language.
void AuditFileItem(std::u16string_view itemText, bool added) {
    constexpr uint32_t kTextAdded = 125;
    constexpr uint32_t kTextNotAdded = 126;
    const uint16_t language = GetCurrentLanguage();
    const std::optional<std::u16string> eventText = platform::ToUtf16(
        GetLanguageString(added ? kTextAdded : kTextNotAdded, language), ReportTextCodePage(language));
    GetUserManagement().AuditFileItem(itemText, added, eventText.value_or(std::u16string()));
}

} // namespace

extern "C" {

KX_API int32_t Kestralogix_SaveFileEx(DeviceHandle* handle, const char* path, const char* password,
                                      const void* saveRecord) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (CheckDeviceHandle(handle) == nullptr) {
            return 0;
        }
        uint32_t size = 0;
        if (saveRecord != nullptr) {
            std::memcpy(&size, saveRecord, sizeof size);
        }
        if (saveRecord == nullptr || size < kSaveRecordSize) {
            ReportFrontError(handle, kErrorInvalidItem);
            return 0;
        }
        if (handle->device == nullptr || ValidConnection(handle) == nullptr) {
            ReportFrontError(handle, kErrorNothingToSave);
            return 0;
        }
        if (RefuseNoPath(handle, path)) {
            return 0;
        }
        uint32_t kind = 0;
        std::memcpy(&kind, static_cast<const uint8_t*>(saveRecord) + 4, sizeof kind);
        if ((handle->stateFlags & kHandleStateTemplate) != 0) {
            kind = kKindTemplateDataFile;
        }
        return SaveDevice(handle, path, password, saveRecord, kind);
    });
}

KX_API int32_t Kestralogix_SaveFile(DeviceHandle* handle, const char* path, const char* password, uint32_t kind,
                                    uint32_t extra) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (CheckDeviceHandle(handle) == nullptr) {
            return 0;
        }
        if (handle->device == nullptr || ValidConnection(handle) == nullptr) {
            ReportFrontError(handle, kErrorNothingToSave);
            return 0;
        }
        uint8_t record[kSaveRecordSize] = {};
        const uint32_t fields[] = {kSaveRecordSize, kind, extra};
        std::memcpy(record, fields, sizeof fields);
        return Kestralogix_SaveFileEx(handle, path, password, record);
    });
}

KX_API int32_t Kestralogix_LoadFile(DeviceHandle* handle, const char* path, const char* password, uint32_t logCycle) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (!AcceptFileCall(handle, path)) {
            return 0;
        }
        NoPortKind kind(handle);
        ConnectionRecord* connection = kind.Record();
        // Declared before the file so that on every way out the file goes first, then the raised access, then
        // the connection kind.
        std::optional<LoadingFileAccess> access;
        std::unique_ptr<FileStream> file = OpenUnlocked(connection, path, kReadOnly, password, kUnlockLoad);
        if (!file) {
            return 0;
        }
        kind.Switch();
        handle->stateFlags &= static_cast<uint16_t>(~kHandleStateFromFile);
        // The device goes, and with it what the handle kept of a file loaded before (its items, its creation
        // time): a later save must never pass them on with another file's readings.
        ForgetDevice(handle);
        access.emplace(kind);

        DeviceBase* device = nullptr;
        int32_t loaded = file->LoadIntoDevice(&device, logCycle);
        handle->device = device;
        if (loaded != 0 && file->GetKind() == kKindTemplateDataFile) {
            handle->stateFlags |= kHandleStateTemplate;
            if (kind.Live()) {
                connection->parameters.options =
                    static_cast<uint16_t>((connection->parameters.options | kOptionTemplate) & ~kOptionNotTemplate);
            }
        }
        // The file's items and creation time, when it holds them, stay with the handle for a later save. A
        // damaged item record fails no load (the readings are whole) but the caller hears of it: the load
        // answers 1 with the record's reason, naming the file, left as a warning, and the handle holds no items,
        // so a later save writes what the caller was told it would.
        // A warning the device itself left while it loaded stays, unless the item record's takes its place.
        std::optional<LoadWarning> warning;
        if (loaded != 0) {
            if (kind.Live() && connection->errorCode != kErrorNone) {
                warning = LoadWarning::Of(*connection);
            }
            file->SetError(kErrorNone);
            if (file->BindToHandle(handle) == 0) {
                ForgetHandleFileOrigin(handle);
                if (kind.Live() && connection->errorCode != kErrorNone) {
                    warning = LoadWarning::Of(*connection);
                }
            }
        }
        file.reset();
        access.reset();
        kind.Restore();

        if (loaded == 0) {
            ForgetDevice(handle);
            return 0;
        }
        uint8_t about[kAboutRecordSize] = {};
        std::memcpy(about, &kAboutRecordSize, sizeof kAboutRecordSize);
        if (handle->device->GetAboutInfo(about, 0) != 0) {
            uint16_t deviceType = 0;
            std::memcpy(&deviceType, about + 4, sizeof deviceType);
            handle->deviceType = deviceType;
        }
        handle->stateFlags |= kHandleStateFromFile;
        // A clean load leaves no code behind, whatever the steps after the device's load recorded; a damaged
        // item record leaves its warning.
        if (kind.Live()) {
            if (warning) {
                ReportError(connection, warning->code, warning->extended, warning->context.c_str());
            } else {
                ReportError(connection, kErrorNone);
            }
        }
        return 1;
    });
}

KX_API int32_t Kestralogix_GetFileAttributes(DeviceHandle* handle, const char* path, void* attributes) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (!AcceptFileCall(handle, path)) {
            return 0;
        }
        if (attributes == nullptr) {
            ReportFrontError(handle, kErrorBadArgument);
            return 0;
        }
        return WorkOnFile(
            handle, [&](ConnectionRecord* connection) { return OpenDataFile(connection, path, kReadOnly); },
            [&](FileStream& file) { return file.GetAttributes(static_cast<FileAttributes*>(attributes)); });
    });
}

KX_API int32_t Kestralogix_GetFileItems(DeviceHandle* handle, const char* path, void* buffer, uint32_t* count,
                                        uint32_t* size) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (!AcceptFileCall(handle, path)) {
            return 0;
        }
        return WorkOnFile(
            handle, [&](ConnectionRecord* connection) { return OpenDataFile(connection, path, kReadOnly); },
            [&](FileStream& file) {
                const int32_t listed = file.GetItems(buffer, count, size);
                if (listed != 0) {
                    file.BindToHandle(handle);
                }
                return listed;
            });
    });
}

KX_API int32_t Kestralogix_AddFileItem(DeviceHandle* handle, const char* path, const char* itemText,
                                       const char* secondText) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (CheckDeviceHandle(handle) == nullptr) {
            return 0;
        }
        // The audit log takes the item text in UTF-16: a text that does not convert is refused before the file
        // is touched. The item's texts are the program's, in its code page; the file keeps their bytes, and
        // the file's items give them back as they came.
        const std::optional<std::u16string> wideItem =
            platform::ToUtf16(itemText != nullptr ? itemText : "", kInstrumentTextCodePage);
        if (!wideItem) {
            ReportFrontError(handle, kErrorBadArgument);
            return 0;
        }
        const int32_t added = RefuseNoPath(handle, path) ? 0 : AddItemToFile(handle, path, itemText, secondText);
        AuditFileItem(*wideItem, added != 0);
        return added;
    });
}

KX_API int32_t Kestralogix_DeleteLogCycle(DeviceHandle* handle, const char* path, const char* password,
                                          uint32_t logCycle) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (!AcceptFileCall(handle, path)) {
            return 0;
        }
        return WorkOnUnlockedFile(handle, path, password, kUnlockDelete, [&](FileStream& file) -> int32_t {
            if (handle->device != nullptr && handle->device->Holder() == nullptr &&
                !handle->device->AttachConnection(kConnectionTypeNull, nullptr)) {
                return 0;
            }
            return CommitChange(file, file.DeleteLogCycle(logCycle));
        });
    });
}

KX_API int32_t Kestralogix_SetFilePassword(DeviceHandle* handle, const char* path, uint32_t which,
                                           const char* oldPassword, const char* newPassword) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (!AcceptFileCall(handle, path)) {
            return 0;
        }
        return WorkOnUnlockedFile(handle, path, oldPassword, which, [&](FileStream& file) {
            return CommitChange(file, file.SetPassword(newPassword, which));
        });
    });
}

} // extern "C"
