// The checks the database editor runs before a save or an upload: upper limit not below lower, the users' PIN
// codes, the items that would be lost, and what the attached instrument can hold and show (over the simulated
// thermometer, and over the stand-in library where the instrument cannot be made to fail as needed).
#include "app/AppGlobals.h"
#include "app/DeviceHandleHolder.h"
#include "app/LibraryApi.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/ButtonBar.h"
#include "tests/app/DatabaseEditorFixture.h"
#include "tests/app/StartedMainWindow.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kx::app {
namespace {

using test::DatabaseEditorFixture;

const std::string kQuestion = "Do you want to continue?";

// A pair of a model built in code: product, process/location (either may be empty), specifications (°C).
struct PairSpec {
    PairSpec(const char* productName, const char* locationName, double lowerSpec = 0.0, double upperSpec = 0.0)
        : product(productName), location(locationName), lower(lowerSpec), upper(upperSpec) {}
    std::string product;
    std::string location;
    double lower;
    double upper;
};

// A database group as the library hands it over, made of pairs.
DatabaseGroupView Model(std::initializer_list<PairSpec> pairs, uint32_t orientation = 0, uint32_t capability = 3) {
    DatabaseGroupView group;
    group.orientationFlags = orientation;
    group.capabilityFlags = capability;
    for (const PairSpec& pair : pairs) {
        DatabaseRecordView record;
        record.productName = pair.product;
        record.locationName = pair.location;
        record.lowerSpec = pair.lower;
        record.upperSpec = pair.upper;
        group.records.push_back(record);
    }
    return group;
}

// Users with names and PIN codes, in that order.
std::vector<DatabaseUser> Users(std::initializer_list<std::pair<const char*, const char*>> users) {
    std::vector<DatabaseUser> list;
    for (const auto& [name, pin] : users) {
        DatabaseUser user;
        user.userNumber = static_cast<uint16_t>(list.size() + 1);
        user.name = name;
        user.pinCode = pin;
        list.push_back(user);
    }
    return list;
}

// --- Checks of the model alone ---

class DatabaseEditorChecks : public DatabaseEditorFixture {
protected:
    // An editor holding the model, built as the loading builds it (the checks need no source).
    TfrmDatabase* Editor(const DatabaseGroupView& group, const std::vector<DatabaseUser>& users = {}) {
        auto* editor = test::UnopenedEditor(*main);
        editor->BuildTrees(&group, &users);
        place.boxes.clear();
        place.answers.clear();
        return editor;
    }

