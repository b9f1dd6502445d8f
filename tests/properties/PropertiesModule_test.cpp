// The GNOME Files extension as the file manager uses it: the module loaded by name, started through its entry
// points with a type module of the test's own, and its provider asked for the models of file objects of the
// test's own. The data files are real files made by the library: a thermometer download from the simulated
// instrument, loggers of types 4 and 1 read over a pseudo-terminal from their simulators, signatures added at
// chosen instants, an empty template.
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "files/DataFile.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "platform/Clock.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "platform/WallClock.h"
#include "tests/support/ReadingsDataFile.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SerialTestProfile.h"
#include "tests/support/TempDir.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/loggers/type1/Logger1Scenario.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/loggers/type4/Logger4Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gio/gio.h>
#include <glib-object.h>
extern "C" {
#include <nautilus-extension.h>
}

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

// --- The module, loaded once as the file manager loads it ---------------------------------------------------

using InitializeFunction = void (*)(GTypeModule*);
using ShutdownFunction = void (*)();
using ListTypesFunction = void (*)(const GType**, int*);

// The loaded library and its three entry points. The pointers stay null when loading fails or a
// symbol is missing, which SetUpTestSuite checks before anything calls them. A null typeModule
// means that the extension has not been started yet.
struct LoadedModule {
    void* handle = nullptr;
    InitializeFunction initialize = nullptr;
    ShutdownFunction shutdown = nullptr;
    ListTypesFunction listTypes = nullptr;
    GTypeModule* typeModule = nullptr;
};

// Declared ahead because the type module's callbacks below need it, while its definition follows
// them.
LoadedModule& Module();

// The test's type module: loading it starts the extension, unloading it shuts the extension down.
struct TestTypeModule {
    // The parent has to be the first member: GObject uses one address for the object and for its
    // parent type.
    GTypeModule parent;
};
struct TestTypeModuleClass {
    // First for the same reason as in the instance: GLib fills and reads the class through its
    // parent's layout.
    GTypeModuleClass parentClass;
};

// GLib calls this when g_type_module_use raises the use count from zero. The extension gets the
// module object itself, the one under which it can register dynamic types; answering FALSE would
// make the use fail.
gboolean LoadTestModule(GTypeModule* module) {
    Module().initialize(module);
    return TRUE;
}

// Runs when the use count falls back to zero. The tests never give up their use, so they reach the
// extension's shutdown through RestartModule.
void UnloadTestModule(GTypeModule*) {
    Module().shutdown();
}

// Runs once, before the first object of the type is made, and puts the two callbacks in place of
// the parent's.
void InitTestTypeModuleClass(gpointer klass, gpointer) {
    auto* moduleClass = static_cast<GTypeModuleClass*>(klass);
    moduleClass->load = LoadTestModule;
    moduleClass->unload = UnloadTestModule;
}

GType TestTypeModuleType() {
    // A type name can be registered only once in a process, so the registration sits in the
    // initialiser of a static and later calls return the stored type.
    static const GType type = [] {
        // The empty braces zero the fields not set below, which tells GLib that there is no such
        // callback.
        GTypeInfo info{};
        info.class_size = sizeof(TestTypeModuleClass);
        info.class_init = InitTestTypeModuleClass;
        info.instance_size = sizeof(TestTypeModule);
        return g_type_register_static(G_TYPE_TYPE_MODULE, "KxTestTypeModule", &info, static_cast<GTypeFlags>(0));
    }();
    return type;
}

LoadedModule& Module() {
    // Loaded at the first call and kept for the rest of the process, with no dlclose: types
    // registered by the library go on pointing into its code. A failed load is kept as well, so
    // later calls get the same null pointers without another try.
    static LoadedModule module = [] {
        LoadedModule loaded;
        // By name, through the program's run path.
        loaded.handle = dlopen("libKXAPI32A-properties.so", RTLD_NOW | RTLD_LOCAL);
        if (loaded.handle == nullptr) {
            // ADD_FAILURE and not ASSERT, because ASSERT returns without a value and this lambda
            // has to return one.
            ADD_FAILURE() << dlerror();
            return loaded;
        }
        loaded.initialize = reinterpret_cast<InitializeFunction>(dlsym(loaded.handle, "nautilus_module_initialize"));
        loaded.shutdown = reinterpret_cast<ShutdownFunction>(dlsym(loaded.handle, "nautilus_module_shutdown"));
        loaded.listTypes = reinterpret_cast<ListTypesFunction>(dlsym(loaded.handle, "nautilus_module_list_types"));
        return loaded;
    }();
    return module;
}

