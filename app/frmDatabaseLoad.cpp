#include "app/frmDatabase.h"

#include "app/AppGlobals.h"
#include "app/DatabaseRecords.h"
#include "app/DeviceHandleHolder.h"
#include "app/LibraryApi.h"
#include "app/LibraryErrors.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Format.h"
#include "framework/Panel.h"
#include "framework/SpeedButton.h"
#include "framework/TreeView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kx::app {

using namespace records;
namespace {

// The display values of a new database, as slider positions: auto-off 5 steps (minutes), back light 15
// steps, contrast 225 (stored as the position itself).
constexpr double kNewAutoOff = 5.0;
constexpr double kNewBackLight = 15.0;
constexpr double kNewContrast = 225.0;

// Extended information of the thermometer: the database group and the user group.
constexpr uint32_t kDatabaseGroupClass = 1;
constexpr uint32_t kDatabaseGroupKind = 3;
constexpr uint32_t kUserGroupClass = 4;
constexpr uint32_t kUserGroupKind = 1;

// The download of a database asks the cancel question 1211 and needs the rights a readings download needs.
constexpr uint32_t kCancelDownloadQuestion = 1211;
constexpr uint16_t kDatabaseLogonMode = 2;

// The lists of blocks a database download reads once its instrument is found, as the library announces them: a
// logon without the dialog (the main window adds a dialog's rounds), the version, about and information records
// and the two groups. The bar's levels are those lists and the level before them.
constexpr uint32_t kDatabaseDownloadProgressLists = 33;
constexpr uint32_t kDatabaseDownloadProgressLevels = kDatabaseDownloadProgressLists + 1;

// Upper-cased for a comparison that ignores letter case (8-bit texts: only a-z change).
std::string UpperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

uint16_t NameLength(const std::string& name) {
    return static_cast<uint16_t>(std::min<size_t>(name.size(), UINT16_MAX));
}

// The top nodes of a tree by their text, for finding and adding without a walk over the tree.
class TopNodeIndex {
public:
    explicit TopNodeIndex(fw::TreeView& tree) : tree_(tree) {
        for (int i = 0; i < tree.TopCount(); ++i) {
            fw::TreeNode* node = tree.TopItem(i);
            nodes_.emplace(node->Text(), node);
        }
    }
    fw::TreeNode* FindOrAdd(const std::string& text) {
        auto [place, added] = nodes_.try_emplace(text, nullptr);
        if (added) {
            place->second = tree_.Add(nullptr, text);
        }
        return place->second;
    }

private:
    fw::TreeView& tree_;
    std::unordered_map<std::string, fw::TreeNode*> nodes_;
};

// The product and process/location of a pair as one key.
std::string PairKey(const std::string& product, const std::string& location) {
    std::string key;
    key.reserve(product.size() + 1 + location.size());
    key.append(product).push_back('\0');
    key.append(location);
    return key;
}

} // namespace

