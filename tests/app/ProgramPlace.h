#pragma once

// What every test of the main window's start-up sets up: an empty settings folder, a program path in a
// scratch folder with the build's distributor file beside it (or none), the library's name (the real one
// unless a test names a stand-in), and the message boxes recorded and answered instead of shown.
#include "app/frmMain.h"
#include "framework/Application.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/TempDir.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::test {

struct ShownBox {
    std::string text;
    std::string caption;
    uint32_t flags = 0;
};

class ProgramPlace {
public:
    explicit ProgramPlace(bool withDistributorFile = true) : folder_("program") {
        programPath_ = folder_.File("Kestralogix");
        if (withDistributorFile) {
            std::filesystem::copy_file(KX_DISTRIBUTOR_FILE, folder_.File("Kestralogix.dci"));
        }
        fw::SetProgramPath(programPath_);
        previousHandler_ =
            fw::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, uint32_t flags) {
                boxes.push_back({text, caption, flags});
                if (answers.empty()) {
                    return (flags & 0x0F) == fw::MB_YESNO || (flags & 0x0F) == fw::MB_YESNOCANCEL ? fw::IDNO : fw::IDOK;
                }
                const int answer = answers.front();
                answers.pop_front();
                return answer;
            });
    }

    ~ProgramPlace() {
        fw::SetMessageBoxHandler(previousHandler_);
        fw::SetProgramPath({});
        app::TfrmMain::SetLibraryFileNameForTests({});
    }

    ProgramPlace(const ProgramPlace&) = delete;
    ProgramPlace& operator=(const ProgramPlace&) = delete;

    const std::string& ProgramPath() const { return programPath_; }
    std::string DistributorPath() const { return folder_.File("Kestralogix.dci"); }
    std::string File(const std::string& name) const { return folder_.File(name); }
    const ScratchSettings& Settings() const { return settings_; }

    // The names of what the settings folder holds.
    std::vector<std::string> SettingsFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(settings_.Path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const ShownBox& box : boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }

    std::vector<ShownBox> boxes;
    // Answers of the next boxes, first to last; when none is left a box gets No, or OK.
    std::deque<int> answers;

private:
    ScratchSettings settings_;
    TempDir folder_;
    std::string programPath_;
    fw::MessageBoxHandler previousHandler_;
};

} // namespace kx::test