// --- The test's file objects ---------------------------------------------------------------------------------

struct TestFileInfo {
    GObject parent;
    // A reference owned by this object, given up in FinalizeFileInfo.
    GFile* location;
    gboolean directory;
};
struct TestFileInfoClass {
    GObjectClass parentClass;
};

// NautilusFileInfo is an interface without data of its own, and a GObject has the same address
// through each of its interfaces, so the pointer can be read as the test's struct. Nothing is
// checked: it holds only for objects made by NewFileInfo.
TestFileInfo* AsTestFileInfo(NautilusFileInfo* info) {
    return reinterpret_cast<TestFileInfo*>(info);
}

// The caller receives a reference of its own and will release it. Without the extra one, that
// release would take the reference that the file object still needs.
GFile* FileInfoLocation(NautilusFileInfo* info) {
    return G_FILE(g_object_ref(AsTestFileInfo(info)->location));
}
// GIO returns a newly allocated string here, as in the two functions below, and it passes on to
// the caller to free.
char* FileInfoUri(NautilusFileInfo* info) {
    return g_file_get_uri(AsTestFileInfo(info)->location);
}
char* FileInfoName(NautilusFileInfo* info) {
    return g_file_get_basename(AsTestFileInfo(info)->location);
}
char* FileInfoScheme(NautilusFileInfo* info) {
    return g_file_get_uri_scheme(AsTestFileInfo(info)->location);
}
gboolean FileInfoIsDirectory(NautilusFileInfo* info) {
    return AsTestFileInfo(info)->directory;
}
// Answers FALSE even where no file exists, so for a missing path the extension has to find out by
// trying to read it.
gboolean FileInfoIsGone(NautilusFileInfo*) {
    return FALSE;
}

// Fills the six answers that the test objects give. Other slots are left as they are, so a
// provider that starts to ask for something else needs another function here.
void InitFileInfoInterface(gpointer iface, gpointer) {
    auto* fileInfo = static_cast<NautilusFileInfoInterface*>(iface);
    fileInfo->get_location = FileInfoLocation;
    fileInfo->get_uri = FileInfoUri;
    fileInfo->get_name = FileInfoName;
    fileInfo->get_uri_scheme = FileInfoScheme;
    fileInfo->is_directory = FileInfoIsDirectory;
    fileInfo->is_gone = FileInfoIsGone;
}

// Releases the location first, while the object's memory is still there, then hands over to the
// parent, whose finalize ends the object.
void FinalizeFileInfo(GObject* object) {
    g_clear_object(&reinterpret_cast<TestFileInfo*>(object)->location);
    // The parent is looked up from the object's own class. That is right only because no type
    // derives from this one: for a derived object the lookup would lead back to this function.
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void InitFileInfoClass(gpointer klass, gpointer) {
    G_OBJECT_CLASS(klass)->finalize = FinalizeFileInfo;
}

// Built like TestTypeModuleType, but the type also has to implement the file manager's interface.
GType TestFileInfoType() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(TestFileInfoClass);
        info.class_init = InitFileInfoClass;
        info.instance_size = sizeof(TestFileInfo);
        const GType registered =
            g_type_register_static(G_TYPE_OBJECT, "KxTestFileInfo", &info, static_cast<GTypeFlags>(0));
        const GInterfaceInfo fileInfo = {InitFileInfoInterface, nullptr, nullptr};
        // The interface is added inside the same one-time initialiser, so no object can be made of
        // a type that still lacks it.
        g_type_add_interface_static(registered, NAUTILUS_TYPE_FILE_INFO, &fileInfo);
        return registered;
    }();
    return type;
}