    std::vector<test::RecordedBox>& Boxes() { return place.boxes; }
};

TEST_F(DatabaseEditorChecks, PinCodes) {
    struct Case {
        const char* name;
        std::vector<DatabaseUser> users;
        bool forSaving;
        const char* message; // null: passes without a box
    };
    const Case cases[] = {
        {"unique", Users({{"Anna", "1111"}, {"Bob", "2222"}}), true, nullptr},
        {"blank, save", Users({{"Anna", "1111"}, {"Bob", ""}, {"Carl", " "}}), true,
         "The following user(s) have blank Pin Codes:\nBob, Carl.\nUnable to save database template file."},
        {"shared, upload", Users({{"Anna", "1111"}, {"Bob", "1111"}, {"Carl", "2222"}}), false,
         "The following user(s) have non-unique Pin Codes:\nAnna, Bob.\nUnable to upload database to Kestralogix."},
        {"both", Users({{"Anna", "1111"}, {"Bob", ""}, {"Carl", "1111"}}), true,
         "The following user(s) have blank Pin Codes:\nBob.\nThe following user(s) have non-unique Pin "
         "Codes:\nAnna, Carl.\nUnable to save database template file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}}), c.users);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->CheckPinCodes(c.forSaving), c.message == nullptr);
        if (c.message == nullptr) {
            EXPECT_TRUE(Boxes().empty());
            continue;
        }
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, c.message);
        EXPECT_EQ(Boxes()[0].caption, LoadResourceString(1901));
        EXPECT_EQ(Boxes()[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    }
}

TEST_F(DatabaseEditorChecks, OrphansByOrientation) {
    struct Case {
        const char* name;
        DatabaseGroupView group;
        const char* message; // null: nothing would be lost
    };
    const Case cases[] = {
        // Product-first: a product without processes/locations is kept; nothing is asked.
        {"product alone", Model({{"Soup", "Kitchen"}, {"Bread", ""}}), nullptr},
        {"one location", Model({{"Soup", "Kitchen"}, {"", "Store"}}),
         "The following process(es)/location(s) have no products:\nStore.\nThese process(es)/location(s) will be "
         "lost.  Do you want to continue?"},
        {"two locations", Model({{"", "Yard"}, {"Soup", "Kitchen"}, {"", "Store"}}),
         "The following process(es)/location(s) have no products:\nStore, Yard.\nThese process(es)/location(s) "
         "will be lost.  Do you want to continue?"},
        // Process/location-first: the products without a partner are the ones lost.
        {"one product", Model({{"Soup", "Kitchen"}, {"Bread", ""}, {"", "Store"}}, kDatabaseLocationFirst),
         "The following product(s) have no processes/locations:\nBread.\nThese product(s) will be lost.  Do you "
         "want to continue?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = Editor(c.group);
        std::string names;
        EXPECT_EQ(editor->CollectOrphanNames(names), c.message == nullptr);
        // No refuses, Yes lets the save or upload go on; the same warning each time.
        EXPECT_EQ(editor->ConfirmOrphans(), c.message == nullptr);
        place.answers.push_back(fw::IDYES);
        EXPECT_TRUE(editor->ConfirmOrphans());
        if (c.message == nullptr) {
            EXPECT_TRUE(Boxes().empty());
            continue;
        }
        ASSERT_EQ(Boxes().size(), 2u);
        for (const test::RecordedBox& box : Boxes()) {
            EXPECT_EQ(box.text, c.message);
            EXPECT_EQ(box.flags, fw::MB_YESNO | fw::MB_ICONWARNING);
        }
    }
}

// A corrective action chosen for no pair cannot be kept (an action is stored only with its pairs): the warning
// before a save or upload names it, beside the items without a partner when there are some too, in one
// question; No stops the save or upload.
TEST_F(DatabaseEditorChecks, CorrectiveActionsChosenForNoPairAreNamed) {
    struct Case {
        const char* name;
        DatabaseGroupView group;
        std::vector<std::string> actions; // the corrective actions page, in order
        const char* message;              // null: nothing would be lost
    };
    DatabaseGroupView withAction = Model({{"Soup", "Kitchen"}});
    withAction.records[0].correctiveActions = std::vector<std::string>{"Reheat"};
    DatabaseGroupView withStore = Model({{"Soup", "Kitchen"}, {"", "Store"}});
    withStore.records[0].correctiveActions = std::vector<std::string>{"Reheat"};
    const Case cases[] = {
        {"every action chosen", withAction, {"Reheat"}, nullptr},
        {"two chosen for no pair",
         withAction,
         {"Reheat", "Discard", "Chill"},
         "The following corrective action(s) are not chosen for any product and process/location:\nChill, "
         "Discard.\nThese corrective action(s) will be lost.  Do you want to continue?"},
        {"and a location without products",
         withStore,
         {"Reheat", "Discard"},
         "The following process(es)/location(s) have no products:\nStore.\nThese process(es)/location(s) will be "
         "lost.  The following corrective action(s) are not chosen for any product and process/location:\n"
         "Discard.\nThese corrective action(s) will be lost.  Do you want to continue?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = Editor(c.group);
        for (const std::string& action : c.actions) {
            if (editor->trvCorrectiveActions->FindTopNode(action) == nullptr) {
                editor->trvCorrectiveActions->Add(nullptr, action);
            }
        }
        std::string names;
        EXPECT_EQ(editor->CollectUnusedCorrectiveActions(names), c.message == nullptr);
        place.answers.push_back(fw::IDNO);
        EXPECT_EQ(editor->ConfirmOrphans(), c.message == nullptr);
        if (c.message == nullptr) {
            EXPECT_TRUE(Boxes().empty());
            place.answers.clear();
            continue;
        }
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, c.message);
        EXPECT_EQ(Boxes()[0].flags, fw::MB_YESNO | fw::MB_ICONWARNING);
    }
}

TEST_F(DatabaseEditorChecks, SpecificationRange) {
    struct Case {
        int page;
        double lower;
        double upper;
        bool passes;
    };
    const Case cases[] = {
        {kPageProducts, 5.0, 5.0, true},  {kPageProducts, 5.0, 4.9, false},   {kPageProducts, -20.0, 10.0, true},
        {kPageLocations, 3.5, 3.5, true}, {kPageLocations, 8.0, -8.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " " << c.lower << ".." << c.upper);
        TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen", 1.0, 2.0}}));
        ASSERT_NE(editor, nullptr);
        const bool products = c.page == kPageProducts;
        editor->btbDatabase->SetActivePage(products ? editor->bpgProduct : editor->bpgLocation);
        ASSERT_EQ(editor->ActivePageTag(), c.page);
        fw::TreeView* tree = products ? editor->trvProduct : editor->trvLocation;
        widgets::TZivPictureField* lower = products ? editor->edtProductLowerSpec : editor->edtLocationLowerSpec;
        widgets::TZivPictureField* upper = products ? editor->edtProductUpperSpec : editor->edtLocationUpperSpec;
        // Without a pair selected nothing is checked.
        EXPECT_TRUE(editor->ValidateSpecRange());
        tree->SetSelected(tree->GetFirstNode()->GetFirstChild());
        for (widgets::TZivPictureField* field : {lower, upper}) {
            if (field->DataType() != widgets::TPictureDataType::pftDouble) {
                field->SetDataType(widgets::TPictureDataType::pftDouble);
            }
        }
        lower->SetAsFloat(c.lower);
        upper->SetAsFloat(c.upper);
        EXPECT_EQ(editor->ValidateSpecRange(), c.passes);
        if (c.passes) {
            EXPECT_TRUE(Boxes().empty());
        } else {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, "Upper specification must not be less than lower specification.");
            EXPECT_EQ(Boxes()[0].flags, fw::MB_OK | fw::MB_ICONERROR);
        }
        Boxes().clear();
    }
}

// Specifications that are not numbers, in any pair and whatever is selected, fail the range check; nothing is
// written then.
TEST_F(DatabaseEditorChecks, SpecificationsThatAreNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double lower;
        double upper;
    };
    for (const Case& c : {Case{"lower NaN", nan, 5.0}, Case{"upper infinite", 1.0, inf}, Case{"both", -inf, nan}}) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen", 1.0, 2.0}, {"Tea", "Bar", c.lower, c.upper}}));
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->ValidateSpecRange());
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "Upper specification must not be less than lower specification.");
        EXPECT_EQ(Boxes()[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    }

    // Through a save: refused before anything is written.
    test::TempDir folder{"database-checks"};
    TfrmDatabase* editor = NewEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    const DatabaseGroupView group = Model({{"Tea", "Bar", nan, 5.0}});
    const std::vector<DatabaseUser> users = Users({{"Anna", "1111"}});
    editor->BuildTrees(&group, &users);
    place.boxes.clear();
    const std::string path = folder.File("tea.kxt");
    EXPECT_FALSE(editor->SaveToFile(path));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Upper specification must not be less than lower specification.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Entries left without a name (made by the Edit commands, the selection then moved on as a click moves it) stop
// a save and an upload with one message that says where each is: nothing is written and the instrument is not
// called.
TEST_F(DatabaseEditorChecks, EntriesWithoutNamesStopSaveAndUpload) {
    StartThermometer("user \"Anna\" pin 1111\n");
    test::TempDir folder{"database-blank-names"};
    TfrmDatabase* editor = NewEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    const DatabaseGroupView group = Model({{"Milk", "Fridge", 1.0, 5.0}});
    const std::vector<DatabaseUser> users = Users({{"Anna", "1111"}});
    editor->BuildTrees(&group, &users);
    editor->Show();
    fw::ProcessMessages();
    const auto showPage = [&](fw::ButtonBarPage* page) {
        editor->btbDatabase->SetActivePage(page);
        fw::ProcessMessages();
    };
    const auto leaveBlank = [&](fw::TreeView& tree, uint16_t command, const std::string& selectFirst) {
        if (!selectFirst.empty()) {
            ASSERT_TRUE(tree.SetSelected(tree.FindTopNode(selectFirst), true));
        }
        ASSERT_TRUE(editor->ExecuteEditCommand(command));
        fw::ProcessMessages();
        ASSERT_TRUE(editor->NameEditActive());
        ASSERT_TRUE(tree.SetSelected(tree.FindTopNode(selectFirst.empty() ? "Milk" : selectFirst), true));
        fw::ProcessMessages();
        ASSERT_FALSE(editor->NameEditActive());
    };
    showPage(editor->bpgProduct);
    leaveBlank(*editor->trvProduct, kEditNewLocation, "Milk"); // a process/location of Milk
    leaveBlank(*editor->trvProduct, kEditNewProduct, "");      // a product
    showPage(editor->bpgUser);
    ASSERT_TRUE(editor->ExecuteEditCommand(kEditNewUser));
    ASSERT_TRUE(editor->trvUser->SetSelected(editor->trvUser->FindTopNode("Anna"), true));
    static_cast<DatabaseUser*>(editor->trvUser->FindTopNode("")->Data())->pinCode = "2222";
    // The Corrective Actions page keeps a new action's edit until it has a name; one comes blank from elsewhere.
    editor->trvCorrectiveActions->Add(nullptr, "");
    editor->trvCorrectiveActions->Add(nullptr, "Discard");
    showPage(editor->bpgProduct);
    editor->trvProduct->SetFocus();
    fw::ProcessMessages();
    place.boxes.clear();

    const std::string list =
        "The following entries have no name:\nProduct, Process/Location under \"Milk\", User, Corrective Action.\n";
    const std::string path = folder.File("blank.kxt");
    EXPECT_FALSE(editor->SaveToFile(path));
    EXPECT_EQ(place.BoxTexts(), std::vector<std::string>{list + "Unable to save database template file."});
    EXPECT_FALSE(std::filesystem::exists(path));

    place.boxes.clear();
    const size_t requests = peer->Log().size();
    EXPECT_FALSE(editor->UploadToDevice());
    EXPECT_EQ(place.BoxTexts(), std::vector<std::string>{list + "Unable to upload database to Kestralogix."});
    EXPECT_EQ(peer->Log().size(), requests) << "the instrument is not called";
}

// --- Capacity of the simulated thermometer ---

class DatabaseEditorCapacity : public DatabaseEditorChecks {
protected:
    // A device handle connected to the simulator and logged on, as an upload holds it.
    std::unique_ptr<DeviceHandleHolder> Connect() {
        auto device = std::make_unique<DeviceHandleHolder>(LibCreateDeviceEx(nullptr));
        EXPECT_NE(device->Handle(), nullptr);
        main->InitCallbackContext(3, 1213);
        EXPECT_NE(LibInitSerialConnection(device->Handle(), kEditorPort, &LibraryProgressCallback,
                                          main->CallbackContextValue()),
                  0);
        EXPECT_NE(LibLogOn(device->Handle(), "Anna", ""), 0);
        return device;
    }
};

TEST_F(DatabaseEditorCapacity, NamesLongerThanTheDisplay) {
    StartThermometer("name-limits 5 6 4 15\nuser \"Anna\" pin 1111\n");
    const std::unique_ptr<DeviceHandleHolder> device = Connect();
    // Product-first: a process/location without products is not measured, every user is.
    TfrmDatabase* editor =
        Editor(Model({{"Longsoup", "Kitchen"}, {"Tea", "Bar"}, {"", "Farawaystore"}}), Users({{"Annabel", "1"}}));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->CheckDeviceCapacity(*device));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Some of the item names you have entered cannot be displayed in full by the attached "
                               "Kestralogix. The attached Kestralogix will display:"
                               "\n\t - up to 5 characters for Process/Location names,"
                               "\n\t - up to 6 characters for Product names,"
                               "\n\t - up to 4 characters for User names.\n"
                               "\n\n" +
                                   kQuestion);
    EXPECT_EQ(Boxes()[0].flags, fw::MB_YESNO | fw::MB_ICONWARNING);
    place.answers.push_back(fw::IDYES);
    EXPECT_TRUE(editor->CheckDeviceCapacity(*device));

