// The readings window on a large data file, timed stage by stage, beside a bare Qt table model over the same
// readings in the same run.
//
// The data file is written by the library itself: the simulated thermometer holding COUNT readings
// (default 100,000) runs on a pseudo-terminal in this process, the library downloads the database, the users
// and the readings through its C interface and saves them as a data file. The file is kept in the build
// folder and made again only when it is missing.
//
// Stages, each side in a child process of its own (so that one side's memory and caches do not colour the
// other's):
//   open       window: File Open of the data file (the library loads the file, the window reads the
//              readings block and fills the report view, the window shows);
//              table:  the library loads the file and hands out the block, the table model is filled
//   fill       window: the report view emptied and filled again (FillReportView alone);
//              table:  the table model filled from the block (the eight texts and values of every row)
//   view N     window: view N made active (grouping and sorting every row);
//              table:  the row numbers sorted by the view's key field, then date, and the groups counted
//   stats N    window: every row of view N enumerated by the report view into the group statistics the
//              Graph button uses (key field and level text of each row);
//              table:  under, OK and over counted per key through a hash map, keys in the order first met
//   graph N    window only: the Graph button in view N (the statistics, then the graph window made and
//              shown)
//   copy       window: CopyText with no row selected (every row);
//              table:  every row's eight texts joined by tabs and line feeds into one text
//
// Run by hand from a release build (scripts/time-readings.sh builds and runs it):
//   build-release/benchmarks/readings/ReadingsWindowTime [COUNT]
#include "app/main/ProgramEntry.h"
#include "app/main/frmMain.h"
#include "app/readings/ReadingsStatistics.h"
#include "app/readings/frmData.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "benchmarks/ChildRun.h"
#include "benchmarks/readings/ThermometerScenarios.h"
#include "framework/Application.h"
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <numeric>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uint16_t kPort = 43;
constexpr uint32_t kDeviceType = 7;
// The views in the order the window lists them, and the field each grouped view groups by.
const char* const kViewNames[] = {"rvwDefault", "rvwProduct", "rvwLocation", "rvwUser", "rvwYearMonth"};
constexpr int kViewKeyField[] = {-1, kx::app::TfrmData::kFieldProduct, kx::app::TfrmData::kFieldLocation,
                                 kx::app::TfrmData::kFieldUser, kx::app::TfrmData::kFieldYearMonth};
constexpr int kViewCount = 5;

// What the timed enumeration counts into.
struct Statistics {
    int32_t keyField;
    kx::app::GroupStatistics groups;
};

template <class F> void Stage(const std::string& name, F&& work) {
    const auto start = Clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%s\t%.3f\n", name.c_str(), ms);
    std::fflush(stdout);
}

