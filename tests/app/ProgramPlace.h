#pragma once

// What every test of the main window's start-up sets up: an empty settings folder, a program path in a
// scratch folder with the build's distributor file beside it (or none), the library's name (the real one
// unless a test names a stand-in), and the message boxes recorded and answered instead of shown.
#include "app/main/frmMain.h"
#include "framework/Application.h"
#include "tests/support/ProgramPath.h"
#include "tests/support/RecordedBoxes.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/TempDir.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kx::test {

class ProgramPlace {
    // First, so that it outlives the references to its boxes and answers below.
    RecordedBoxes recorder_{RecordedBoxes::NoOrOk};

public:
    explicit ProgramPlace(bool withDistributorFile = true) : folder_("program") {
        programPath_ =
            withDistributorFile ? PlaceProgram(folder_.Path(), KX_DISTRIBUTOR_FILE) : folder_.File("Kestralogix");
        fw::SetProgramPath(programPath_);
    }

    ~ProgramPlace() {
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

    std::vector<std::string> BoxTexts() const { return recorder_.Texts(); }

    std::vector<RecordedBox>& boxes = recorder_.shown;
    // Answers of the next boxes, first to last; when none is left a box gets No, or OK.
    std::deque<int>& answers = recorder_.answers;
    // An answer worked out when the box shows (0 takes the queue).
    std::function<int(const RecordedBox& box)>& boxHook = recorder_.hook;

private:
    ScratchSettings settings_;
    TempDir folder_;
    std::string programPath_;
};

} // namespace kx::test