// A file object of a location (a GFile it takes over).
NautilusFileInfo* NewFileInfo(GFile* location, bool directory = false) {
    // The new object carries one reference, which goes to the caller; Models releases it after the
    // provider has answered.
    auto* info = static_cast<TestFileInfo*>(g_object_new(TestFileInfoType(), nullptr));
    // Stored without another reference, as the one passed in now belongs to the object. The caller
    // must not release it.
    info->location = location;
    info->directory = directory ? TRUE : FALSE;
    return NAUTILUS_FILE_INFO(info);
}

// Making a GFile touches no disk, so a path that does not exist works here too.
NautilusFileInfo* LocalFile(const std::string& path) {
    return NewFileInfo(g_file_new_for_path(path.c_str()));
}

// --- Pages as the file manager receives them -----------------------------------------------------------------

struct Row {
    std::string name;
    std::string value;
    // Lets whole lists of rows be compared with one EXPECT_EQ.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this operator through the namespace of Row and prints readable rows when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{\"" << row.name << "\", \"" << row.value << "\"}";
}

struct Page {
    std::string title;
    std::vector<Row> rows;
};

// Keeps the order of the rows, so a comparison with a list checks order and number as well as the
// labels.
std::vector<std::string> Names(const Page& page) {
    std::vector<std::string> names;
    for (const Row& row : page.rows) {
        names.push_back(row.name);
    }
    return names;
}

// Answers the first row of that name. A missing row marks the test as failed but yields an empty
// text, so the checks after it still run.
std::string ValueOf(const Page& page, const std::string& name) {
    for (const Row& row : page.rows) {
        if (row.name == name) {
            return row.value;
        }
    }
    ADD_FAILURE() << "no row " << name;
    return {};
}