// A folder of its own under the build folder, removed with the object.
struct Scratch {
    std::string path;
    explicit Scratch(const std::string& name)
        : path(std::string(KX_BENCHMARK_SCRATCH_DIR) + "/" + name + "-" + std::to_string(getpid())) {
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct Library {
    void* handle = dlopen(KX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    template <typename F> F Get(const char* name) const { return reinterpret_cast<F>(dlsym(handle, name)); }
};
#define KX_GET(library, name) (library).Get<decltype(&name)>(#name)

// ---------------------------------------------------------------------------------------------------------
// The data file, written by the library from a download of the simulated thermometer

bool MakeDataFile(const std::string& path, uint32_t count) {
    Scratch scratch("readings-data-file");
    setenv("KESTRALOGIX_CONFIG_DIR", scratch.path.c_str(), 1);
    std::string error;
    const auto scenario = kx::tools::ReadThermometerScenario(kx::benchmarks::ManyReadingsScenario(count), error);
    if (!scenario) {
        std::fprintf(stderr, "the scenario does not read: %s\n", error.c_str());
        return false;
    }
    Library library;
    if (library.handle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return false;
    }
    kx::tools::ThermometerPeer peer(*scenario);
    peer.Start();
    kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort), peer.DevicePath());

    DeviceHandle* handle = KX_GET(library, Kestralogix_CreateDevice)();
    const uint32_t order[] = {kDeviceType};
    const char* step = "the connection";
    bool ok = handle != nullptr && KX_GET(library, Kestralogix_InitSerialConnection)(handle, kPort, nullptr, 0) == 1 &&
              KX_GET(library, Kestralogix_SetIdentifyOrder)(handle, order, 1) == 1;
    ok = ok && (step = "the logon", KX_GET(library, Kestralogix_LogOn)(handle, "User 1", "pass1") != 0);
    // What the program downloads before it saves: the database and the users, then the readings.
    const uint32_t groups[3][2] = {{1, 1}, {4, 1}, {2, 2}};
    const char* const groupNames[3] = {"the database", "the users", "the readings"};
    uint32_t readings = 0;
    auto getExtended = KX_GET(library, Kestralogix_GetExtendedInfo);
    for (size_t g = 0; g < 3 && ok; ++g) {
        step = groupNames[g];
        uint32_t size = 0;
        uint32_t got = 0;
        ok = getExtended(handle, kDeviceType, groups[g][0], groups[g][1], nullptr, 0, &size, &got, 0) != 0;
        std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
        ok = ok &&
             getExtended(handle, kDeviceType, groups[g][0], groups[g][1], buffer.data(), size, &size, &got, 0) != 0;
        readings = got;
    }
    ok = ok && (step = "the count", readings == count);
    ok = ok && (step = "the save", KX_GET(library, Kestralogix_SaveFile)(handle, path.c_str(), nullptr, 1, 0) != 0);
    if (!ok) {
        std::fprintf(stderr, "the data file could not be made: %s failed with 0x%08X (%u readings)\n", step,
                     handle != nullptr ? KX_GET(library, Kestralogix_GetLastError)(handle) : 0u, readings);
    }
    KX_GET(library, Kestralogix_CloseDevice)(handle);
    return ok;
}

// ---------------------------------------------------------------------------------------------------------
// The window side: the program's own start-up and File Open

int RunWindow(const std::string& path, uint32_t count) {
    Scratch scratch("readings-window");
    setenv("KESTRALOGIX_CONFIG_DIR", scratch.path.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int boxes = 0;
    kx::fw::SetMessageBoxHandler([&boxes](const std::string& text, const std::string&, uint32_t) {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        ++boxes;
        return kx::fw::IDOK;
    });
    // The program runs from the build's program folder, beside the distributor file the build writes.
    std::string program = KX_PROGRAM_OUTPUT_DIR "/Kestralogix";
    kx::fw::SetProgramPath(program);
    char* argv[] = {program.data(), nullptr};
    int argc = 1;
    kx::app::TfrmMain* main = kx::app::StartProgram(argc, argv);
    if (main == nullptr || main->StartupFailed()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    kx::fw::ProcessMessages();

    bool opened = false;
    Stage("open", [&] { opened = main->OpenDocument(path, false); });
    auto* window = dynamic_cast<kx::app::TfrmData*>(main->ActiveChildWindow());
    if (!opened || window == nullptr || window->rpvVindalux == nullptr ||
        window->rpvVindalux->Items().Count() != static_cast<int32_t>(count)) {
        std::fprintf(stderr, "the readings window did not open with %u rows\n", count);
        return 1;
    }
    kx::fw::ProcessMessages();
    kx::widgets::TZivDataReportView& report = *window->rpvVindalux;
    Stage("fill", [&] {
        report.Items().Clear();
        window->FillReportView();
    });
    for (int view : {1, 2, 3, 4, 0}) {
        Stage("view " + std::to_string(view), [&] {
            report.SetActiveView(kViewNames[view]);
            window->ZivViewComboBox1Change(nullptr);
        });
    }
    size_t graphs = 0;
    size_t keys = 0;
    for (int view = 1; view < kViewCount; ++view) {
        report.SetActiveView(kViewNames[view]);
        window->ZivViewComboBox1Change(nullptr);
        // The statistics alone: every row enumerated by the report view into the window's group statistics,
        // as the Graph button does.
        size_t groups = 0;
        Stage("stats " + std::to_string(view), [&] {
            Statistics statistics{kViewKeyField[view], {}};
            report.OnEnumerate = [&report](kx::fw::Object*, kx::widgets::TZivDataRvItem* item, bool&, void* data) {
                auto* counting = static_cast<Statistics*>(data);
                counting->groups.Count(report.GetFieldAsString(item, counting->keyField),
                                       report.GetFieldAsString(item, kx::app::TfrmData::kFieldOk));
            };
            report.Enumerate(&statistics);
            report.OnEnumerate = nullptr;
            groups = statistics.groups.GroupCount();
        });
        // The Graph button whole: the statistics, then the graph window made and shown.
        const std::vector<kx::app::ChildWindow*> before = main->ChildWindows();
        Stage("graph " + std::to_string(view), [&] { window->btnGraphClick(nullptr); });
        // A readings window holds one graph window at a time here: a second one of the same window is
        // refused at the time of writing ("A component named frmGraph already exists").
        for (kx::app::ChildWindow* child : main->ChildWindows()) {
            if (std::find(before.begin(), before.end(), child) == before.end()) {
                ++graphs;
                delete child;
            }
        }
        kx::fw::ProcessMessages();
        keys += groups;
    }
    std::string text;
    Stage("copy", [&] { text = window->CopyText(); });
    std::printf("check\t%zu bytes, %zu keys, %zu graph windows, %d boxes\n", text.size(), keys, graphs, boxes);
    std::fflush(stdout);
    // The process ends here: taking the program down is not part of what is measured.
    _exit(boxes == 0 ? 0 : 1);
}

// ---------------------------------------------------------------------------------------------------------
// The table side: a bare table model over the same readings

struct Row {
    QDateTime date;
    QString product;
    QString location;
    QString user;
    double temperature = 0;
    QString level;
    QString yearMonth;
    QString correctiveAction;
};

QString Text(const char* text) {
    return text != nullptr ? QString::fromLatin1(text) : QString();
}

class ReadingsTable : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 8; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        const Row& row = rows[static_cast<size_t>(index.row())];
        switch (index.column()) {
        case kx::app::TfrmData::kFieldDate:
            return row.date;
        case kx::app::TfrmData::kFieldTemperature:
            return row.temperature;
        default:
            return Field(row, index.column());
        }
    }

    static const QString& Field(const Row& row, int field) {
        switch (field) {
        case kx::app::TfrmData::kFieldProduct:
            return row.product;
        case kx::app::TfrmData::kFieldLocation:
            return row.location;
        case kx::app::TfrmData::kFieldUser:
            return row.user;
        case kx::app::TfrmData::kFieldOk:
            return row.level;
        case kx::app::TfrmData::kFieldYearMonth:
            return row.yearMonth;
        default:
            return row.correctiveAction;
        }
    }

    void Fill(const std::vector<uint8_t>& block, uint32_t count) {
        beginResetModel();
        rows.clear();
        rows.reserve(count);
        const auto* records = reinterpret_cast<const KxReadingRecordEx*>(block.data());
        for (uint32_t i = 0; i < count && (i + 1) * sizeof(KxReadingRecordEx) <= block.size(); ++i) {
            const KxReadingRecordEx& record = records[i];
            const KxDateTime& t = record.reading.time;
            Row row;
            // Times as they are, without a time zone to look up (as the window keeps them).
            row.date =
                QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.milliseconds), Qt::UTC);
            row.product = Text(record.reading.productName);
            row.location = Text(record.reading.processName);
            row.user = Text(record.reading.userName);
            row.temperature = record.reading.temperature;
            row.level = (record.reading.flags & 0x08) != 0   ? QStringLiteral("Low")
                        : (record.reading.flags & 0x02) != 0 ? QStringLiteral("High")
                                                             : QStringLiteral("Ok");
            row.yearMonth =
                QStringLiteral("%1:%2").arg(t.year, 4, 10, QLatin1Char('0')).arg(t.month, 2, 10, QLatin1Char('0'));
            row.correctiveAction = Text(record.correctiveAction);
            rows.push_back(std::move(row));
        }
        endResetModel();
    }

    // The row numbers sorted by the view's key field (none for the ungrouped view), then by date; then the
    // groups counted in one pass.
    size_t Arrange(int keyField) {
        order.resize(rows.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
            const Row& a = rows[x];
            const Row& b = rows[y];
            if (keyField >= 0) {
                if (const int byKey = Field(a, keyField).compare(Field(b, keyField), Qt::CaseInsensitive)) {
                    return byKey < 0;
                }
            }
            return a.date < b.date;
        });
        size_t groups = 0;
        for (size_t i = 0; keyField >= 0 && i < order.size(); ++i) {
            if (i == 0 ||
                Field(rows[order[i - 1]], keyField).compare(Field(rows[order[i]], keyField), Qt::CaseInsensitive)) {
                ++groups;
            }
        }
        return groups;
    }

    // Under, OK and over per key, keys in the order first met.
    size_t Statistics(int keyField) {
        std::unordered_map<QString, size_t> index;
        std::vector<QString> keys;
        std::vector<std::array<uint32_t, 3>> counts;
        for (const Row& row : rows) {
            const QString& key = Field(row, keyField);
            auto [at, added] = index.try_emplace(key, keys.size());
            if (added) {
                keys.push_back(key);
                counts.push_back({});
            }
            const int slot = row.level == QLatin1String("Low") ? 0 : row.level == QLatin1String("High") ? 2 : 1;
            ++counts[at->second][static_cast<size_t>(slot)];
        }
        return keys.size();
    }

    // Captions, then every row's eight texts, tabs between and line feeds after, in the order the rows came.
    std::string Copy() const {
        static const char* const captions[] = {"Date / Time", "Product", "Process/Location", "User", "Temperature",
                                               "OK ?",        "",        "Corrective Action"};
        QString text;
        for (int field = 0; field < 8; ++field) {
            text += QLatin1String(captions[field]);
            text += field < 7 ? QLatin1Char('\t') : QLatin1Char('\n');
        }
        for (const Row& row : rows) {
            for (int field = 0; field < 8; ++field) {
                if (field == kx::app::TfrmData::kFieldDate) {
                    text += row.date.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
                } else if (field == kx::app::TfrmData::kFieldTemperature) {
                    text += QString::number(row.temperature, 'f', 1);
                } else {
                    text += Field(row, field);
                }
                text += field < 7 ? QLatin1Char('\t') : QLatin1Char('\n');
            }
        }
        text.chop(1);
        return text.toLatin1().toStdString();
    }

    std::vector<Row> rows;
    std::vector<uint32_t> order;
};

