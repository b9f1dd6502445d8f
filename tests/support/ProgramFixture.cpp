#include "tests/support/ProgramFixture.h"

#include "app/AppSettings.h"
#include "app/LibraryApi.h"
#include "app/ProgramEntry.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Windows.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kx::test {

namespace {

namespace fs = std::filesystem;

// How long the program may take to close before the test ends its message loop by force.
constexpr int kCloseGuardMs = 30000;

} // namespace

ProgramFixture::ProgramFixture(uint16_t port) : port_(port) {
    // The settings key and the distributor file both follow the program's path.
    fw::SetProgramPath(ProgramFilePath());
    InstallHooks();
}

ProgramFixture::~ProgramFixture() {
    if (main_ != nullptr) {
        CloseProgram();
    }
    devices_.clear();
    peer_.reset();
    RestoreHooks();
    fw::SetProgramPath("");
}

void ProgramFixture::TearDown() {
    if (main_ != nullptr) {
        EXPECT_EQ(CloseProgram(), 0);
    }
    devices_.clear();
    peer_.reset();
}

std::string ProgramFixture::ProgramFilePath() {
    return std::string(KX_PROGRAM_OUTPUT_DIR) + "/Kestralogix";
}

tools::ThermometerScenario ProgramFixture::Scenario(const std::string& fileName) {
    const std::string path = std::string(KX_SOURCE_DIR) + "/tools/scenarios/" + fileName;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    std::optional<tools::ThermometerScenario> scenario = tools::ReadThermometerScenario(text.str(), error);
    EXPECT_TRUE(file && scenario.has_value()) << path << ": " << error;
    return scenario.value_or(tools::ThermometerScenario{});
}

void ProgramFixture::StartThermometer(const tools::ThermometerScenario& scenario, bool pace) {
    devices_.clear();
    peer_.reset();
    tools::ThermometerPeerOptions options;
    options.pace = pace;
    peer_ = std::make_unique<tools::ThermometerPeer>(scenario, options);
    peer_->Start();
    ASSERT_TRUE(
        platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(port_), peer_->DevicePath()));
    if (main_ != nullptr) {
        main_->GetSettings().SetDefaultComPort(port_);
        return;
    }
    // The user's own choice of port, as the Options dialog would have stored it.
    app::AppSettings settings;
    settings.Load();
    settings.SetDefaultComPort(port_);
    ASSERT_TRUE(settings.Save());
}

std::string ProgramFixture::ThermometerLog() const {
    std::string text;
    if (peer_ == nullptr) {
        return text;
    }
    for (const tools::ThermometerLogEntry& entry : peer_->Log()) {
        text += tools::FormatThermometerLogEntry(entry, peer_->StartMs()) + "\n";
    }
    return text;
}

app::TfrmMain& ProgramFixture::StartProgram(const std::vector<std::string>& arguments) {
    EXPECT_EQ(main_, nullptr) << "the program runs already";
    argumentTexts_.clear();
    argumentTexts_.push_back(ProgramFilePath());
    argumentTexts_.insert(argumentTexts_.end(), arguments.begin(), arguments.end());
    argv_.clear();
    for (std::string& argument : argumentTexts_) {
        argv_.push_back(argument.data());
    }
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(argumentTexts_.size());
    fw::ResetApplicationTerminatedForTests();
    main_ = app::StartProgram(argc_, argv_.data());
    if (main_ == nullptr) {
        ADD_FAILURE() << "the program made no main window";
        std::abort();
    }
    fw::ProcessMessages();
    return *main_;
}

int ProgramFixture::CloseProgram() {
    // The test's handles go before the library that made them.
    devices_.clear();
    if (main_ == nullptr) {
        return 0;
    }
    app::TfrmMain* main = main_;
    main_ = nullptr;
    bool forced = false;
    int status = 0;
    {
        // Timers bound to this object die with it, so that none fires after the main window is gone.
        QObject context;
        QTimer::singleShot(0, &context, [main] { main->Close(); });
        QTimer::singleShot(kCloseGuardMs, &context, [&forced] {
            forced = true;
            fw::TerminateApplication();
        });
        status = app::RunProgram(main);
    }
    EXPECT_FALSE(forced) << "the main window did not close; the message loop was ended by force";
    // What the program set up for its own life goes with it, so that the next start begins afresh.
    fw::RestoreTerminationSignals();
    fw::ResetApplicationTerminatedForTests();
    return status;
}