    // The same paragraph through the name check alone, appended to a message that has one already.
    std::string message = "Before.";
    EXPECT_FALSE(editor->CheckNameLengths(*device, message));
    EXPECT_EQ(message.rfind("Before.\n\nSome of the item names", 0), 0u) << message;
}

TEST_F(DatabaseEditorCapacity, NamesThatFitAskNothing) {
    StartThermometer("name-limits 5 6 4 15\nuser \"Anna\" pin 1111\n");
    const std::unique_ptr<DeviceHandleHolder> device = Connect();
    TfrmDatabase* editor = Editor(Model({{"Soup", "Bar"}, {"", "Farawaystore"}}), Users({{"Anna", "1"}}));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->CheckDeviceCapacity(*device));
    std::string message;
    EXPECT_TRUE(editor->CheckNameLengths(*device, message));
    EXPECT_EQ(message, "");
    EXPECT_TRUE(Boxes().empty());
}

const std::string kNoCorrectiveActions =
    "The Kestralogix you are using does not support Corrective Actions. You may contact your distributor about "
    "upgrading your Kestralogix to support Corrective Actions. Do you want to continue without storing the "
    "Corrective Actions you have defined in your Kestralogix?";

// The library works with the thermometer's firmware 1.0, 1.1 and 1.20 only, so revision 19 itself is shown
// over the stand-in below; here 1.1 (family 1, revision 1) against 1.20.
TEST_F(DatabaseEditorCapacity, CorrectiveActionsByFirmware) {
    struct Case {
        const char* firmware;
        bool withActions;
        bool asked;
    };
    for (const Case& c : {Case{"1.1", true, true}, Case{"1.20", true, false}, Case{"1.1", false, false}}) {
        SCOPED_TRACE(testing::Message() << c.firmware << (c.withActions ? " with" : " without") << " actions");
        StartThermometer(std::string("firmware ") + c.firmware + "\nuser \"Anna\" pin 1111\n");
        const std::unique_ptr<DeviceHandleHolder> device = Connect();
        TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}}), Users({{"Anna", "1"}}));
        ASSERT_NE(editor, nullptr);
        if (c.withActions) {
            editor->trvCorrectiveActions->Add(nullptr, "Reheat");
        }
        EXPECT_EQ(editor->CheckDeviceCapacity(*device), !c.asked);
        if (c.asked) {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, kNoCorrectiveActions + "\n\n" + kQuestion);
        } else {
            EXPECT_TRUE(Boxes().empty());
        }
    }
}