bool TfrmDatabase::OpenDatabase() {
    // The records start zeroed with their own sizes; the information and limits records carry the device type.
    SetRecordU32(information_.Data(), kRecordType, kDeviceTypeThermometer);
    SetRecordU32(limits_.Data(), kRecordType, kDeviceTypeThermometer);

    DeviceHandle* const handle =
        mode_ == EditorMode::kTemplate ? LibCreateTemplate(nullptr) : LibCreateDeviceEx(nullptr);
    if (handle == nullptr) {
        return false;
    }
    holder_ = std::make_unique<DeviceHandleHolder>(handle);

    if (!FileName().empty()) {
        return LoadTemplateFile() && ReadDeviceInfo();
    }

    switch (mode_) {
    case EditorMode::kInstrument: {
        BusyScope busy(mainForm_);
        SetInDeviceOperation(true);
        mainForm_.InitCallbackContext(kDatabaseDownloadProgressLevels, kCancelDownloadQuestion);
        bool opened = false;
        if (!mainForm_.ConnectDevice(*holder_, about_.Data())) {
            (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        } else {
            mainForm_.ExpectProgress(kDatabaseDownloadProgressLists);
            if (mainForm_.LogOnToDevice(*holder_, userName_, password_, privileges_, kDatabaseLogonMode)) {
                opened = ReadDeviceInfo();
            }
        }
        mainForm_.EndProgressPlan();
        SetInDeviceOperation(false);
        return opened;
    }
    case EditorMode::kReadOnly: {
        void* channelList[] = {channels_.Data()};
        if (LibGetInfo(handle, information_.Data(), settings_.Data(), file_.Data(), 1, channelList, display_.Data(),
                       limits_.Data(), 0) == 0) {
            (void)ReportLibraryError(&mainForm_, holder_.get(), false);
            return false;
        }
        ShowDeviceSettings();
        return true;
    }
    case EditorMode::kTemplate:
        break;
    }

    // A new database from the library's defaults: the scale word left for the library to fill.
    SetRecordU16(display_.Data(), display::kScale, 0);
    void* channelList[] = {channels_.Data()};
    if (LibGetInfo(handle, information_.Data(), settings_.Data(), file_.Data(), 1, channelList, display_.Data(),
                   limits_.Data(), 0) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }
    DatabaseGroupView group;
    uint32_t count = 0;
    if (!ReadDatabaseGroup(group, count)) {
        return false;
    }
    // The record holds the values in the instrument's units, a slider position times its step (a record that
    // gives no step: the position itself).
    void* display = display_.Data();
    SetRecordDouble(display, display::kAutoOff,
                    InstrumentUnits(kNewAutoOff, RecordDouble(display, display::kAutoOffStep)));
    SetRecordDouble(display, display::kBackLight,
                    InstrumentUnits(kNewBackLight, RecordDouble(display, display::kBackLightStep)));
    SetRecordDouble(display_.Data(), display::kContrast, kNewContrast);
    // The editor's scale comes from the display record: taken before the pairs are converted to it.
    ShowDeviceSettings();
    BuildTrees(&group, nullptr);
    return true;
}

bool TfrmDatabase::ReadDeviceInfo() {
    DeviceHandle* const handle = holder_->Handle();
    if (LibGetVersionInfo(handle, version_.Data()) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }
    const uint32_t deviceType = RecordU32(version_.Data(), kVersionDeviceTypeOffset);
    if (deviceType != kDeviceTypeThermometer && deviceType != kDeviceTypeTemplate) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", deviceType);
        fw::MessageBox(fw::Format(LoadResourceString(1801), {std::string(hex)}), LoadResourceString(1901),
                       fw::MB_OK | fw::MB_ICONERROR);
        return false;
    }
    // The library takes the channel records as a list of pointers, one per channel asked for.
    void* channelList[] = {channels_.Data()};
    // The file record tells whether a file may only be viewed; an instrument's would cost the whole readings
    // memory (its first reading's time), which the editor never shows, so it is not asked of an instrument.
    void* const file = FileName().empty() ? nullptr : file_.Data();
    if (LibGetAboutInfo(handle, about_.Data(), 0) == 0 ||
        LibGetInfo(handle, information_.Data(), settings_.Data(), file, 1, channelList, display_.Data(), limits_.Data(),
                   0) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }
    if (!FileName().empty() && RecordU32(file_.Data(), file::kReadingCount) != 0) {
        mode_ = EditorMode::kReadOnly;
    }
    ShowDeviceSettings();

    DatabaseGroupView database;
    uint32_t entries = 0;
    if (!ReadDatabaseGroup(database, entries)) {
        return false;
    }
    std::vector<DatabaseUser> users;
    uint32_t userRecords = 0;
    if (!ReadUserGroup(users, userRecords)) {
        return false;
    }
    BuildTrees(&database, &users);
    return true;
}

