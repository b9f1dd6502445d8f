#pragma once

// Database editors over the real library: new ones, ones opened from files, and ones downloaded from the
// simulated thermometer on a pseudo-terminal (the logon dialog answered with the first user of the scenario
// unless a test answers it itself). Message boxes are recorded in place.boxes (questions answered No unless
// place.answers says otherwise).
#include "app/database/DatabaseGroups.h"
#include "app/database/frmDatabase.h"
#include "app/dialogs/dlgLogon.h"
#include "app/main/frmMain.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/TreeView.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/app/LibraryMainWindow.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx::test {

// An editor that skips its opening, for models built in code through BuildTrees: its components stay as
// designed and no library call is made while it is made.
inline app::TfrmDatabase* UnopenedEditor(app::TfrmMain& main) {
    app::TfrmDatabase::SetOpeningSkippedForTests(true);
    auto* editor = new app::TfrmDatabase(main, true);
    app::TfrmDatabase::SetOpeningSkippedForTests(false);
    return editor;
}

class DatabaseEditorFixture : public LibraryMainWindow {
protected:
    static constexpr uint16_t kEditorPort = 63;

    void SetUp() override {
        LibraryMainWindow::SetUp();
        fw::SetModalFormHandlerForTests([this](fw::Form& form) {
            auto* dialog = dynamic_cast<app::TdlgLogon*>(&form);
            ASSERT_NE(dialog, nullptr);
            ++logonDialogs;
            dialog->edtUserName->SetText(logonName);
            dialog->edtPassword->SetText(logonPassword);
            dialog->SetModalResult(fw::mrOk);
        });
    }

    void TearDown() override {
        fw::SetModalFormHandlerForTests(nullptr);
        LibraryMainWindow::TearDown();
        peer.reset();
    }

    // Starts the simulated thermometer on a scenario and makes its port the program's default.
    void StartThermometer(const std::string& scenarioText) {
        std::string error;
        const auto scenario = tools::ReadThermometerScenario(scenarioText, error);
        ASSERT_TRUE(scenario) << error;
        peer = std::make_unique<tools::ThermometerPeer>(*scenario);
        peer->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kEditorPort),
                                                                       peer->DevicePath()));
        main->GetSettings().SetDefaultComPort(kEditorPort);
    }

    // An editor opened as the program opens one: new (IsNew), from the instrument (not IsNew, no file), or
    // from a file. Opened tells whether its opening succeeded; the window belongs to the main window.
    app::TfrmDatabase* NewEditor() { return Open(new app::TfrmDatabase(*main, true)); }
    app::TfrmDatabase* InstrumentEditor() { return Open(new app::TfrmDatabase(*main, false)); }
    app::TfrmDatabase* FileEditor(const std::string& path) { return Open(new app::TfrmDatabase(*main, path)); }

    // A database group as the library would hand it over, for models built in code: product, process/location,
    // lower and upper specification (°C), corrective actions.
    struct Pair {
        Pair(std::string product_, std::string location_, double lower_ = 0.0, double upper_ = 0.0,
             std::vector<std::string> actions_ = {})
            : product(std::move(product_)), location(std::move(location_)), lower(lower_), upper(upper_),
              actions(std::move(actions_)) {}
        std::string product;
        std::string location;
        double lower = 0.0;
        double upper = 0.0;
        std::vector<std::string> actions;
    };
    static app::DatabaseGroupView Group(std::initializer_list<Pair> pairs, uint32_t orientation = 0,
                                        uint32_t capability = 3) {
        app::DatabaseGroupView group;
        group.orientationFlags = orientation;
        group.capabilityFlags = capability;
        for (const Pair& pair : pairs) {
            app::DatabaseRecordView record;
            record.scale = 1;
            record.productName = pair.product;
            record.locationName = pair.location;
            record.lowerSpec = pair.lower;
            record.upperSpec = pair.upper;
            if (!pair.actions.empty()) {
                record.correctiveActions = pair.actions;
            }
            group.records.push_back(record);
        }
        return group;
    }
    static app::DatabaseUser User(const std::string& name, const std::string& pin, const std::string& password = "") {
        app::DatabaseUser user;
        user.userNumber = 1;
        user.name = name;
        user.pinCode = pin;
        user.password = password;
        return user;
    }

    // The texts of a tree in outline order, each child indented by a tab.
    static std::vector<std::string> Outline(const fw::TreeView& tree) {
        std::vector<std::string> lines;
        for (fw::TreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext()) {
            lines.push_back(std::string(static_cast<size_t>(node->Level()), '\t') + node->Text());
        }
        return lines;
    }

    // The outline with the top nodes, and the children under each, in text order: for comparing two trees
    // that hold the same items whatever order they show them in.
    static std::vector<std::string> SortedOutline(const fw::TreeView& tree) {
        std::vector<std::vector<std::string>> groups;
        for (fw::TreeNode* top = tree.GetFirstNode(); top != nullptr; top = top->GetNextSibling()) {
            std::vector<std::string> group;
            for (fw::TreeNode* child = top->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
                group.push_back("\t" + child->Text());
            }
            std::sort(group.begin(), group.end());
            group.insert(group.begin(), top->Text());
            groups.push_back(std::move(group));
        }
        std::sort(groups.begin(), groups.end());
        std::vector<std::string> lines;
        for (const auto& group : groups) {
            lines.insert(lines.end(), group.begin(), group.end());
        }
        return lines;
    }

    std::unique_ptr<tools::ThermometerPeer> peer;
    std::string logonName = "Anna";
    std::string logonPassword;
    int logonDialogs = 0;
    bool opened = false;

private:
    app::TfrmDatabase* Open(app::TfrmDatabase* editor) {
        opened = editor->Opened();
        return editor;
    }
};

} // namespace kx::test
