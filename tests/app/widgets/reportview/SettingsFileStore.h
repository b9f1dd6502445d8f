#pragma once

#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/Exception.h"
#include "platform/SettingsStore.h"

#include <cstdint>
#include <string>
#include <vector>

// A settings store for tests that keeps its values in a real settings file: a section S is the key
// "Software\Kestralogix\Tests\S" of the root RootName (the file RootName.settings in the settings folder,
// which tests point at a scratch folder through KESTRALOGIX_CONFIG_DIR). Every value is stored as text, so
// integers and Booleans appear in the file as their decimal text.
//
// Each read and write goes to the file at once; the open count only records that the caller bracketed its
// work, and the test can see how often the medium was opened and closed.
namespace kx::test {

class SettingsFileStore : public widgets::TZivAbstractStore {
public:
    static constexpr const char* kKeyPrefix = "Software\\Kestralogix\\Tests\\";

    explicit SettingsFileStore(fw::Component* owner, std::string rootName = "report-view-tests")
        : TZivAbstractStore(owner), store_(std::move(rootName)) {}

    static std::string KeyOf(const std::string& section) { return kKeyPrefix + section; }
    const platform::SettingsStore& Store() const { return store_; }
    std::string FilePath() const { return store_.FilePath(); }

    std::string ReadString(const std::string& section, const std::string& item,
                           const std::string& defaultValue) override {
        return store_.ReadText(KeyOf(section), item).value_or(defaultValue);
    }
    void WriteString(const std::string& section, const std::string& item, const std::string& value) override {
        if (!store_.WriteValue(KeyOf(section), item, value)) {
            throw fw::Exception("Cannot write the settings file " + store_.FilePath());
        }
    }
    void EraseSection(const std::string& section) override {
        store_.Update([&](platform::SettingsTree& tree) { tree.DeleteKey(KeyOf(section)); });
    }

    // The value names a section holds now, as the file has them.
    std::vector<std::string> ValueNames(const std::string& section) const {
        return store_.Read().ValueNames(KeyOf(section));
    }

    int32_t Opens() const { return opens_; }
    int32_t Closes() const { return closes_; }

protected:
    void DoOpen() override { ++opens_; }
    void DoClose() override { ++closes_; }

private:
    platform::SettingsStore store_;
    int32_t opens_ = 0;
    int32_t closes_ = 0;
};

} // namespace kx::test
