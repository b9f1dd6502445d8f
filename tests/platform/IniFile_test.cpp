/*
 * Checks the INI text model and the file wrapper around it. IniDocument is tested in memory:
 * Parse, change, then compare Serialize byte for byte, so that hand-written layout survives edits.
 * IniFile is tested on disk: Read fills a document, and Update hands the current one to a callback
 * and writes the result back. Failures must come back as false with a text, and must leave what is
 * on disk as it was.
 */
#include "platform/IniFile.h"
#include "platform/SettingsStore.h"
#include "tests/support/SettingsFiles.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

using kx::test::ReadWholeFile;
using kx::test::WriteWholeFile;

using kx::platform::IniDocument;
using kx::platform::IniFile;

// Gives the file tests a folder of their own and a recorder for the problems reported while they
// run.
class IniFileTest : public testing::Test {
protected:
    // The list is reached through a static call, not through problems_, and comes as a reference
    // so that a test can clear it midway.
    static std::vector<std::string>& Problems() { return kx::test::SettingsProblemRecorder::Messages(); }

    kx::test::TempDir folder_{"inifile"};
    kx::test::SettingsProblemRecorder problems_;
};

// Comments, blank lines, odd case and spacing, a line that is neither a section nor a value, and no end on the
// last line: all given back byte for byte when nothing changed.
constexpr const char* kHandWritten = "; Meter settings\n"
                                     "\n"
                                     "[Options]\n"
                                     "  Units = C   \n"
                                     "# old: Scale=1\n"
                                     "Scale=2\n"
                                     "stray line\n"
                                     "\n"
                                     "[ports ]\n"
                                     "COM1=/dev/ttyUSB0";

// Lookups ignore case and the blanks around names and values: "  Units = C   " reads as "C", and
// "[ports ]" answers to "Ports". Listings give the names trimmed but in the case the file uses.
TEST(IniDocumentTest, ReadsNamesWithoutRegardToCaseAndGivesTheTextBackUnchanged) {
    const IniDocument document = IniDocument::Parse(kHandWritten);
    EXPECT_EQ(document.Serialize(), kHandWritten);
    EXPECT_EQ(document.Read("OPTIONS", "units"), "C");
    EXPECT_EQ(document.Read("options", "SCALE"), "2");
    EXPECT_EQ(document.Read("Ports", "com1"), "/dev/ttyUSB0");
    EXPECT_FALSE(document.Read("Options", "old: Scale").has_value()); // a comment holds no value
    EXPECT_FALSE(document.Read("Options", "Missing").has_value());
    EXPECT_EQ(document.Sections(), (std::vector<std::string>{"Options", "ports"}));
    EXPECT_EQ(document.Items("OPTIONS"), (std::vector<std::string>{"Units", "Scale"}));

    // An editor's UTF-8 byte-order mark before the first section is no part of its name, and stays.
    const std::string marked = "\xEF\xBB\xBF[Options]\nUnits=C\n";
    // Were the mark taken as part of the section line, Write would not find Options and would add
    // a second one at the end.
    IniDocument fromEditor = IniDocument::Parse(marked);
    EXPECT_EQ(fromEditor.Read("Options", "Units"), "C");
    fromEditor.Write("Options", "Scale", "2");
    EXPECT_EQ(fromEditor.Serialize(), marked + "Scale=2\n") << "one Options section, the mark kept";

    const std::string crLf = "[A]\r\nX=1\r\n; note\r\n";
    EXPECT_EQ(IniDocument::Parse(crLf).Serialize(), crLf);
    IniDocument grown = IniDocument::Parse(crLf);
    // Added lines take the CR LF ends the text already has, and a blank line sets the new section
    // off from the note before it.
    grown.Write("B", "Y", "2");
    EXPECT_EQ(grown.Serialize(), crLf + "\r\n[B]\r\nY=2\r\n");
}

TEST(IniDocumentTest, WritingReplacesInPlaceAppendsToTheSectionAndErasesWhole) {
    IniDocument document = IniDocument::Parse(kHandWritten);
    document.Write("options", "UNITS", "F");  // in place, the name's case and spacing kept
    document.Write("Options", "Digits", "3"); // after the section's last value, before the stray line
    document.Write("Ports", "COM2", "/dev/ttyS1");
    document.Write("New", "Made", "yes");
    // The blanks after the old value of Units go with it, while those before the name and around
    // the equals sign stay. COM1 had no line end in the source, so one is added before COM2 can
    // follow.
    EXPECT_EQ(document.Serialize(), "; Meter settings\n"
                                    "\n"
                                    "[Options]\n"
                                    "  Units = F\n"
                                    "# old: Scale=1\n"
                                    "Scale=2\n"
                                    "Digits=3\n"
                                    "stray line\n"
                                    "\n"
                                    "[ports ]\n"
                                    "COM1=/dev/ttyUSB0\n"
                                    "COM2=/dev/ttyS1\n"
                                    "\n"
                                    "[New]\n"
                                    "Made=yes\n");

    EXPECT_TRUE(document.DeleteItem("ports", "com1"));
    EXPECT_FALSE(document.DeleteItem("ports", "com1"));
    // The section goes with its comment, stray line and trailing blank line, up to the next
    // header. The comment at the top stands before the header and stays.
    EXPECT_TRUE(document.EraseSection("OPTIONS"));
    EXPECT_FALSE(document.EraseSection("Options"));
    EXPECT_EQ(document.Serialize(), "; Meter settings\n"
                                    "\n"
                                    "[ports ]\n"
                                    "COM2=/dev/ttyS1\n"
                                    "\n"
                                    "[New]\n"
                                    "Made=yes\n");
}