TEST_F(DatabaseEditorCapacity, MoreUsersThanTheInstrumentHolds) {
    std::string scenario = "user \"Anna\" pin 1111\n";
    StartThermometer(scenario);
    const std::unique_ptr<DeviceHandleHolder> device = Connect();
    SizedRecord<kLimitsRecordSize> limits;
    ASSERT_NE(LibGetInfo(device->Handle(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, limits.Data(), 1), 0);
    const uint16_t maximum = RecordU16(limits.Data(), 32);
    // The thermometer holds at most 20 users.
    ASSERT_EQ(maximum, 20);
    std::vector<DatabaseUser> users;
    for (int i = 0; i < maximum; ++i) {
        users.push_back(User("User" + std::to_string(i), std::to_string(1000 + i)));
    }
    TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}}), users);
    ASSERT_NE(editor, nullptr);
    // One more than the loading takes in.
    editor->trvUser->Add(nullptr, "Zoe", new DatabaseUser(User("Zoe", "9999")));
    ASSERT_EQ(editor->trvUser->TopCount(), maximum + 1);
    EXPECT_FALSE(editor->CheckDeviceCapacity(*device));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "The attached Kestralogix does not support databases with as many items as you have "
                               "entered. The Kestralogix can support:\n\t - up to " +
                                   std::to_string(maximum) +
                                   " users.\nSome of these items may be lost if the database is uploaded.\n\n" +
                                   kQuestion);
}