// Starts the extension once for the process and makes a new provider for each test. A test first
// writes real data files with the Save and Sign helpers, then asks for their models, which Models
// turns into plain pages so that no GObject has to be handled in the tests themselves.
class PropertiesModule : public testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadedModule& module = Module();
        ASSERT_NE(module.handle, nullptr);
        ASSERT_NE(module.initialize, nullptr);
        ASSERT_NE(module.shutdown, nullptr);
        ASSERT_NE(module.listTypes, nullptr);
        // The set-up can run more than once in a process, for instance when GoogleTest repeats the
        // tests. The extension must be started only the first time.
        if (module.typeModule == nullptr) {
            // The dates below are written in the C locale's pictures, and the library speaks English there.
            setenv("LC_ALL", "C", 1);
            // Made after LC_ALL is set, since using the module starts the library, and the library
            // takes its language at that moment.
            module.typeModule = G_TYPE_MODULE(g_object_new(TestTypeModuleType(), nullptr));
            // The file manager never lets its modules go: the type module stays in use for the process.
            ASSERT_TRUE(g_type_module_use(module.typeModule));
        }
    }

    void SetUp() override {
        // The extension fills in a pointer to a list of its own, which is read here and not freed.
        const GType* types = nullptr;
        int count = 0;
        Module().listTypes(&types, &count);
        ASSERT_EQ(count, 1);
        ASSERT_TRUE(g_type_is_a(types[0], NAUTILUS_TYPE_PROPERTIES_MODEL_PROVIDER));
        provider_ = g_object_new(types[0], nullptr);
    }
    // g_clear_object accepts a null pointer, so this also works when a failed check ended SetUp
    // before the provider was made.
    void TearDown() override { g_clear_object(&provider_); }

    // The library's state started afresh, as a new file manager process starts the module (after the
    // environment changed).
    static void RestartModule() {
        // The same type module is passed again on purpose: GLib lets a dynamic type be registered
        // a second time only by the module that registered it first.
        Module().shutdown();
        Module().initialize(Module().typeModule);
    }

    // The models of the file objects (taken over), as pages.
    std::vector<Page> Models(std::vector<NautilusFileInfo*> files) {
        // A null GList is the empty list, so with no files the provider is asked about an empty
        // selection.
        GList* list = nullptr;
        for (NautilusFileInfo* file : files) {
            list = g_list_append(list, file);
        }
        GList* models =
            nautilus_properties_model_provider_get_models(NAUTILUS_PROPERTIES_MODEL_PROVIDER(provider_), list);
        // Gives up the list together with the file objects in it. The provider has answered by
        // now, and the models do not depend on this list.
        g_list_free_full(list, g_object_unref);
        std::vector<Page> pages;
        for (GList* at = models; at != nullptr; at = at->next) {
            NautilusPropertiesModel* model = NAUTILUS_PROPERTIES_MODEL(at->data);
            // The title is copied into a std::string here, as are the names and values below,
            // because the models that own these texts are released at the end.
            Page page{nautilus_properties_model_get_title(model), {}};
            // Borrowed from the properties model, so it is not released here, unlike the items
            // taken from it.
            GListModel* items = nautilus_properties_model_get_model(model);
            for (guint i = 0; i < g_list_model_get_n_items(items); ++i) {
                // g_list_model_get_item hands out a new reference each time, which the unref at
                // the end of the pass gives back.
                auto* item = NAUTILUS_PROPERTIES_ITEM(g_list_model_get_item(items, i));
                page.rows.push_back(
                    {nautilus_properties_item_get_name(item), nautilus_properties_item_get_value(item)});
                g_object_unref(item);
            }
            pages.push_back(std::move(page));
        }
        g_list_free_full(models, g_object_unref);
        return pages;
    }

    std::vector<Page> ModelsOf(const std::string& path) { return Models({LocalFile(path)}); }

    // Signatures added to a data file with the computer's clock standing at each instant (seconds since 1970,
    // UTC).
    struct Signature {
        const char* signer;
        const char* meaning;
        int64_t instant;
    };
    // Failed checks return from this function only. A test that needs the signatures has to wrap
    // the call in ASSERT_NO_FATAL_FAILURE to stop as well, and the same goes for the Save helpers.
    void Sign(const std::string& path, const std::vector<Signature>& signatures) {
        test::ScopedConnection connection;
        // Signing needs no instrument, so the connection is marked as having no port.
        connection->parameters.kind = kConnectionKindNoPort;
        std::unique_ptr<FileStream> file =
            OpenDataFile(connection.get(), path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite);
        ASSERT_NE(file, nullptr) << std::hex << connection->errorCode;
        for (const Signature& signature : signatures) {
            // Each signature gets a clock of its own for one pass, so the instants need not rise:
            // a test can sign for July first and for January after that.
            platform::FakeWallClock clock(signature.instant);
            const platform::ScopedWallClock installed(clock);
            ASSERT_EQ(file->AddItem(signature.signer, signature.meaning), 1) << std::hex << connection->errorCode;
        }
        // One commit covers the signatures added above.
        ASSERT_TRUE(file->Commit());
    }

    // A logger read from its simulator over a pseudo-terminal and saved as a compact data file, and as a
    // template when a template path is given.
    void SaveLogger(uint32_t deviceType, std::unique_ptr<tools::SimulatedLogger> instrument, uint32_t baudRate,
                    const std::string& path, const std::string& templatePath = {}) {
        constexpr uint16_t kPort = 57;
        // The stored profile of this device type is shared state. It is read before the test's own
        // replaces it and written back at the end.
        CommProfile previous{};
        GetStoredCommProfile(previous, deviceType, kPortKindSerial);
        ASSERT_TRUE(StoreCommProfile(test::SerialTestProfile(baudRate, 12), deviceType, kPortKindSerial));
        tools::LoggerPeer peer(std::move(instrument));
        peer.Start();
        // Ties the name of the port to the pseudo-terminal of the simulator, so that opening the
        // port by its name reaches the simulated logger and needs no hardware.
        ASSERT_TRUE(
            platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort), peer.DevicePath()));
        test::ScopedConnection line;
        line->parameters.kind = kConnectionKindSerial;
        {
            // The enclosing block destroys the device before the simulator is stopped and before
            // the connection it works on goes away.
            std::unique_ptr<DeviceBase> device = DeviceBaseFactory(line.get(), deviceType);
            ASSERT_NE(device, nullptr);
            ASSERT_TRUE(device->AttachConnection(kConnectionTypeSerial, platform::PortName(kPort).c_str()));
            CommLink* link = device->Holder()->Link();
            // Port and profile are set on the link before Open, which is the first step that talks
            // to the simulator. The profile for the device type was stored further up.
            link->SetPort(kPort);
            ASSERT_TRUE(link->SelectProfile(deviceType, 0));
            ASSERT_TRUE(device->Holder()->Open()) << line->errorContext;
            // Called with no buffer: only the success of the exchange matters here.
            ASSERT_EQ(device->GetVersionInfo(nullptr, 0), 1) << std::hex << line->errorCode;
            // The first pair fixes the element type, so the second can be a bare list. Both files
            // are saved from one open connection, the data file first.
            for (const auto& [kind, target] :
                 {std::pair{kKindCompactDataFile, path}, {kKindTemplateDataFile, templatePath}}) {
                // An empty path is the default and means that no template is wanted.
                if (target.empty()) {
                    continue;
                }
                std::unique_ptr<FileStream> file = DataFileFactory(
                    line.get(), kind, target.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite, nullptr);
                ASSERT_NE(file, nullptr) << std::hex << line->errorCode;
                ASSERT_EQ(file->SaveFromDevice(device.get()), 1)
                    << std::hex << line->errorCode << " " << line->errorContext;
                ASSERT_TRUE(file->Commit());
            }
        }
        peer.Stop();
        // Puts the earlier profile back, so that later tests find the settings as they were.
        StoreCommProfile(previous, deviceType, kPortKindSerial);
    }

    void SaveLogger4(const std::string& path, const std::string& templatePath = {}) {
        std::string error;
        // The readings start one interval after the start: 07:00 plus 10 minutes is 07:10 for the
        // first, and four intervals more give 07:50 for the fifth.
        const auto scenario = tools::logger4::ReadLogger4Scenario(
            "version 2.1\ncapacity 2000\nserial 0B 10 20 31\ninterval 10\nyear-offset 30\n"
            "clock 2024-03-06T08:00:00\nstart 2024-03-06T07:00:00\nsensor 0 2\ntext18 \"ID-7\"\n"
            "reading 60 70 80 90 100\n",
            error);
        // Stops with the parser's message, because the scenario is dereferenced right after this.
        ASSERT_TRUE(scenario) << error;
        SaveLogger(
            4,
            std::make_unique<tools::logger4::Logger4Instrument>(*scenario, platform::SystemClock().NowMilliseconds()),
            1200, path, templatePath);
    }

    void SaveLogger1(const std::string& path) {
        std::string error;
        const auto scenario = tools::logger1::ReadLogger1Scenario(
            "generation 3\nrevision 1\nmodel-id 0\nstart-rate 9600\nclock 2019-01-01T00:00:00\n"
            "serial \"0512-34F\"\nmemory-word 0x1000\nchannel 0 sensor 1\nchannel 1 sensor 2\n"
            "interval 10\nstart 2018-12-31T00:00:00\nreading 100 90\n",
            error);
        ASSERT_TRUE(scenario) << error;
        // The rate passed on is the start-rate of the scenario, so the stored profile and the
        // simulated logger agree on 9600.
        SaveLogger(1, std::make_unique<tools::logger1::Logger1Instrument>(*scenario, 0), 9600, path);
    }

    void SaveThermometer(const std::string& path) {
        // The writer answers an error text, and an empty one means success.
        ASSERT_EQ(test::WriteReadingsDataFile(test::SampleReadingsScenario(), path), "");
    }

    test::TempDir dir{"properties"};
    gpointer provider_ = nullptr;
};

