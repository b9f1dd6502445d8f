// The string-table generator run as the build runs it: a malformed table stops it with a message naming the
// line, and no source file is left for the build to compile.
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// Runs the generator as a child process on tables written to a temporary directory, then checks
// its exit code, its error output and whether the output file exists. generate writes one table
// and passes it to runTool, which spawns the program, waits for it and returns a ToolRun; the test
// with several tables calls runTool directly. Runs within a test share one output path, so the
// refused tables come before the accepted one: a file left by a success would break the later
// checks that nothing was written.
extern char** environ;

namespace kx::test {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct ToolRun {
    // Stays -1 when the program could not be started or did not exit normally; a normal exit gives
    // 0 to 255.
    int exitCode = -1;
    std::string errors;
};

// Runs the generator with `arguments`, its error output caught in a file.
ToolRun runTool(const TempDir& dir, const std::vector<std::string>& arguments) {
    const std::string errors = dir.File("errors.txt");
    // A copy that can be modified, since argv takes char* and not const char*.
    std::string program = KX_MAKE_STRING_RESOURCE;
    std::vector<char*> argv = {program.data()};
    for (const std::string& argument : arguments) {
        // These pointers borrow the strings of `arguments`, which outlive the spawn call; the cast
        // only meets the signature.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument list has no count, so a null pointer has to end it.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as descriptor 2. Truncating matters because runs in one directory reuse
    // the file, and an earlier message could otherwise satisfy a later check.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The result is an error number, 0 for success. The path is used as given, without a search
    // through PATH.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << program;
        return run;
    }
    int status = 0;
    // The child has to end before its error file is read, or the message could be incomplete.
    waitpid(pid, &status, 0);
    // The exit status means something only after a normal exit; a child ended by a signal gives
    // -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = readFile(errors);
    return run;
}

// Runs the generator on a table holding `text`.
ToolRun generate(const TempDir& dir, const std::string& text, const std::string& output) {
    const std::string table = dir.File("strings.txt");
    // The temporary stream is closed at the end of this statement, so the table is complete before
    // the generator opens it. Binary mode keeps the line ends and malformed bytes as given.
    std::ofstream(table, std::ios::binary | std::ios::trunc) << text;
    return runTool(dir, {table, output});
}

TEST(MakeStringResourceTest, MalformedTablesAreRefusedNamingTheLine) {
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* reason;
    };
    const std::string header = "# a comment\n\n1\tfirst\n";
    const std::vector<Case> cases = {
        {"no tab", header + "2 second\n", 4, "no tab between the id and the text"},
        {"id zero", header + "0\tzero\n", 4, "the id is not a number from 1 to 65535"},
        {"id too large", header + "65536\tlarge\n", 4, "the id is not a number from 1 to 65535"},
        {"id with letters", header + "12a\tletters\n", 4, "the id is not a number from 1 to 65535"},
        {"id missing", header + "\tnothing\n", 4, "the id is not a number from 1 to 65535"},
        {"id given twice", header + "2\tsecond\r\n3\tthird\r\n2\tagain\r\n", 6, "id 2 is given twice"},
        {"stray continuation byte", header + "2\tbad \x80 byte\n", 4, "the text is not valid UTF-8"},
        {"sequence cut by the line end", header + "2\tcut \xE2\x82\n", 4, "the text is not valid UTF-8"},
        {"overlong slash", header + "2\tover \xE0\x80\xAF long\n", 4, "the text is not valid UTF-8"},
        {"overlong nul", header + "2\tover \xC0\x80 long\n", 4, "the text is not valid UTF-8"},
        {"encoded surrogate", header + "2\thalf \xED\xA0\x80 pair\n", 4, "the text is not valid UTF-8"},
        {"beyond U+10FFFF", header + "2\tfar \xF4\x90\x80\x80 out\n", 4, "the text is not valid UTF-8"},
        {"unknown escape", header + "2\tC:\\temp\n", 4, "a backslash starts no known escape"},
        {"backslash at the line end", header + "2\tend \\\n", 4, "a backslash starts no known escape"},
    };
    TempDir dir("strtable");
    const std::string output = dir.File("ZivStringResource.cpp");
    for (const Case& c : cases) {
        const ToolRun run = generate(dir, c.text, output);
        EXPECT_NE(run.exitCode, 0) << c.name;
        // Searched for as a part of the output, since the directory may stand before the file
        // name.
        EXPECT_NE(run.errors.find("strings.txt:" + std::to_string(c.line) + ": " + c.reason), std::string::npos)
            << c.name << ": " << run.errors;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(output + ".tmp")) << c.name;
    }

    // The same table without the fault goes through.
    const ToolRun good =
        generate(dir, header + "2\tsecond \xE2\x82\xAC\\n \\\\ \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\n", output);
    // This table also holds the accepted side of the limits: both known escapes, and F4 8F BF BF,
    // which is U+10FFFF, just below the refused F4 90 80 80.
    EXPECT_EQ(good.exitCode, 0) << good.errors;
    EXPECT_TRUE(std::filesystem::exists(output));
}

// The program's form: several tables read as one resource under a symbol of its own; an id in two of them is
// refused at its second line.
TEST(MakeStringResourceTest, SeveralTablesUnderASymbol) {
    TempDir dir("strtables");
    const std::string first = dir.File("first.txt");
    const std::string second = dir.File("second.txt");
    const std::string output = dir.File("AppStringResource.cpp");
    // The literal is split because C is a hex digit and would be read as part of the escape before
    // it.
    std::ofstream(first, std::ios::binary) << "1101\tNew Database\n1861\t\xC2\xB0"
                                              "C\n";
    std::ofstream(second, std::ios::binary) << "# errors\n8300\tfirst error\n1861\tagain\n";
    const std::vector<std::string> arguments = {"--symbol", "kx::app", "kAppStringResource", output, first, second};

    const ToolRun twice = runTool(dir, arguments);
    EXPECT_NE(twice.exitCode, 0);
    EXPECT_NE(twice.errors.find("second.txt:3: id 1861 is given twice"), std::string::npos) << twice.errors;
    EXPECT_FALSE(std::filesystem::exists(output));

    // Without the repeat, the two tables hold three ids: 1101, 1861 and 8300.
    std::ofstream(second, std::ios::binary | std::ios::trunc) << "# errors\n8300\tfirst error\n";
    const ToolRun good = runTool(dir, arguments);
    // Fatal on failure, since the checks below read the file this run writes.
    ASSERT_EQ(good.exitCode, 0) << good.errors;
    const std::string source = readFile(output);
    EXPECT_NE(source.find("namespace kx::app {"), std::string::npos);
    EXPECT_NE(source.find("const uint8_t kAppStringResource[] = {"), std::string::npos);
    EXPECT_NE(source.find("const size_t kAppStringResourceSize = sizeof(kAppStringResource);"), std::string::npos);
    // "STR0" and a count of 3: the ids of both tables.
    EXPECT_NE(source.find("83, 84, 82, 48, 3, 0, 0, 0,"), std::string::npos) << source.substr(0, 300);

    // Without a table after the symbol: the usage, and nothing written.
    std::filesystem::remove(output);
    const ToolRun bare = runTool(dir, {"--symbol", "kx::app", "kAppStringResource", output});
    // Wrong usage has an exit code of its own, so the exact value is checked here.
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_NE(bare.errors.find("usage:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(output));
}

} // namespace
} // namespace kx::test