// --- Capacity over the stand-in library: limits and failures set by the test ---

class DatabaseEditorCapacityStandIn : public test::StartedMainWindow {
protected:
    TfrmDatabase* Editor(const DatabaseGroupView& group, const std::vector<DatabaseUser>& users = {}) {
        auto* editor = test::UnopenedEditor(*form_);
        editor->BuildTrees(&group, &users);
        boxes_.clear();
        answers_.clear();
        standIn_.TakeCalls();
        return editor;
    }

    // The limits record the instrument reports: maximum counts of processes/locations, products and users,
    // display widths of their names.
    void SetLimits(uint16_t locations, uint16_t products, uint16_t users, uint16_t width = 0) {
        const uint16_t values[] = {locations, products, users, width, width, width};
        std::string bytes(sizeof(values), '\0');
        std::memcpy(bytes.data(), values, sizeof(values));
        standIn_.SetRecordBytes("GetInfo", 7, 28, bytes);
    }
};

const std::string kTooMany = "The attached Kestralogix does not support databases with as many items as you have "
                             "entered. The Kestralogix can support:";
const std::string kMayBeLost = "Some of these items may be lost if the database is uploaded.";
const std::string kUnsupported =
    "The following options that you have specified are not currently supported by the attached Kestralogix:";
const std::string kUnsupportedEnd = "The database can be uploaded to the Kestralogix but these options will not be "
                                    "available. Please contact your local distributor for information on upgrading "
                                    "your Kestralogix. ";