// 2024-01-15 08:30 and 2024-07-15 08:30 UTC.
constexpr int64_t kJanuaryStamp = 1705307400;
constexpr int64_t kJulyStamp = 1721032200;

TEST_F(PropertiesModule, AThermometerFileShowsItsReadingsAndItsSignaturesInFileOrder) {
    const std::string path = dir.File("thermometer.kxd");
    ASSERT_NO_FATAL_FAILURE(SaveThermometer(path));
    // The July signature is added before the January one, so a page sorted by date would differ
    // from one in file order.
    ASSERT_NO_FATAL_FAILURE(Sign(path, {{"Anna Berg", "Approved", kJulyStamp}, {"Bob Ode", "Checked", kJanuaryStamp}}));

    // Set only after the files are written: the zone matters when the models are made, not when
    // the file is signed.
    const test::ScopedEnvironment zone("TZ", "Europe/Berlin");
    const std::vector<Page> pages = ModelsOf(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].title, "Summary");
    // The full list of labels, in order, so an extra row would fail the test as well as a missing
    // one.
    EXPECT_EQ(Names(pages[0]),
              (std::vector<std::string>{"Serial Number:", "Product Code:", "Hardware Version:", "Description:",
                                        "First Taken:", "Last Taken:", "Total Taken:"}));
    // The readings of the sample: 24, from 15 January to 30 April, as the instrument's clock took them.
    EXPECT_EQ(ValueOf(pages[0], "Total Taken:"), "24");
    EXPECT_EQ(ValueOf(pages[0], "First Taken:"), "Monday, January 15, 2024, 08:00:00");
    EXPECT_EQ(ValueOf(pages[0], "Last Taken:"), "Tuesday, April 30, 2024, 12:05:00");
    EXPECT_NE(ValueOf(pages[0], "Serial Number:"), "");
    EXPECT_EQ(ValueOf(pages[0], "Product Code:"), "KX-01") << "the model name the instrument answers";

    // Each stamp in Berlin's time of its own date: winter +1 hour, summer +2, whatever the season now.
    EXPECT_EQ(pages[1].title, "Digital Signatures");
    // The signer is the name of the row, and meaning and time together form its value. The date
    // has the month first because the suite runs in the C locale.
    EXPECT_EQ(pages[1].rows, (std::vector<Row>{{"Anna Berg", "Meaning: Approved, Timestamp: 07/15/2024 10:30"},
                                               {"Bob Ode", "Meaning: Checked, Timestamp: 01/15/2024 09:30"}}));
}