app::DeviceHandleHolder& ProgramFixture::OpenDevice() {
    EXPECT_NE(main_, nullptr) << "a device needs the program's callback context";
    EXPECT_NE(peer_, nullptr) << "no simulator runs";
    auto holder = std::make_unique<app::DeviceHandleHolder>(app::LibCreateDeviceEx(nullptr));
    EXPECT_NE(holder->Handle(), nullptr);
    if (holder->Handle() != nullptr && main_ != nullptr) {
        // As a device command does: the context is made usable before the library may call back.
        main_->InitCallbackContext(1, 0);
        EXPECT_EQ(app::LibInitSerialConnection(holder->Handle(), port_, &app::LibraryProgressCallback,
                                               main_->CallbackContextValue()),
                  1)
            << std::hex << app::LibGetLastError(holder->Handle()) << "\n"
            << ThermometerLog();
    }
    devices_.push_back(std::move(holder));
    return *devices_.back();
}

void ProgramFixture::ClickMenu(fw::MenuItem* item) {
    ASSERT_NE(item, nullptr);
    std::vector<fw::MenuItem*> parents;
    for (fw::MenuItem* parent = item->Parent(); parent != nullptr && parent->Parent() != nullptr;
         parent = parent->Parent()) {
        parents.insert(parents.begin(), parent);
    }
    for (fw::MenuItem* parent : parents) {
        parent->Click();
        fw::ProcessMessages();
    }
    ASSERT_TRUE(item->Visible() && item->Enabled()) << item->Caption() << " cannot be chosen now";
    item->Click();
    fw::ProcessMessages();
}

void ProgramFixture::Screenshot(const std::string& step, fw::WindowHandle window) {
    if (window == 0 && main_ != nullptr) {
        window = main_->Handle();
    }
    if (window == 0) {
        return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder =
        fs::path(KX_TEST_BINARY_DIR) / "screenshots" / (std::string(test->test_suite_name()) + "." + test->name());
    std::error_code error;
    fs::create_directories(folder, error);
    fw::ProcessMessages();
    const std::unique_ptr<fw::Bitmap> picture = fw::GrabWindow(window);
    if (!picture) {
        return;
    }
    char number[8];
    std::snprintf(number, sizeof number, "%02d-", ++screenshotNumber_);
    std::string name = number + step;
    for (char& c : name) {
        if (c == '/' || c == ' ') {
            c = '-';
        }
    }
    picture->SaveToFile((folder / (name + ".png")).string());
}

std::string ProgramFixture::BoxTexts() const {
    std::string text;
    for (const RecordedBox& box : boxes) {
        text += "[" + box.caption + "] " + box.text + "\n";
    }
    return text;
}

void ProgramFixture::InstallHooks() {
    previousFormHandler_ = fw::SetModalFormHandlerForTests([this](fw::Form& form) {
        if (formAnswers_.empty()) {
            unansweredForms.push_back(form.Name());
            return; // cancelled
        }
        std::function<void(fw::Form&)> answer = std::move(formAnswers_.front());
        formAnswers_.pop_front();
        answer(form);
    });
    previousFileHandler_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
        if (fileAnswers_.empty()) {
            ++unansweredFileDialogs;
            session.Cancel();
            return;
        }
        std::function<void(fw::FileDialogSession&)> answer = std::move(fileAnswers_.front());
        fileAnswers_.pop_front();
        answer(session);
    });
    hooksInstalled_ = true;
}

void ProgramFixture::RestoreHooks() {
    if (!hooksInstalled_) {
        return;
    }
    fw::SetModalFormHandlerForTests(previousFormHandler_);
    fw::SetFileDialogHandlerForTests(previousFileHandler_);
    hooksInstalled_ = false;
}

} // namespace kx::test
