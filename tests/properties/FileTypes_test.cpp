// The set-up script of the file manager's extension and the program's file types, run as a user runs it: with a
// shared data folder and an extension folder of the test's own (a pkg-config of the test's own names the
// latter). What the desktop then makes of the program's files is asked of GIO's own tool, with the test's data
// folder first among the places it searches, for real files made by the library: a data file and a template,
// each under its own extension and under a name without one (known by its first bytes alone).
#include "core/base/FileStream.h"
#include "files/DataFile.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ReadingsDataFile.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace kx {
namespace {

struct FileOfTheProgram {
    const char* what;
    const char* name;
    const char* type;
    const char* description;
};

class FileTypes : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.File("bin"));
        std::filesystem::create_directories(dir.File("home"));
        std::filesystem::create_directories(dir.File("files"));
        const std::string pkgConfig = dir.File("bin/pkg-config");
        std::ofstream(pkgConfig) << "#!/bin/sh\necho '" << Extensions() << "'\n";
        chmod(pkgConfig.c_str(), 0755);

        ASSERT_EQ(test::WriteReadingsDataFile(test::SampleReadingsScenario(), dir.File("files/readings.kxd")), "");
        test::ScopedConnection connection;
        const std::string templateFile = dir.File("files/empty.kxt");
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection.get(), kKindTemplateDataFile, templateFile.c_str(),
                            FileStream::kOpenRead | FileStream::kOpenWrite, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Commit());
        file.reset();
        std::filesystem::copy_file(dir.File("files/readings.kxd"), dir.File("files/readings"));
        std::filesystem::copy_file(templateFile, dir.File("files/empty"));
    }

    std::string Extensions() const { return dir.File("extensions"); }
    std::string Share() const { return dir.File("share"); }

    // Runs the script with the given arguments; answers its output, with its exit status on the last line.
    std::string RunScript(const std::string& arguments) const {
        return test::CommandOutput("PATH='" + dir.File("bin") + "':\"$PATH\" DATADIR='" + Share() + "' bash '" +
                                   KX_SOURCE_DIR "/scripts/install-file-manager-extension.sh' " + arguments +
                                   " 2>&1; echo \"exit $?\"");
    }

    // What GIO answers for the file's attribute, with the test's data folder searched first and no user's own.
    std::string Attribute(const std::string& file, const std::string& attribute) const {
        const std::string output =
            test::CommandOutput("XDG_DATA_HOME='" + dir.File("home") + "' XDG_DATA_DIRS='" + Share() +
                                ":/usr/share' gio info -a " + attribute + " '" + dir.File("files/" + file) + "' 2>&1");
        const std::string key = "  " + attribute + ": ";
        const size_t at = output.find(key);
        if (at == std::string::npos) {
            return "(none in: " + output + ")";
        }
        const size_t start = at + key.size();
        return output.substr(start, output.find('\n', start) - start);
    }

    test::TempDir dir{"file-types"};
};

constexpr FileOfTheProgram kFiles[] = {
    {"a data file by its extension", "readings.kxd", "application/x-kestralogix-data", "Kestralogix data file"},
    {"a data file by its first bytes", "readings", "application/x-kestralogix-data", "Kestralogix data file"},
    {"a template by its extension", "empty.kxt", "application/x-kestralogix-template", "Kestralogix database template"},
    {"a template by its first bytes", "empty", "application/x-kestralogix-template", "Kestralogix database template"},
};

// The icon name the desktop gives a type: its name with a dash for the slash.
std::string IconName(std::string type) {
    type[type.find('/')] = '-';
    return type;
}

TEST_F(FileTypes, TheSetUpNamesTheProgramsFilesAndTheRemovalTakesItAllAway) {
    const std::string link = Extensions() + "/libKXAPI32A-properties.so";
    const std::string package = Share() + "/mime/packages/kestralogix.xml";
    const std::string icons = Share() + "/icons/hicolor/scalable/mimetypes/";

    const std::string installed = RunScript("'" KX_TEST_BINARY_DIR "'");
    ASSERT_NE(installed.find("exit 0\n"), std::string::npos) << installed;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), KX_TEST_BINARY_DIR "/properties/libKXAPI32A-properties.so");
    EXPECT_TRUE(std::filesystem::exists(package));
    for (const FileOfTheProgram& file : kFiles) {
        SCOPED_TRACE(file.what);
        EXPECT_EQ(Attribute(file.name, "standard::content-type"), file.type);
        EXPECT_EQ(Attribute(file.name, "standard::icon").rfind(IconName(file.type) + ",", 0), 0u)
            << "the type's own icon first";
        EXPECT_TRUE(std::filesystem::exists(icons + IconName(file.type) + ".svg"));
        std::ifstream database(Share() + "/mime/" + file.type + ".xml");
        const std::string text((std::istreambuf_iterator<char>(database)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("<comment>" + std::string(file.description) + "</comment>"), std::string::npos)
            << "the name the file manager shows for the type: " << text;
    }

    const std::string removed = RunScript("--remove '" KX_TEST_BINARY_DIR "'");
    ASSERT_NE(removed.find("exit 0\n"), std::string::npos) << removed;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_FALSE(std::filesystem::exists(package));
    for (const FileOfTheProgram& file : kFiles) {
        SCOPED_TRACE(file.what);
        EXPECT_FALSE(std::filesystem::exists(icons + IconName(file.type) + ".svg"));
        EXPECT_FALSE(std::filesystem::exists(Share() + "/mime/" + file.type + ".xml"));
        EXPECT_NE(Attribute(file.name, "standard::content-type"), file.type);
    }
}

} // namespace
} // namespace kx