TEST_F(PropertiesModule, LoggerFilesShowTheirOwnSummaryLayout) {
    const std::string type4 = dir.File("type4.kxd");
    const std::string type1 = dir.File("type1.kxd");
    ASSERT_NO_FATAL_FAILURE(SaveLogger4(type4));
    ASSERT_NO_FATAL_FAILURE(SaveLogger1(type1));

    const std::vector<Page> four = ModelsOf(type4);
    ASSERT_EQ(four.size(), 1u) << "a file without signatures has no signature page";
    EXPECT_EQ(four[0].title, "Summary");
    // This type has rows for the instrument ID and the supplier and none for a description; type 1
    // below is the reverse.
    EXPECT_EQ(Names(four[0]),
              (std::vector<std::string>{"Serial Number:", "Instrument ID#:", "Product Code:", "Hardware Version:",
                                        "Supplier:", "Started:", "Finished:", "Interval:"}));
    EXPECT_EQ(ValueOf(four[0], "Interval:"), "10 minutes");
    // Five readings 10 minutes apart, the last at the logger's clock of 07:50.
    EXPECT_EQ(ValueOf(four[0], "Started:"), "Wednesday, March 6, 2024, 07:10");
    EXPECT_EQ(ValueOf(four[0], "Finished:"), "Wednesday, March 6, 2024, 07:50");
    EXPECT_EQ(ValueOf(four[0], "Hardware Version:"), "2.1a");
    // The logger's own instrument ID text, and its model's name as the product code.
    EXPECT_EQ(ValueOf(four[0], "Instrument ID#:"), "ID-7");
    EXPECT_EQ(ValueOf(four[0], "Product Code:"), "HA-RA-A-2");

    const std::vector<Page> one = ModelsOf(type1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(Names(one[0]), (std::vector<std::string>{"Serial Number:", "Product Code:", "Hardware Version:",
                                                       "Description:", "Started:", "Finished:", "Interval:"}));
    // The serial number written in the scenario, read back through simulator, data file and
    // extension.
    EXPECT_EQ(ValueOf(one[0], "Serial Number:"), "0512-34F");
    EXPECT_EQ(ValueOf(one[0], "Product Code:"), "KLF-RH-10");
    EXPECT_EQ(ValueOf(one[0], "Interval:"), "10 minutes");
}

TEST_F(PropertiesModule, OnlyOneLocalDataFileGetsModels) {
    const std::string data = dir.File("data.kxd");
    ASSERT_NO_FATAL_FAILURE(SaveThermometer(data));
    const std::string other = dir.File("other.kxd");
    {
        // The block closes both streams, so the copy is complete on disk before it is used.
        std::ifstream in(data, std::ios::binary);
        std::ofstream(other, std::ios::binary) << in.rdbuf();
    }
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "Not a data file, though long enough to be read as one: sixty-four bytes and more.\n";
    const std::string templateFile = dir.File("empty.kxt");
    {
        test::ScopedConnection connection;
        // Destroyed at the end of the block, before the connection it was made with, because it is
        // declared later.
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection.get(), kKindTemplateDataFile, templateFile.c_str(),
                            FileStream::kOpenRead | FileStream::kOpenWrite, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Commit());
    }

    // The positive case first: without it, an extension that never gave a page would pass the
    // checks below.
    ASSERT_EQ(ModelsOf(data).size(), 1u) << "the same file alone has its summary";
    // Both files are valid, so it can only be their number that leads to the empty answer.
    EXPECT_TRUE(Models({LocalFile(data), LocalFile(other)}).empty()) << "two files selected";
    EXPECT_TRUE(Models({}).empty()) << "nothing selected";
    // Making a GFile from an address opens no connection, so the test needs no network.
    EXPECT_TRUE(Models({NewFileInfo(g_file_new_for_uri("sftp://example.org/data.kxd"))}).empty())
        << "a location without a local path";
    // The second argument makes the object answer that it is a directory.
    EXPECT_TRUE(Models({NewFileInfo(g_file_new_for_path(dir.Path().c_str()), true)}).empty()) << "a folder";
    EXPECT_TRUE(ModelsOf(text).empty()) << "a file of no known format";
    EXPECT_TRUE(ModelsOf(dir.File("missing.kxd")).empty()) << "a file that is gone";
    EXPECT_TRUE(ModelsOf(templateFile).empty()) << "a template gives no summary";
}