TEST_F(DatabaseEditorCapacityStandIn, CountsAboveTheMaximums) {
    struct Case {
        const char* name;
        uint16_t locations, products, users;
        const char* items; // null: passes without a box
    };
    const Case cases[] = {
        {"within", 2, 2, 2, nullptr},
        {"no limits", 0, 0, 0, nullptr},
        {"users only", 2, 2, 1, "\n\t - up to 1 users.\n"},
        {"all three", 1, 1, 1, "\n\t - up to 1 Processes/Locations,\n\t - up to 1 Products,\n\t - up to 1 users.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLimits(c.locations, c.products, c.users);
        TfrmDatabase* editor =
            Editor(Model({{"Soup", "Kitchen"}, {"Tea", "Bar"}}), Users({{"Anna", "1"}, {"Bob", "2"}}));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->CheckDeviceCapacity(*device_), c.items == nullptr);
        // The limits are asked of the instrument alone.
        const std::vector<std::string> reads = CallsOf("GetInfo");
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_NE(reads[0].find("information=0 memory=0 download=0 channels=0 flags=1"), std::string::npos);
        if (c.items == nullptr) {
            EXPECT_TRUE(boxes_.empty());
            continue;
        }
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, kTooMany + c.items + kMayBeLost + "\n\n" + kQuestion);
        EXPECT_EQ(boxes_[0].flags, fw::MB_YESNO | fw::MB_ICONWARNING);
        boxes_.clear();
    }
}

// Every paragraph at once: options, counts, names, corrective actions, in that order, one empty line between
// them.
TEST_F(DatabaseEditorCapacityStandIn, JoinedMessage) {
    SetLimits(1, 1, 1, 3);
    standIn_.SetExtendedInfoAnswer(32, 0);
    standIn_.SetDeviceType(7);
    const uint16_t version[] = {1, 19};
    std::string versionBytes(sizeof(version), '\0');
    std::memcpy(versionBytes.data(), version, sizeof(version));
    standIn_.SetRecordBytes("GetVersionInfo", 1, 8, versionBytes);
    TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}, {"Tea", "Bar"}}, kDatabaseLocationFirst | 2, 0),
                                  Users({{"Anna", "1"}, {"Bob", "2"}}));
    editor->trvCorrectiveActions->Add(nullptr, "Reheat");
    answers_.push_back(fw::IDYES);
    EXPECT_TRUE(editor->CheckDeviceCapacity(*device_));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text,
              kUnsupported +
                  "\n\t - Process/Location-first database orientation,"
                  "\n\t - Manual ordering of product-process/location database entries.\n" +
                  kUnsupportedEnd + "\n\n" + kTooMany +
                  "\n\t - up to 1 Processes/Locations,\n\t - up to 1 Products,\n\t - up to 1 users.\n" + kMayBeLost +
                  "\n\nSome of the item names you have entered cannot be displayed in full by the attached "
                  "Kestralogix. The attached Kestralogix will display:"
                  "\n\t - up to 3 characters for Process/Location names,"
                  "\n\t - up to 3 characters for Product names,"
                  "\n\t - up to 3 characters for User names.\n"
                  "\n\n" +
                  kNoCorrectiveActions + "\n\n" + kQuestion);
}

