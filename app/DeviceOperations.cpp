// The main window's device routines that the document windows call: logging on to the instrument, reading a
// group of extended information, and saving the instrument's readings before a new database goes onto it.
#include "app/AppGlobals.h"
#include "app/DeviceHandleHolder.h"
#include "app/FileDialogs.h"
#include "app/LibraryApi.h"
#include "app/LibraryErrors.h"
#include "app/LibraryRecords.h"
#include "app/dlgLogon.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Format.h"
#include "framework/Label.h"
#include "framework/Text.h"

#include <memory>

namespace kx::app {

namespace {

// The code the library may leave behind after a logon it merely refused: no fault of the link, so the user
// is asked for a name and password instead of being shown an error.
constexpr uint32_t kRefusedLogonCode = 0x2000001F;

// The information record's serial-number text (16 bytes wide) and description text (128 bytes wide).
constexpr size_t kInformationSerialOffset = 52;
constexpr size_t kInformationSerialWidth = 16;
constexpr size_t kInformationDescriptionOffset = 68;
constexpr size_t kInformationDescriptionWidth = 128;
// The file record's number of readings the instrument holds.
constexpr size_t kFileReadingCountOffset = 12;

// The extended information of the thermometer, and the two groups whose sizes tell that its data can be read.
constexpr uint32_t kExtendedInfoDeviceType = kDeviceTypeThermometer;
constexpr uint32_t kDataGroup = 1;
constexpr uint32_t kDataItem = 3;
constexpr uint32_t kDataEntrySize = 16;
constexpr uint32_t kSecondProbeGroup = 2;
constexpr uint32_t kSecondProbeItem = 2;

constexpr int kLogonRounds = 3;
// The lists of blocks one round through the logon dialog reads, as the library announces them: the about record
// and the logon.
constexpr uint32_t kLogonRoundProgressLists = 9;
constexpr const char* kDataFileExtension = "kxd";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string TrimRight(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::string Trim(const std::string& text) {
    const std::string right = TrimRight(text);
    size_t begin = 0;
    while (begin < right.size() && IsBlank(right[begin])) {
        ++begin;
    }
    return right.substr(begin);
}

// A logon succeeded for the task when the task asks for no privilege, or the user holds every one it asks for.
bool Satisfies(uint16_t privileges, uint16_t required) {
    return required == 0 || (privileges != 0 && (privileges & required) == required);
}

uint16_t LogOn(DeviceHandle* handle, const std::string& name, const std::string& password) {
    return static_cast<uint16_t>(LibLogOn(handle, Trim(name).c_str(), Trim(password).c_str()) & 0xFFFF);
}

void ShowError(const std::string& text) {
    fw::MessageBox(text, LoadResourceString(1901), fw::MB_OK | fw::MB_ICONERROR);
}

} // namespace

bool TfrmMain::ConnectDevice(const DeviceHandleHolder& device, void* about, void* settings) {
    BusyScope busy(*this);
    searching_ = true;
    const bool found = LibInitSerialConnection(device.Handle(), settings_.ComPort(), &LibraryProgressCallback,
                                               CallbackContextValue()) != 0 &&
                       LibGetAboutInfo(device.Handle(), about, 0) != 0 &&
                       (settings == nullptr ||
                        LibGetInfo(device.Handle(), nullptr, settings, nullptr, 0, nullptr, nullptr, nullptr, 0) != 0);
    searching_ = false;
    return found;
}

bool TfrmMain::IdentifyDeviceAgain(const DeviceHandleHolder& device, void* about) {
    BusyScope busy(*this);
    searching_ = true;
    const bool found = LibResetDevice(device.Handle()) != 0 && LibGetAboutInfo(device.Handle(), about, 0) != 0;
    searching_ = false;
    return found;
}

bool TfrmMain::LogOnToDevice(const DeviceHandleHolder& device, std::string& userName, std::string& password,
                             uint16_t& privileges, uint16_t required) {
    privileges = 0;
    DeviceHandle* const handle = device.Handle();
    bool loggedOn = false;
    {
        BusyScope busy(*this);
        if (!userName.empty()) {
            privileges = LogOn(handle, userName, password);
            loggedOn = Satisfies(privileges, required);
        }
        if (!loggedOn) {
            privileges = LogOn(handle, "", "");
            loggedOn = Satisfies(privileges, required);
        }
    }
    if (loggedOn) {
        return true;
    }
    if (IsClosing()) {
        return false;
    }
    // A fault of the link is reported; a plain refusal goes on to ask the user.
    const uint32_t lastError = LibGetLastError(handle);
    if (lastError != 0 && lastError != kRefusedLogonCode) {
        static_cast<void>(ReportLibraryError(this, &device, false));
        return false;
    }

    for (int round = 0; round < kLogonRounds; ++round) {
        if (planned_) {
            // A round through the dialog reads the about record and logs on again.
            ExpectProgress(kLogonRoundProgressLists);
        }
        SizedRecord<kAboutRecordSize> about;
        int32_t aboutResult = 0;
        {
            BusyScope busy(*this);
            aboutResult = LibGetAboutInfo(handle, about.Data(), 0);
        }
        if (aboutResult == 0) {
            std::fill(about.bytes.begin() + kAboutSerialOffset, about.bytes.end(), uint8_t{0});
        }
        if (IsClosing()) {
            return false;
        }
        // After a refused round the name typed stays in the dialog: only the password is typed again.
        const std::string typedName = round > 0 ? userName : std::string();
        if (!RunLogonDialog(userName, password, about.bytes.data(), typedName)) {
            return false;
        }
        {
            BusyScope busy(*this);
            privileges = LogOn(handle, userName, password);
        }
        if (IsClosing()) {
            return false;
        }
        if (privileges == 0) {
            // A log-on the instrument could not be asked (the line lost, the read cancelled) is no wrong
            // password: the library's error is shown and the log-on ends.
            const uint32_t error = LibGetLastError(handle);
            if (error != 0 && error != kRefusedLogonCode) {
                static_cast<void>(ReportLibraryError(this, &device, false));
                return false;
            }
            ShowError(LoadResourceString(1802));
        } else if (Satisfies(privileges, required)) {
            return true;
        } else {
            ShowError(fw::Format(LoadResourceString(1803), {TrimRight(userName)}));
        }
    }
    return false;
}

bool TfrmMain::RunLogonDialog(std::string& userName, std::string& password, const uint8_t* aboutRecord,
                              const std::string& shownName) {
    userName.clear();
    password.clear();
    std::unique_ptr<TdlgLogon> dialog(fw::Create<TdlgLogon>(this));
    if (!shownName.empty()) {
        dialog->edtUserName->SetText(shownName);
        dialog->SetActiveControl(dialog->edtPassword);
    }
    if (aboutRecord != nullptr) {
        // The instrument's texts are in the program's own code page already; the reads stop at the fields' ends.
        dialog->lblUnitDescription->SetCaption(
            RecordText(aboutRecord, kAboutDescriptionOffset, kAboutDescriptionWidth));
        dialog->lblUnitSerialNum->SetCaption(RecordText(aboutRecord, kAboutSerialOffset, kAboutSerialWidth));
    }
    if (dialog->ShowModal() != fw::mrOk) {
        return false;
    }
    userName = dialog->edtUserName->Text();
    password = dialog->edtPassword->Text();
    return true;
}

bool GetExtendedInfoBlock(TfrmMain& form, const DeviceHandleHolder& device, uint32_t group, uint32_t item,
                          std::vector<uint8_t>& block, uint32_t& count) {
    block.clear();
    count = 0;
    DeviceHandle* const handle = device.Handle();
    uint32_t needed = 0;
    int32_t result = 0;
    {
        BusyScope busy(form);
        result = LibGetExtendedInfo(handle, kExtendedInfoDeviceType, group, item, nullptr, 0, &needed, &count, 0);
    }
    if (result != 0) {
        if (form.IsClosing()) {
            return false;
        }
        block.assign(needed, 0);
        if (group == kDataGroup && item == kDataItem && block.size() >= sizeof(uint32_t)) {
            // The entries' size, which the library checks before it fills them.
            SetRecordU32(block.data(), 0, kDataEntrySize);
        }
        BusyScope busy(form);
        result =
            LibGetExtendedInfo(handle, kExtendedInfoDeviceType, group, item, block.empty() ? nullptr : block.data(),
                               static_cast<uint32_t>(block.size()), &needed, &count, 0);
        if (result != 0 && needed < block.size()) {
            block.resize(needed);
        }
    }
    if (form.IsClosing()) {
        return false;
    }
    if (result != 0) {
        return true;
    }
    static_cast<void>(ReportLibraryError(&form, &device, false));
    return false;
}

bool TfrmMain::ProbeDeviceData(const DeviceHandleHolder& device) {
    BusyScope busy(*this);
    uint32_t needed = 0;
    uint32_t count = 0;
    if (LibGetExtendedInfo(device.Handle(), kExtendedInfoDeviceType, kDataGroup, kDataItem, nullptr, 0, &needed, &count,
                           0) == 0) {
        return false;
    }
    return LibGetExtendedInfo(device.Handle(), kExtendedInfoDeviceType, kSecondProbeGroup, kSecondProbeItem, nullptr, 0,
                              &needed, &count, 0) != 0;
}

bool TfrmMain::SaveDeviceReadingsFirst(const DeviceHandleHolder& device) {
    SizedRecord<kInformationRecordSize> information;
    SizedRecord<kFileRecordSize> file;
    int32_t result = 0;
    {
        BusyScope busy(*this);
        result = LibGetInfo(device.Handle(), information.Data(), nullptr, file.Data(), 0, nullptr, nullptr, nullptr, 1);
    }
    if (result == 0) {
        static_cast<void>(ReportLibraryError(this, &device, false));
        return false;
    }
    if (RecordU32(file.Data(), kFileReadingCountOffset) == 0) {
        return true;
    }
    if (fw::MessageBox(LoadResourceString(1214), LoadResourceString(1901), fw::MB_OKCANCEL | fw::MB_ICONINFORMATION) !=
        fw::IDOK) {
        return false;
    }

    // The proposed name: the instrument's serial number and description. An instrument without a description
    // (or a serial number) gets no name that starts or ends with a space.
    const std::string proposed = Trim(
        MakeFileNameSafe(RecordText(information.Data(), kInformationSerialOffset, kInformationSerialWidth) + " " +
                         RecordText(information.Data(), kInformationDescriptionOffset, kInformationDescriptionWidth)));
    std::string path = fw::TextToUtf8(proposed);
    const std::string filter = fw::Format(LoadResourceString(1104), {kDataFileExtension, kDataFileExtension});
    if (ShowSaveFileDialog(this, filter, path, kDataFileExtension) == 0 || path.empty()) {
        return false;
    }

    if (!ProbeDeviceData(device)) {
        static_cast<void>(ReportLibraryError(this, &device, false));
        return false;
    }
    SizedRecord<kSaveRecordSize> save;
    SetRecordU32(save.Data(), kSaveRecordKindOffset, kSaveDataFile);
    {
        BusyScope busy(*this);
        result = SaveReadingsFile(device, path, nullptr, save.Data(), kDataFileExtension, settings_.TemperatureScale());
    }
    if (result == 0) {
        static_cast<void>(ReportLibraryError(this, &device, false));
        return false;
    }
    settings_.AddRecentFile(path);
    return true;
}

} // namespace kx::app