TEST_F(PropertiesModule, TheLibraryLanguageNamesThePagesAndTheLabels) {
    const std::string path = dir.File("signed.kxd");
    ASSERT_NO_FATAL_FAILURE(SaveThermometer(path));
    ASSERT_NO_FATAL_FAILURE(Sign(path, {{"Anna Berg", "Freigegeben", kJanuaryStamp}}));
    std::vector<Page> pages;
    {
        // The language is read when the library starts, so the variable must be set before the
        // restart, and the pages must be made while the German library is running.
        const test::ScopedEnvironment german("LC_ALL", "de_DE.UTF-8");
        RestartModule();
        pages = ModelsOf(path);
    }
    // The variable's scope has ended, and this restart brings English back. It comes before the
    // checks because a failed ASSERT would leave the test with the library still in German for the
    // tests after it.
    RestartModule();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].title, "Zusammenfassung");
    EXPECT_EQ(Names(pages[0]),
              (std::vector<std::string>{"Seriennummer:", "Produktcode:", "Hardwareversion:", "Beschreibung:",
                                        "Erste Messung:", "Letzte Messung:", "Messungen gesamt:"}));
    EXPECT_EQ(pages[1].title, "Digitale Signaturen");
    ASSERT_EQ(pages[1].rows.size(), 1u);
    EXPECT_EQ(pages[1].rows[0].name, "Anna Berg");
    // Only the beginning is compared, since the form of the date after it depends on the German
    // locale.
    EXPECT_EQ(pages[1].rows[0].value.rfind("Bedeutung: Freigegeben, Zeitstempel: ", 0), 0u) << pages[1].rows[0].value;

    // The same provider object is asked after both restarts, so it must follow the library's new
    // state.
    EXPECT_EQ(ModelsOf(path)[0].title, "Summary") << "the user's language again after a restart";
}

} // namespace
} // namespace kx
