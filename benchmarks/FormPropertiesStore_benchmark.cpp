// A timed run of the property filer: a form of 100 labels, each naming five published properties (Caption,
// Left, Top, Width, Height: 500 in all), stored through a registry store inside one Open/Close, then loaded
// back, beside one settings-store update writing the same 500 values. For each pass it prints the wall time
// and how often the settings file was replaced, counted by watching the settings folder, so the count does
// not depend on how the store holds its writes. One replacement per outer Open/Close is what the store
// should cost.
//
// Run by hand, best from a release build:
//   cmake --build build-release --target FormPropertiesStore_benchmark &&
//   build-release/benchmarks/FormPropertiesStore_benchmark
#include "app/widgets/storage/ZivDataFiler.h"
#include "app/widgets/storage/ZivStores.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Label.h"
#include "framework/StringList.h"
#include "platform/SettingsStore.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace kx;

constexpr int kLabels = 100;
constexpr const char* kProperties[] = {"Caption", "Left", "Top", "Width", "Height"};
constexpr const char* kKeyName = "Software\\FilerBenchmark";
constexpr const char* kSection = "Main";

// Counts the replacements of one file in a folder: the file renamed into place or written and closed.
class ReplacementCounter {
public:
    ReplacementCounter(const std::string& folder, std::string fileName) : fileName_(std::move(fileName)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) {
            inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        }
    }
    ~ReplacementCounter() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    ReplacementCounter(const ReplacementCounter&) = delete;
    ReplacementCounter& operator=(const ReplacementCounter&) = delete;

    // The replacements seen since the last call.
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = read(fd_, buffer, sizeof buffer);
            if (length <= 0) {
                break;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && fileName_ == event->name) {
                    ++count;
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int fd_ = -1;
    std::string fileName_;
};

struct PassResult {
    double milliseconds;
    int replacements;
};

PassResult Time(ReplacementCounter& counter, const std::function<void()>& pass) {
    counter.Take();
    const auto start = std::chrono::steady_clock::now();
    pass();
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    return {wall.count(), counter.Take()};
}

void Print(const char* pass, const PassResult& result) {
    std::printf("%-44s %10.2f ms %8d\n", pass, result.milliseconds, result.replacements);
}

} // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char folderTemplate[] = KX_BENCHMARK_SCRATCH_DIR "/filer-benchmark-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (!folder) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("KESTRALOGIX_CONFIG_DIR", folder, 1);
    platform::SettingsStore settings = platform::SettingsStore::CurrentUser();
    ReplacementCounter counter(folder, std::filesystem::path(settings.FilePath()).filename().string());

    fw::Form form(nullptr);
    form.BeginLoading();
    fw::StringList stored;
    for (int i = 0; i < kLabels; ++i) {
        auto* label = fw::Create<fw::Label>(&form);
        label->SetName("Label" + std::to_string(i + 1));
        label->SetParent(&form);
        label->SetCaption("Caption of label " + std::to_string(i + 1));
        label->SetBounds(4 + (i % 10) * 60, 4 + (i / 10) * 20, 56, 16);
        for (const char* property : kProperties) {
            stored.Add(widgets::CreateStoredItem(label->Name(), property));
        }
    }
    auto* store = fw::Create<widgets::TZivRegistryStore>(&form);
    store->SetKeyName(kKeyName);
    form.EndLoading();
    widgets::UpdateStoredList(&form, &stored, true);

    widgets::TZivDataFiler filer;
    filer.SetStore(store);
    filer.SetSection(kSection);
    const PassResult storing = Time(counter, [&] {
        widgets::TZivStoreOpener open(*store);
        filer.StoreObjectsProps(&form, &stored);
    });
    const PassResult loading = Time(counter, [&] {
        widgets::TZivStoreOpener open(*store);
        filer.LoadObjectsProps(&form, &stored);
    });

    // The same values written by hand in one update of the settings file.
    const std::string key = std::string(kKeyName) + "\\" + kSection + "Copy";
    const PassResult update = Time(counter, [&] {
        settings.Update([&](platform::SettingsTree& tree) {
            for (int i = 0; i < kLabels; ++i) {
                const auto* label = dynamic_cast<fw::Label*>(form.FindComponent("Label" + std::to_string(i + 1)));
                const std::string name = label->Name() + ".";
                tree.SetValue(key, name + "Caption", label->Caption());
                tree.SetValue(key, name + "Left", std::to_string(label->Left()));
                tree.SetValue(key, name + "Top", std::to_string(label->Top()));
                tree.SetValue(key, name + "Width", std::to_string(label->Width()));
                tree.SetValue(key, name + "Height", std::to_string(label->Height()));
            }
        });
    });

    const size_t storedValues = settings.Read().ValueNames(std::string(kKeyName) + "\\" + kSection).size();
    std::printf("%d properties (%d labels x %zu), %zu values in the settings file after the store pass\n",
                stored.Count(), kLabels, std::size(kProperties), storedValues);
    std::printf("%-44s %13s %8s\n", "pass", "wall time", "writes");
    Print("filer store, one Open/Close (registry store)", storing);
    Print("filer load, one Open/Close (registry store)", loading);
    Print("one settings-store update, same values", update);

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
