#include "app/frmDatabase.h"

#include "app/AppGlobals.h"
#include "app/DatabaseRecords.h"
#include "app/DeviceHandleHolder.h"
#include "app/LibraryApi.h"
#include "app/LibraryErrors.h"
#include "app/frmMain.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Format.h"
#include "framework/TreeView.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kx::app {

using namespace records;

namespace {

constexpr uint32_t kLimitsRecordType = 7;
// The capability flags in the database group's header.
constexpr size_t kHeaderCapabilityOffset = offsetof(KxDatabaseHeader, supportedFlags);

// Hardware family and the first firmware revision of that family that stores corrective actions.
constexpr uint16_t kFamilyWithoutActions = 1;
constexpr uint16_t kFirstRevisionWithActions = 20;

// Texts of the checks.
constexpr uint32_t kIdLocations = 1203;
constexpr uint32_t kIdProducts = 1205;
constexpr uint32_t kIdBlankPins = 1231;
constexpr uint32_t kIdSharedPins = 1232;
constexpr uint32_t kIdCannotSave = 1233;
constexpr uint32_t kIdCannotUpload = 1234;
constexpr uint32_t kIdBlankNames = 1235;
constexpr uint32_t kIdKindUnder = 1236;
constexpr uint32_t kIdActionKind = 1237;
constexpr uint32_t kIdUpperBelowLower = 1811;
constexpr uint32_t kIdContinueOrphans = 1881;
constexpr uint32_t kIdUpToCount = 1882;
constexpr uint32_t kIdLocationsWithoutProducts = 1883;
constexpr uint32_t kIdProductsWithoutLocations = 1884;
constexpr uint32_t kIdUnusedCorrectiveActions = 1238;
constexpr uint32_t kIdUpToUsers = 1885;
constexpr uint32_t kIdTooManyItems = 1886;
constexpr uint32_t kIdTitle = 1901;
constexpr uint32_t kIdUnsupportedOptions = 1941;
constexpr uint32_t kIdLocationFirstOption = 1942;
constexpr uint32_t kIdManualOrderOption = 1943;
constexpr uint32_t kIdNamesTooLong = 1944;
constexpr uint32_t kIdUpToCharacters = 1945;
constexpr uint32_t kIdContinueCapacity = 1946;
constexpr uint32_t kIdLocationKind = 1951;
constexpr uint32_t kIdUserKind = 1952;
constexpr uint32_t kIdProductKind = 1953;
constexpr uint32_t kIdNoCorrectiveActions = 1963;

// Names joined by ", ", the list ended by Ending.
std::string JoinNames(const std::vector<std::string>& names, const char* ending) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += names[i];
    }
    return text + ending;
}

// Items each on a line of its own ("\n\t - item"), separated by ",", the last one ending with ".\n".
std::string ItemLines(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += "\n\t - ";
        text += items[i];
        text += i + 1 < items.size() ? "," : ".\n";
    }
    return text;
}

// Adds a paragraph to a message, an empty line between paragraphs.
void AddParagraph(std::string& message, const std::string& paragraph) {
    if (!message.empty()) {
        message += "\n\n";
    }
    message += paragraph;
}