TEST_F(IniFileTest, UpdateWritesThroughTheLockAndAMissingFileReadsAsEmpty) {
    IniFile file(folder_.File("Meter.INI"));
    IniDocument document;
    ASSERT_TRUE(file.Read(document));
    EXPECT_TRUE(document.Sections().empty());

    std::string errorText;
    ASSERT_TRUE(file.Update([](IniDocument& d) { d.Write("Options", "Units", "C"); }, &errorText)) << errorText;
    // Changes the file behind the object's back. The next Update has to start from what is on disk
    // now, or this line would be lost; Scale then lands after Units, ahead of the comment.
    WriteWholeFile(file.Path(), ReadWholeFile(file.Path()) + "; added by hand\n");
    ASSERT_TRUE(file.Update([](IniDocument& d) { d.Write("Options", "Scale", "2"); }));
    EXPECT_EQ(ReadWholeFile(file.Path()), "[Options]\nUnits=C\nScale=2\n; added by hand\n");
    // The lock file stays behind after an update, the temporary one does not.
    EXPECT_TRUE(std::filesystem::exists(file.Path() + ".lock"));
    EXPECT_FALSE(std::filesystem::exists(file.Path() + ".tmp"));
    EXPECT_TRUE(Problems().empty());
}

// One way to spoil a path: make puts the bad thing there, and reason is a piece of the text the
// error must contain. The makers capture nothing, which is what lets a lambda become a plain
// function pointer.
struct UnusableFile {
    const char* name;
    void (*make)(const std::string& path);
    const char* reason;
};

TEST_F(IniFileTest, AFileThatCannotBeReadIsReportedReadAsEmptyAndNeverOverwritten) {
    // The NUL case gives its length, 8 characters of text plus 2 NULs, because a string built from
    // the bare literal would end at the first NUL.
    const UnusableFile cases[] = {
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "not a regular file"},
        {"NUL bytes", [](const std::string& path) { WriteWholeFile(path, std::string("[A]\nX=1\n\0\0", 10)); }, "NUL"},
        {"too large",
         [](const std::string& path) {
             WriteWholeFile(path, "[A]\n");
             std::filesystem::resize_file(path, 65 << 20); // sparse: no disk space taken
         },
         "larger"},
    };
    for (const UnusableFile& unusable : cases) {
        SCOPED_TRACE(unusable.name);
        // The recorder lives as long as the whole test, so without this the count of one problem
        // below would include earlier cases.
        Problems().clear();
        IniFile file(folder_.File(std::string(unusable.name) + ".ini"));
        unusable.make(file.Path());
        const bool folder = std::filesystem::is_directory(file.Path());
        // Asking file_size about a folder throws, hence the 0 that stands in for it.
        const auto sizeBefore = folder ? 0 : std::filesystem::file_size(file.Path());

        // Begins with a section in it, so that an empty list afterwards shows the failed Read
        // cleared the document.
        IniDocument document = IniDocument::Parse("[Old]\nX=1\n");
        std::string errorText;
        EXPECT_FALSE(file.Read(document, &errorText));
        EXPECT_TRUE(document.Sections().empty());
        EXPECT_NE(errorText.find(unusable.reason), std::string::npos) << errorText;
        ASSERT_EQ(Problems().size(), 1u);
        EXPECT_NE(Problems()[0].find(file.Path()), std::string::npos) << Problems()[0];

        // Update has to stop at the failed read. If it went on with the empty document, it would
        // replace contents nobody has seen with a lone [A] section.
        EXPECT_FALSE(file.Update([](IniDocument& d) { d.Write("A", "X", "2"); }, &errorText));
        EXPECT_NE(errorText.find(file.Path()), std::string::npos) << errorText;
        EXPECT_EQ(std::filesystem::is_directory(file.Path()), folder);
        if (!folder) {
            EXPECT_EQ(std::filesystem::file_size(file.Path()), sizeBefore);
        }
    }
}

// Read-only by its mode, for every user: the superuser too, whom the permissions would not stop.
TEST_F(IniFileTest, AReadOnlyFileOrAMissingFolderIsNotWritten) {
    IniFile file(folder_.File("readonly.ini"));
    WriteWholeFile(file.Path(), "[A]\nX=1\n");
    ::chmod(file.Path().c_str(), 0400);
    std::string errorText;
    EXPECT_FALSE(file.Update([](IniDocument& d) { d.Write("A", "X", "2"); }, &errorText));
    EXPECT_NE(errorText.find(file.Path()), std::string::npos) << errorText;
    EXPECT_EQ(ReadWholeFile(file.Path()), "[A]\nX=1\n");

    IniFile nowhere(folder_.File("missing/folder.ini"));
    EXPECT_FALSE(nowhere.Update([](IniDocument& d) { d.Write("A", "X", "2"); }, &errorText));
    EXPECT_NE(errorText.find(nowhere.Path()), std::string::npos) << errorText;
    // The missing parent folder is not created along the way.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("missing")));
}

} // namespace