bool TfrmDatabase::LoadTemplateFile() {
    SizedRecord<kFileAttributesSize> attributes;
    const std::string& path = FileName();
    if (LibGetFileAttributes(holder_->Handle(), path.c_str(), attributes.Data()) == 0 ||
        LibLoadFile(holder_->Handle(), path.c_str(), "", 0) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }
    return true;
}

bool TfrmDatabase::ReadDatabaseGroup(DatabaseGroupView& group, uint32_t& count) {
    std::vector<uint8_t> block;
    count = 0;
    if (!GetExtendedInfoBlock(mainForm_, *holder_, kDatabaseGroupClass, kDatabaseGroupKind, block, count)) {
        return false;
    }
    group = DecodeDatabaseGroup(block.data(), block.size(), count);
    entryCount_ = count;
    return true;
}

bool TfrmDatabase::ReadUserGroup(std::vector<DatabaseUser>& users, uint32_t& count) {
    std::vector<uint8_t> block;
    count = 0;
    if (!GetExtendedInfoBlock(mainForm_, *holder_, kUserGroupClass, kUserGroupKind, block, count)) {
        return false;
    }
    users = DecodeUserGroup(block.data(), block.size(), count);
    userRecordCount_ = count;
    return true;
}

void TfrmDatabase::BuildTrees(const DatabaseGroupView* database, const std::vector<DatabaseUser>* users) {
    const uint16_t mostLocations = RecordU16(limits_.Data(), limits::kMostLocations);
    const uint16_t mostProducts = RecordU16(limits_.Data(), limits::kMostProducts);
    const uint16_t mostUsers = RecordU16(limits_.Data(), limits::kMostUsers);
    locationNameWidth_ = RecordU16(limits_.Data(), limits::kLocationWidth);
    productNameWidth_ = RecordU16(limits_.Data(), limits::kProductWidth);

    if (database != nullptr) {
        capabilityFlags_ = database->capabilityFlags;
        locationFirst_ = (database->orientationFlags & kDatabaseLocationFirst) != 0;
        manualOrder_ = (database->orientationFlags & kDatabaseManualOrder) != 0;
        const bool orientable = (capabilityFlags_ & kDatabaseLocationFirst) != 0;
        btnLocationFirst->SetEnabled(orientable);
        btnProductFirst->SetEnabled(orientable);
        btnLocationFirst->SetDown(locationFirst_);
        btnProductFirst->SetDown(!locationFirst_);
        const bool toolbars = (capabilityFlags_ & (kDatabaseLocationFirst | kDatabaseManualOrder)) != 0;
        pnlTBProducts->SetVisible(toolbars);
        pnlTBLocations->SetVisible(toolbars);

        // The pairs go in in the instrument's order; the trees are sorted once they are complete.
        trvProduct->SetSortType(fw::TreeSortType::stNone);
        trvLocation->SetSortType(fw::TreeSortType::stNone);
        trvProduct->BeginUpdate();
        trvLocation->BeginUpdate();

        // A maximum of 0 (a record that does not tell) sets no limit.
        size_t limit = database->records.size();
        if (mostProducts != 0 && mostLocations != 0) {
            limit = std::min<size_t>(limit, size_t{mostProducts} * mostLocations);
        }

        TopNodeIndex products(*trvProduct);
        TopNodeIndex locations(*trvLocation);
        std::unordered_set<std::string> pairs;
        for (int i = 0; i < trvProduct->TopCount(); ++i) {
            const fw::TreeNode* top = trvProduct->TopItem(i);
            for (int j = 0; j < top->Count(); ++j) {
                pairs.insert(PairKey(top->Text(), top->Item(j)->Text()));
            }
        }
        std::vector<std::string> actions;
        std::unordered_set<std::string> actionNames;
        for (int i = 0; i < trvCorrectiveActions->TopCount(); ++i) {
            actionNames.insert(trvCorrectiveActions->TopItem(i)->Text());
        }

        for (size_t i = 0; i < limit; ++i) {
            const DatabaseRecordView& record = database->records[i];
            locationNameWidth_ = std::max(locationNameWidth_, NameLength(record.locationName));
            productNameWidth_ = std::max(productNameWidth_, NameLength(record.productName));
            const std::string& product = record.productName;
            const std::string& location = record.locationName;

            // A pair with one name empty stands for an item without a partner: its top node only, in its own
            // tree. A record with neither name stands for nothing.
            if (product.empty() || location.empty()) {
                if (!product.empty()) {
                    products.FindOrAdd(product);
                } else if (!location.empty()) {
                    locations.FindOrAdd(location);
                }
                continue;
            }
            // The same pair a second time is dropped, with its corrective actions.
            if (!pairs.insert(PairKey(product, location)).second) {
                if (locationFirst_) {
                    locations.FindOrAdd(location);
                } else {
                    products.FindOrAdd(product);
                }
                continue;
            }
            auto* entry = new DatabaseEntry(EntryFromRecord(record, scale_));
            if (locationFirst_) {
                trvLocation->AddChild(locations.FindOrAdd(location), product, entry);
                trvProduct->AddChild(products.FindOrAdd(product), location, entry);
            } else {
                trvProduct->AddChild(products.FindOrAdd(product), location, entry);
                trvLocation->AddChild(locations.FindOrAdd(location), product, entry);
            }
            if (record.correctiveActions) {
                for (const std::string& name : *record.correctiveActions) {
                    if (actionNames.insert(name).second) {
                        actions.push_back(name);
                    }
                }
            }
        }
        entryCount_ = static_cast<uint32_t>(database->records.size());
        trvLocation->EndUpdate();
        trvProduct->EndUpdate();

        trvCorrectiveActions->BeginUpdate();
        for (const std::string& name : actions) {
            trvCorrectiveActions->Add(nullptr, name);
        }
        trvCorrectiveActions->EndUpdate();
        correctiveActionsStale_ = true;
        productCount_ = static_cast<uint16_t>(trvProduct->TopCount());
        locationCount_ = static_cast<uint16_t>(trvLocation->TopCount());
    }

    edtProductLocationName->SetMaxLength(locationNameWidth_);
    edtLocationName->SetMaxLength(locationNameWidth_);
    edtProductName->SetMaxLength(productNameWidth_);
    edtLocationProductName->SetMaxLength(productNameWidth_);

    if (users != nullptr) {
        size_t limit = users->size();
        if (mostUsers != 0) {
            limit = std::min<size_t>(limit, mostUsers);
        }
        std::unordered_set<std::string> names;
        for (int i = 0; i < trvUser->TopCount(); ++i) {
            names.insert(trvUser->TopItem(i)->Text());
        }
        const std::string loggedOn = UpperCased(userName_);
        trvUser->BeginUpdate();
        for (size_t i = 0; i < limit; ++i) {
            const DatabaseUser& user = (*users)[i];
            if (mode_ == EditorMode::kInstrument && !loggedOn.empty() && UpperCased(user.name) == loggedOn) {
                userNumber_ = user.userNumber;
            }
            if (names.insert(user.name).second) {
                trvUser->Add(nullptr, user.name, new DatabaseUser(user));
            }
        }
        trvUser->EndUpdate();
        userRecordCount_ = static_cast<uint32_t>(users->size());
        userCount_ = static_cast<uint16_t>(trvUser->TopCount());
    }

    if ((capabilityFlags_ & kDatabaseManualOrder) != 0) {
        ApplySortOrder(manualOrder_);
    }
    SortTrees();
    if (trvUser->SortType() == fw::TreeSortType::stText) {
        trvUser->AlphaSort();
    } else {
        trvUser->SetSortType(fw::TreeSortType::stText);
    }
    modified_ = false;
}

} // namespace kx::app
