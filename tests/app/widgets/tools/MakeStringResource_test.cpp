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

extern char** environ;

namespace kx::test {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string errors;
};

// Runs the generator on a table holding `text`, its error output caught in a file.
ToolRun generate(const TempDir& dir, const std::string& text, const std::string& output) {
    const std::string table = dir.File("strings.txt");
    const std::string errors = dir.File("errors.txt");
    std::ofstream(table, std::ios::binary | std::ios::trunc) << text;
    std::string program = KX_MAKE_STRING_RESOURCE;
    std::vector<char*> argv = {program.data(), const_cast<char*>(table.c_str()), const_cast<char*>(output.c_str()),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << program;
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors, std::ios::binary);
    std::ostringstream caught;
    caught << in.rdbuf();
    run.errors = caught.str();
    return run;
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
        {"unknown escape", header + "2\tC:\\temp\n", 4, "a backslash starts no known escape"},
        {"backslash at the line end", header + "2\tend \\\n", 4, "a backslash starts no known escape"},
    };
    TempDir dir("strtable");
    const std::string output = dir.File("ZivStringResource.cpp");
    for (const Case& c : cases) {
        const ToolRun run = generate(dir, c.text, output);
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_NE(run.errors.find("strings.txt:" + std::to_string(c.line) + ": " + c.reason), std::string::npos)
            << c.name << ": " << run.errors;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(output + ".tmp")) << c.name;
    }

    // The same table without the fault goes through.
    const ToolRun good = generate(dir, header + "2\tsecond \xE2\x82\xAC\\n \\\\\n", output);
    EXPECT_EQ(good.exitCode, 0) << good.errors;
    EXPECT_TRUE(std::filesystem::exists(output));
}

} // namespace
} // namespace kx::test
