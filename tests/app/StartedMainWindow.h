#pragma once

// A main window started as the program starts it, over the stand-in library: a settings folder of its own, the
// build's distributor file beside a program path in a temporary folder, the stand-in loaded by its path in
// place of the real library, message boxes recorded (answered by a test's choice, OK by default), and one
// device handle made through the stand-in for the device routines.
#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/main/frmMain.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "tests/app/StandInKxapi.h"
#include "tests/support/ProgramPath.h"
#include "tests/support/RecordedBoxes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {

class StartedMainWindow : public ::testing::Test {
    // First, so that it outlives the form and the references to its boxes and answers below.
    RecordedBoxes recorder_{RecordedBoxes::Ok};

protected:
    StartedMainWindow() {
        fw::SetProgramPath(PlaceProgram(program_.File("bin"), KX_DISTRIBUTOR_FILE));
        app::TfrmMain::SetLibraryFileNameForTests(KX_STAND_IN_KXAPI);
    }

    ~StartedMainWindow() override {
        device_.reset();
        delete form_;
        fw::SetModalFormHandlerForTests(nullptr);
        app::TfrmMain::SetLibraryFileNameForTests("");
        fw::SetProgramPath("");
    }

    void SetUp() override {
        ASSERT_TRUE(standIn_.IsLoaded()) << standIn_.LoadError();
        form_ = fw::Create<app::TfrmMain>(nullptr);
        ASSERT_FALSE(form_->StartupFailed());
        ASSERT_NE(form_->StatusBar1, nullptr);
        ASSERT_NE(app::LibraryApi(), nullptr);
        standIn_.TakeCalls();
        device_ = std::make_unique<app::DeviceHandleHolder>(app::LibCreateDeviceEx(nullptr));
        ASSERT_NE(device_->Handle(), nullptr);
        const std::vector<std::string> made = standIn_.TakeCalls();
        ASSERT_EQ(made.size(), 1u);
        ASSERT_EQ(made[0].rfind("CreateDeviceEx handle=", 0), 0u);
        deviceHandle_ = made[0].substr(made[0].find("handle="));
        boxes_.clear();
    }

    // The next message boxes answer these ids in turn (then OK).
    void AnswerBoxes(std::initializer_list<int> answers) { answers_.insert(answers_.end(), answers); }

    // The calls since the last take, with the test's device written "handle=D" whatever its number.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls = standIn_.TakeCalls();
        for (std::string& line : calls) {
            const size_t at = line.find(deviceHandle_ + " ");
            if (at != std::string::npos) {
                line.replace(at, deviceHandle_.size(), "handle=D");
            }
        }
        return calls;
    }
    // The calls of one export since the last take, e.g. every "LogOn ..." line.
    std::vector<std::string> CallsOf(const std::string& name) {
        std::vector<std::string> calls;
        for (const std::string& line : TakeCalls()) {
            if (line.rfind(name + " ", 0) == 0) {
                calls.push_back(line);
            }
        }
        return calls;
    }

    TempDir config_{"config"};
    ScopedEnvironment environment_{"KESTRALOGIX_CONFIG_DIR", config_.Path().c_str()};
    TempDir program_{"program"};
    StandInKxapi standIn_{KX_STAND_IN_KXAPI};
    app::TfrmMain* form_ = nullptr;
    std::unique_ptr<app::DeviceHandleHolder> device_;
    // "handle=<n>" of the device in the stand-in's log.
    std::string deviceHandle_;
    std::vector<RecordedBox>& boxes_ = recorder_.shown;
    std::deque<int>& answers_ = recorder_.answers;
};

} // namespace kx::test
