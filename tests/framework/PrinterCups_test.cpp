// Printing through a real print queue: a private scheduler in a scratch folder, a queue whose device is a
// file, and the PDF that arrives there read back with poppler's tools.
#include "tests/support/CupsScheduler.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace kx::test {
namespace {

constexpr int kJobBoundMs = 60000;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The standard output of a shell command line.
std::string CommandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            text.append(chunk, got);
        }
        pclose(pipe);
    }
    return text;
}

// A one-page PDF that shows `text` in a standard font, with a correct cross-reference table.
std::string MakePdf(const std::string& text) {
    const std::string stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The scheduler on its own, driven by the system's client tools as separate processes.
TEST(CupsSchedulerTest, AQueuePrintsTheDocumentItIsGivenIntoItsFile) {
    CupsScheduler scheduler;
    EXPECT_STREQ(std::getenv("CUPS_SERVER"), scheduler.Socket().c_str());
    scheduler.AddQueue("kx-check");

    const std::string listed = scheduler.RunTool("lpstat", {"-v"}).output;
    EXPECT_NE(listed.find("kx-check"), std::string::npos) << listed;
    EXPECT_NE(listed.find(scheduler.OutputFile("kx-check")), std::string::npos) << listed;

    const std::string document = scheduler.Folder() + "/document.pdf";
    const std::string pdf = MakePdf("Queue check 4711");
    std::ofstream(document, std::ios::binary) << pdf;
    // No -h: lp finds the scheduler through CUPS_SERVER, as a client in this process does.
    const std::string lp = FindProgram("lp");
    ASSERT_FALSE(lp.empty());
    const std::string submitted = CommandOutput(lp + " -d kx-check -t 'Queue check' " + document + " 2>&1");
    EXPECT_NE(submitted.find("request id is kx-check-"), std::string::npos) << submitted;

    ASSERT_TRUE(scheduler.WaitForFinishedJobs("kx-check", 1, kJobBoundMs)) << scheduler.Diagnostics();
    EXPECT_EQ(ReadWholeFile(scheduler.OutputFile("kx-check")), pdf) << scheduler.Diagnostics();
    EXPECT_NE(CommandOutput("pdftotext " + scheduler.OutputFile("kx-check") + " -").find("Queue check 4711"),
              std::string::npos);

    scheduler.RemoveQueue("kx-check");
    EXPECT_EQ(scheduler.RunTool("lpstat", {"-v"}).output.find("kx-check"), std::string::npos);
    EXPECT_NE(CommandOutput(lp + " -d kx-check " + document + " 2>&1; echo status=$?").find("status=1"),
              std::string::npos);
}

TEST(CupsSchedulerTest, StoppingEndsTheSchedulerRemovesItsFolderAndRestoresCupsServer) {
    const char* before = std::getenv("CUPS_SERVER");
    const std::string previous = before != nullptr ? before : "";
    pid_t pid = -1;
    std::string folder;
    {
        CupsScheduler scheduler;
        pid = scheduler.Pid();
        folder = scheduler.Folder();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(kill(pid, 0), 0);
        EXPECT_TRUE(std::filesystem::exists(scheduler.Socket()));
    }
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(std::filesystem::exists(folder));
    const char* after = std::getenv("CUPS_SERVER");
    EXPECT_EQ(after != nullptr ? std::string(after) : std::string(), previous);
}

} // namespace
} // namespace kx::test