// A failing limits read after the options were found still asks about the options (nothing else is shown).
TEST_F(DatabaseEditorCapacityStandIn, LimitsUnreadableAfterOptionsFound) {
    standIn_.SetExtendedInfoAnswer(32, 0);
    standIn_.QueueResults("GetInfo", {0});
    standIn_.SetLastError(0x20000010);
    SetLimits(1, 1, 1, 3);
    TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}, {"Tea", "Bar"}}, 2, 0));
    EXPECT_FALSE(editor->CheckDeviceCapacity(*device_));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, kUnsupported + "\n\t - Manual ordering of product-process/location database entries.\n" +
                                  kUnsupportedEnd + "\n\n" + kQuestion);
}

// A failing database-group read is reported and leaves out only the options; the counts are still compared.
TEST_F(DatabaseEditorCapacityStandIn, DatabaseGroupUnreadable) {
    SetLimits(1, 5, 5);
    standIn_.QueueResults("GetExtendedInfo", {0});
    standIn_.SetLastError(0x20000010);
    TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}, {"Tea", "Bar"}}, 2, 0));
    EXPECT_FALSE(editor->CheckDeviceCapacity(*device_));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].flags & 0xF0u, fw::MB_ICONERROR);
    EXPECT_EQ(boxes_[1].text, kTooMany + "\n\t - up to 1 Processes/Locations.\n" + kMayBeLost + "\n\n" + kQuestion);
}

// A cancelled database-group read shows nothing of its own.
TEST_F(DatabaseEditorCapacityStandIn, DatabaseGroupReadCancelled) {
    SetLimits(0, 0, 0);
    standIn_.QueueResults("GetExtendedInfo", {0});
    standIn_.SetLastError(0x20000024);
    TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}}, 2, 0));
    EXPECT_TRUE(editor->CheckDeviceCapacity(*device_));
    EXPECT_TRUE(boxes_.empty());
}

// The corrective-action paragraph by the version record: hardware family 1 below revision 20 only.
TEST_F(DatabaseEditorCapacityStandIn, CorrectiveActionsByVersion) {
    struct Case {
        uint32_t deviceType;
        uint16_t family;
        uint16_t revision;
        bool asked;
    };
    for (const Case& c :
         {Case{7, 1, 19, true}, Case{7, 1, 20, false}, Case{7, 2, 19, false}, Case{0xF000, 1, 19, false}}) {
        SCOPED_TRACE(testing::Message() << c.deviceType << " " << c.family << "." << c.revision);
        standIn_.SetDeviceType(c.deviceType);
        const uint16_t words[] = {c.family, c.revision};
        std::string bytes(sizeof(words), '\0');
        std::memcpy(bytes.data(), words, sizeof(words));
        standIn_.SetRecordBytes("GetVersionInfo", 1, 8, bytes);
        TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}}));
        ASSERT_NE(editor, nullptr);
        editor->trvCorrectiveActions->Add(nullptr, "Reheat");
        EXPECT_EQ(editor->CheckDeviceCapacity(*device_), !c.asked);
        if (c.asked) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].text, kNoCorrectiveActions + "\n\n" + kQuestion);
        } else {
            EXPECT_TRUE(boxes_.empty());
        }
        boxes_.clear();
    }
}

// With corrective actions defined, a version record that cannot be read is reported, and adds nothing.
TEST_F(DatabaseEditorCapacityStandIn, VersionReadFailsIsReported) {
    standIn_.QueueResults("GetVersionInfo", {0});
    standIn_.SetLastError(0x20000010);
    TfrmDatabase* editor = Editor(Model({{"Soup", "Kitchen"}}));
    ASSERT_NE(editor, nullptr);
    editor->trvCorrectiveActions->Add(nullptr, "Reheat");
    EXPECT_TRUE(editor->CheckDeviceCapacity(*device_));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].flags & 0xF0u, fw::MB_ICONERROR);
}

} // namespace
} // namespace kx::app