// The instrument's limits record, asked of the instrument alone.
bool ReadInstrumentLimits(DeviceHandleHolder& device, SizedRecord<kLimitsRecordSize>& limits) {
    SetRecordU32(limits.Data(), 4, kLimitsRecordType);
    return LibGetInfo(device.Handle(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, limits.Data(), 1) != 0;
}

// The name-length items of a limits record: each kind of name (processes/locations, products, users) once
// when one of its names is longer than the instrument shows. A width of 0 sets no limit.
std::vector<std::string> NameLengthItems(const TfrmDatabase& form, const void* limits) {
    struct Kind {
        const fw::TreeView* tree;
        bool measureEmptyTops;
        size_t widthOffset;
        uint32_t kindId;
    };
    const Kind kinds[] = {
        {form.trvLocation, form.LocationFirst(), limits::kLocationDisplay, kIdLocationKind},
        {form.trvProduct, !form.LocationFirst(), limits::kProductDisplay, kIdProductKind},
        {form.trvUser, true, limits::kUserDisplay, kIdUserKind},
    };
    std::vector<std::string> items;
    for (const Kind& kind : kinds) {
        const uint16_t width = RecordU16(limits, kind.widthOffset);
        if (width == 0 || kind.tree == nullptr) {
            continue;
        }
        for (int i = 0; i < kind.tree->TopCount(); ++i) {
            const fw::TreeNode* node = kind.tree->TopItem(i);
            if (!node->HasChildren() && !kind.measureEmptyTops) {
                continue;
            }
            // Measured as it is written: without leading and trailing blanks.
            if (NormaliseItemName(node->Text()).size() > width) {
                items.push_back(fw::Format(LoadResourceString(kIdUpToCharacters),
                                           {static_cast<int>(width), LoadResourceString(kind.kindId)}));
                break;
            }
        }
    }
    return items;
}

// True when every pair holds specifications that are numbers. A file or an instrument may hand over values
// that are not (or a conversion of scale may overflow), and such a value is never written back.
bool PairSpecificationsFinite(const fw::TreeView* tree) {
    if (tree == nullptr) {
        return true;
    }
    for (int i = 0; i < tree->TopCount(); ++i) {
        for (const fw::TreeNode* child = tree->TopItem(i)->GetFirstChild(); child != nullptr;
             child = child->GetNextSibling()) {
            const auto* entry = static_cast<const DatabaseEntry*>(child->Data());
            if (entry != nullptr && (!std::isfinite(entry->lowerSpec) || !std::isfinite(entry->upperSpec))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool TfrmDatabase::ValidateSpecRange() {
    // Every pair is a child in both trees, so one tree's pairs are all of them.
    if (!PairSpecificationsFinite(trvProduct)) {
        (void)fw::MessageBox(LoadResourceString(kIdUpperBelowLower), LoadResourceString(kIdTitle),
                             fw::MB_OK | fw::MB_ICONERROR);
        return false;
    }
    widgets::TZivPictureField* lower = nullptr;
    widgets::TZivPictureField* upper = nullptr;
    fw::TreeView* tree = nullptr;
    switch (ActivePageTag()) {
    case kPageProducts:
        tree = trvProduct;
        lower = edtProductLowerSpec;
        upper = edtProductUpperSpec;
        break;
    case kPageLocations:
        tree = trvLocation;
        lower = edtLocationLowerSpec;
        upper = edtLocationUpperSpec;
        break;
    default:
        return true;
    }
    if (tree == nullptr || lower == nullptr || upper == nullptr || tree->Selected() == nullptr ||
        tree->Selected()->Data() == nullptr) {
        return true;
    }
    const double low = lower->GetAsFloat();
    const double high = upper->GetAsFloat();
    // A value that is not a number can never be a valid limit.
    if (std::isfinite(low) && std::isfinite(high) && high >= low) {
        return true;
    }
    (void)fw::MessageBox(LoadResourceString(kIdUpperBelowLower), LoadResourceString(kIdTitle),
                         fw::MB_OK | fw::MB_ICONERROR);
    return false;
}

bool TfrmDatabase::CheckPinCodes(bool forSaving) {
    if (trvUser == nullptr) {
        return true;
    }
    const auto isBlank = [](const std::string& pin) { return pin.find_first_not_of(' ') == std::string::npos; };
    std::unordered_map<std::string, int> uses;
    for (int i = 0; i < trvUser->TopCount(); ++i) {
        const auto* user = static_cast<const DatabaseUser*>(trvUser->TopItem(i)->Data());
        if (user != nullptr && !isBlank(user->pinCode)) {
            ++uses[user->pinCode];
        }
    }
    std::vector<std::string> blank;
    std::vector<std::string> shared;
    for (int i = 0; i < trvUser->TopCount(); ++i) {
        const fw::TreeNode* node = trvUser->TopItem(i);
        const auto* user = static_cast<const DatabaseUser*>(node->Data());
        if (user == nullptr) {
            continue;
        }
        if (isBlank(user->pinCode)) {
            blank.push_back(node->Text());
        } else if (uses[user->pinCode] > 1) {
            shared.push_back(node->Text());
        }
    }
    if (blank.empty() && shared.empty()) {
        return true;
    }
    const std::string blankPart = blank.empty() ? "" : LoadResourceString(kIdBlankPins) + JoinNames(blank, ".\n");
    const std::string sharedPart = shared.empty() ? "" : LoadResourceString(kIdSharedPins) + JoinNames(shared, ".\n");
    const std::string message =
        fw::Format("%s%s%s", {blankPart, sharedPart, LoadResourceString(forSaving ? kIdCannotSave : kIdCannotUpload)});
    (void)fw::MessageBox(message, LoadResourceString(kIdTitle), fw::MB_OK | fw::MB_ICONERROR);
    return false;
}

bool TfrmDatabase::CheckBlankNames(bool forSaving) {
    // Blank as it would be written: nothing left once the leading and trailing blanks go.
    const auto blank = [](const fw::TreeNode* node) { return NormaliseItemName(node->Text()).empty(); };
    std::vector<std::string> entries;
    // A pair's child in one tree is the other tree's top node of its name: the product tree names every blank
    // product and every blank process/location of a product; the process/location tree adds the blank ones
    // that have no product (and so no node in the product tree).
    if (trvProduct != nullptr) {
        for (int i = 0; i < trvProduct->TopCount(); ++i) {
            const fw::TreeNode* top = trvProduct->TopItem(i);
            if (blank(top)) {
                entries.push_back(LoadResourceString(kIdProductKind));
            }
            for (const fw::TreeNode* child = top->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
                if (blank(child)) {
                    entries.push_back(fw::Format(LoadResourceString(kIdKindUnder),
                                                 {LoadResourceString(kIdLocationKind), top->Text()}));
                }
            }
        }
    }
    if (trvLocation != nullptr) {
        for (int i = 0; i < trvLocation->TopCount(); ++i) {
            const fw::TreeNode* top = trvLocation->TopItem(i);
            if (blank(top) && !top->HasChildren()) {
                entries.push_back(LoadResourceString(kIdLocationKind));
            }
        }
    }
    for (const auto& [tree, kindId] :
         {std::pair{trvUser, kIdUserKind}, std::pair{trvCorrectiveActions, kIdActionKind}}) {
        for (int i = 0; tree != nullptr && i < tree->TopCount(); ++i) {
            if (blank(tree->TopItem(i))) {
                entries.push_back(LoadResourceString(kindId));
            }
        }
    }
    if (entries.empty()) {
        return true;
    }
    const std::string message = fw::Format("%s%s%s", {LoadResourceString(kIdBlankNames), JoinNames(entries, ".\n"),
                                                      LoadResourceString(forSaving ? kIdCannotSave : kIdCannotUpload)});
    (void)fw::MessageBox(message, LoadResourceString(kIdTitle), fw::MB_OK | fw::MB_ICONERROR);
    return false;
}

bool TfrmDatabase::CollectOrphanNames(std::string& names) {
    // The tree that is not written from: its top nodes without partners are not in the other one.
    const fw::TreeView* tree = locationFirst_ ? trvProduct : trvLocation;
    std::vector<std::string> orphans;
    if (tree != nullptr) {
        for (int i = 0; i < tree->TopCount(); ++i) {
            const fw::TreeNode* node = tree->TopItem(i);
            // A node without a name is never written, so nothing of it is lost.
            if (!node->HasChildren() && !node->Text().empty()) {
                orphans.push_back(node->Text());
            }
        }
    }
    if (orphans.empty()) {
        names.clear();
        return true;
    }
    names = JoinNames(orphans, ".");
    return false;
}

bool TfrmDatabase::CollectUnusedCorrectiveActions(std::string& names) {
    // A corrective action is stored only in the lists of the pairs it is chosen for.
    std::unordered_set<std::string> chosen;
    for (const fw::TreeNode* node = trvProduct->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        const auto* entry = node->Level() > 0 ? static_cast<const DatabaseEntry*>(node->Data()) : nullptr;
        if (entry != nullptr && entry->correctiveActions) {
            chosen.insert(entry->correctiveActions->begin(), entry->correctiveActions->end());
        }
    }
    std::vector<std::string> unused;
    for (int i = 0; i < trvCorrectiveActions->TopCount(); ++i) {
        const std::string& name = trvCorrectiveActions->TopItem(i)->Text();
        if (!name.empty() && chosen.count(name) == 0) {
            unused.push_back(name);
        }
    }
    if (unused.empty()) {
        names.clear();
        return true;
    }
    names = JoinNames(unused, ".");
    return false;
}

bool TfrmDatabase::ConfirmOrphans() {
    std::string text;
    std::string names;
    if (!CollectOrphanNames(names)) {
        const uint32_t warning = locationFirst_ ? kIdProductsWithoutLocations : kIdLocationsWithoutProducts;
        text += fw::Format(LoadResourceString(warning), {names});
    }
    if (!CollectUnusedCorrectiveActions(names)) {
        text += fw::Format(LoadResourceString(kIdUnusedCorrectiveActions), {names});
    }
    if (text.empty()) {
        return true;
    }
    text += LoadResourceString(kIdContinueOrphans);
    return fw::MessageBox(text, LoadResourceString(kIdTitle), fw::MB_YESNO | fw::MB_ICONWARNING) == fw::IDYES;
}

bool TfrmDatabase::CheckDeviceCapacity(DeviceHandleHolder& device) {
    std::string message;

    // Options of the database the instrument may not support. When its database group cannot be read, only
    // this step is left out (the failure is reported, unless cancelled).
    if (locationFirst_ || manualOrder_) {
        std::vector<uint8_t> block;
        uint32_t count = 0;
        if (GetExtendedInfoBlock(mainForm_, device, 1, 3, block, count)) {
            // The capability flags of the group's header; a block too short for them supports nothing.
            const uint32_t capability = block.size() >= kHeaderCapabilityOffset + sizeof(uint32_t)
                                            ? RecordU32(block.data(), kHeaderCapabilityOffset)
                                            : 0;
            std::vector<std::string> options;
            if (locationFirst_ && (capability & kDatabaseLocationFirst) == 0) {
                options.push_back(LoadResourceString(kIdLocationFirstOption));
            }
            if (manualOrder_ && (capability & kDatabaseManualOrder) == 0) {
                options.push_back(LoadResourceString(kIdManualOrderOption));
            }
            if (!options.empty()) {
                AddParagraph(message, fw::Format(LoadResourceString(kIdUnsupportedOptions), {ItemLines(options)}));
            }
        }
    }

    // The instrument's limits. Without them the counts and names cannot be compared; what was found so far is
    // still asked about.
    SizedRecord<kLimitsRecordSize> limits;
    if (ReadInstrumentLimits(device, limits)) {
        // Counts: a maximum of 0 sets no limit.
        const auto over = [&limits](size_t offset, const fw::TreeView* tree) {
            const uint16_t maximum = RecordU16(limits.Data(), offset);
            return maximum != 0 && tree != nullptr && tree->TopCount() > maximum;
        };
        std::vector<std::string> counts;
        if (over(limits::kMostLocations, trvLocation)) {
            counts.push_back(fw::Format(LoadResourceString(kIdUpToCount),
                                        {static_cast<int>(RecordU16(limits.Data(), limits::kMostLocations)),
                                         LoadResourceString(kIdLocations)}));
        }
        if (over(limits::kMostProducts, trvProduct)) {
            counts.push_back(fw::Format(
                LoadResourceString(kIdUpToCount),
                {static_cast<int>(RecordU16(limits.Data(), limits::kMostProducts)), LoadResourceString(kIdProducts)}));
        }
        if (over(limits::kMostUsers, trvUser)) {
            counts.push_back(fw::Format(LoadResourceString(kIdUpToUsers),
                                        {static_cast<int>(RecordU16(limits.Data(), limits::kMostUsers))}));
        }
        if (!counts.empty()) {
            AddParagraph(message, fw::Format(LoadResourceString(kIdTooManyItems), {ItemLines(counts)}));
        }

        const std::vector<std::string> names = NameLengthItems(*this, limits.Data());
        if (!names.empty()) {
            AddParagraph(message, fw::Format(LoadResourceString(kIdNamesTooLong), {ItemLines(names)}));
        }

        // Corrective actions on an instrument whose firmware cannot store them.
        if (trvCorrectiveActions != nullptr && trvCorrectiveActions->Count() > 0) {
            SizedRecord<kVersionRecordSize> version;
            if (LibGetVersionInfo(device.Handle(), version.Data()) == 0) {
                (void)ReportLibraryError(&mainForm_, &device, false);
            } else if (RecordU32(version.Data(), kVersionDeviceTypeOffset) == kDeviceTypeThermometer &&
                       RecordU16(version.Data(), kVersionHardwareFamilyOffset) == kFamilyWithoutActions &&
                       RecordU16(version.Data(), kVersionFirmwareRevisionOffset) < kFirstRevisionWithActions) {
                AddParagraph(message, LoadResourceString(kIdNoCorrectiveActions));
            }
        }
    }

    if (message.empty()) {
        return true;
    }
    AddParagraph(message, LoadResourceString(kIdContinueCapacity));
    return fw::MessageBox(message, LoadResourceString(kIdTitle), fw::MB_YESNO | fw::MB_ICONWARNING) == fw::IDYES;
}

bool TfrmDatabase::CheckNameLengths(DeviceHandleHolder& device, std::string& message) {
    SizedRecord<kLimitsRecordSize> limits;
    if (!ReadInstrumentLimits(device, limits)) {
        return true;
    }
    const std::vector<std::string> items = NameLengthItems(*this, limits.Data());
    if (items.empty()) {
        return true;
    }
    AddParagraph(message, fw::Format(LoadResourceString(kIdNamesTooLong), {ItemLines(items)}));
    return false;
}

} // namespace kx::app