int RunTable(const std::string& path, uint32_t count) {
    Scratch scratch("readings-table");
    setenv("KESTRALOGIX_CONFIG_DIR", scratch.path.c_str(), 1);
    Library library;
    if (library.handle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    DeviceHandle* handle = KX_GET(library, Kestralogix_CreateDevice)();
    auto getExtended = KX_GET(library, Kestralogix_GetExtendedInfo);
    std::vector<uint8_t> block;
    uint32_t got = 0;
    ReadingsTable table;
    bool ok = false;
    Stage("open", [&] {
        uint32_t size = 0;
        ok = KX_GET(library, Kestralogix_LoadFile)(handle, path.c_str(), "", 0) != 0 &&
             getExtended(handle, kDeviceType, 2, 2, nullptr, 0, &size, &got, 0) != 0;
        block.assign(size, 0);
        ok = ok && getExtended(handle, kDeviceType, 2, 2, block.data(), size, &size, &got, 0) != 0;
        if (ok) {
            table.Fill(block, got);
        }
    });
    if (!ok || table.rows.size() != count) {
        std::fprintf(stderr, "the library did not load the data file with %u readings: 0x%08X, %u readings\n", count,
                     KX_GET(library, Kestralogix_GetLastError)(handle), got);
        return 1;
    }
    Stage("fill", [&] { table.Fill(block, got); });
    size_t groups = 0;
    for (int view : {1, 2, 3, 4, 0}) {
        Stage("view " + std::to_string(view), [&] { groups += table.Arrange(kViewKeyField[view]); });
    }
    size_t keys = 0;
    for (int view = 1; view < kViewCount; ++view) {
        Stage("stats " + std::to_string(view), [&] { keys += table.Statistics(kViewKeyField[view]); });
    }
    std::string text;
    Stage("copy", [&] { text = table.Copy(); });
    std::printf("check\t%zu bytes, %zu groups, %zu keys\n", text.size(), groups, keys);
    KX_GET(library, Kestralogix_CloseDevice)(handle);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The parent: makes the data file, runs both sides and prints the table

struct SideResult {
    std::vector<std::pair<std::string, double>> stages;
    std::string check;
    long peakKiB = 0;
    bool ok = false;
};

SideResult RunSide(const char* side, const std::string& argument) {
    SideResult result;
    const kx::benchmarks::ChildRun run =
        kx::benchmarks::RunSelf("ReadingsWindowTime", side, argument.c_str(), [&result](std::FILE* input) {
            char line[512];
            while (std::fgets(line, sizeof line, input)) {
                char* tab = std::strchr(line, '\t');
                if (tab == nullptr) {
                    continue;
                }
                *tab = 0;
                if (std::strcmp(line, "check") == 0) {
                    result.check = tab + 1;
                    if (!result.check.empty() && result.check.back() == '\n') {
                        result.check.pop_back();
                    }
                } else {
                    result.stages.emplace_back(line, std::atof(tab + 1));
                }
            }
        });
    result.ok = run.ok;
    result.peakKiB = run.peakKiB;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // A side runs as "ReadingsWindowTime window|table COUNT:PATH".
    if (argc == 3 && (std::strcmp(argv[1], "window") == 0 || std::strcmp(argv[1], "table") == 0)) {
        const std::string argument = argv[2];
        const size_t colon = argument.find(':');
        const auto count = static_cast<uint32_t>(std::strtoul(argument.substr(0, colon).c_str(), nullptr, 10));
        const std::string path = argument.substr(colon + 1);
        return std::strcmp(argv[1], "window") == 0 ? RunWindow(path, count) : RunTable(path, count);
    }
    const uint32_t count = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    if (count == 0) {
        std::fprintf(stderr, "usage: ReadingsWindowTime [COUNT]\n");
        return 2;
    }
    const std::string path = std::string(KX_BENCHMARK_SCRATCH_DIR) + "/readings-" + std::to_string(count) + ".kxd";
    if (!fs::exists(path)) {
        const auto start = Clock::now();
        if (!MakeDataFile(path, count)) {
            return 1;
        }
        std::printf("data file %s made in %.1f s\n", path.c_str(),
                    std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("data file %s, %ju bytes\n", path.c_str(), static_cast<uintmax_t>(fs::file_size(path)));

    const std::string argument = std::to_string(count) + ":" + path;
    const SideResult window = RunSide("window", argument);
    const SideResult table = RunSide("table", argument);
    if (!window.ok || !table.ok) {
        std::fprintf(stderr, "a side failed (window %d, table %d)\n", window.ok, table.ok);
        return 1;
    }
    // The window's stages in order; the table's time of the same stage beside it, where it has one.
    std::printf("%u readings\n%-10s %12s %12s %8s\n", count, "stage", "window ms", "table ms", "ratio");
    for (const auto& [name, w] : window.stages) {
        const auto same = std::find_if(table.stages.begin(), table.stages.end(),
                                       [&name = name](const auto& stage) { return stage.first == name; });
        if (same == table.stages.end()) {
            std::printf("%-10s %12.1f %12s %8s\n", name.c_str(), w, "-", "-");
            continue;
        }
        const double t = same->second;
        std::printf("%-10s %12.1f %12.1f %8.1f\n", name.c_str(), w, t, t > 0 ? w / t : 0.0);
    }
    std::printf("peak KiB   %12ld %12ld %8.1f\n", window.peakKiB, table.peakKiB,
                static_cast<double>(window.peakKiB) / static_cast<double>(std::max(1L, table.peakKiB)));
    std::printf("window: %s\ntable:  %s\n", window.check.c_str(), table.check.c_str());
    return 0;
}
