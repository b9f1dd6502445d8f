#pragma once

// The program's main window over the real library, shown as the program shows it, with readings windows made
// by the readings window kind; data files of the simulated thermometer's sample readings written in its place.
#include "app/main/ChildWindow.h"
#include "app/main/frmMain.h"
#include "app/readings/frmData.h"
#include "framework/Application.h"
#include "tests/app/ProgramPlace.h"
#include "tests/support/ReadingsDataFile.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kx::test {

class LibraryMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<app::TfrmMain>(nullptr);
        ASSERT_FALSE(main->StartupFailed()) << ::testing::PrintToString(place.BoxTexts());
        fw::SetMainForm(main.get());
        main->Show();
        previousMaker = app::RegisterChildWindowKind(app::DocumentKind::kReadings, &app::TfrmData::Make);
    }

    void TearDown() override {
        app::RegisterChildWindowKind(app::DocumentKind::kReadings, previousMaker);
        fw::SetMainForm(nullptr);
        main.reset();
    }

    // Writes the sample readings to a data file of that name in the place; answers its path.
    std::string MakeDataFile(const std::string& name = "kitchen.kxd") {
        const std::string path = place.File(name);
        const std::string failure = WriteReadingsDataFile(SampleReadingsScenario(), path);
        EXPECT_EQ(failure, "");
        return path;
    }

    app::TfrmData* ActiveReadings() { return dynamic_cast<app::TfrmData*>(main->ActiveChildWindow()); }

    ProgramPlace place;
    std::unique_ptr<app::TfrmMain> main;
    app::ChildWindowMaker previousMaker;
};

} // namespace kx::test
