/*
 * Runs a private CUPS scheduler in a scratch folder, so that tests can print to queues whose
 * output lands in files. Construction writes the configuration, spawns cupsd and polls its Unix
 * socket until lpstat confirms that it serves; then CUPS_SERVER is pointed at it. Queues and jobs
 * are handled by running the CUPS command line tools against that socket, and their exit status or
 * printed text tells the result. The process number pid_ is what the starting, waiting and
 * stopping steps share: it is above zero while a scheduler has to be stopped and reaped, and -1
 * once it is gone.
 */
#include "tests/support/CupsScheduler.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kx::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// The scheduler loads its configuration and the system's type tables before it listens; on a busy machine
// that can take a few seconds.
constexpr auto kStartBound = std::chrono::seconds(30);
// How long SIGTERM may take to work before Stop turns to SIGKILL.
constexpr auto kStopBound = std::chrono::seconds(5);

// Copies the document to the queue's output file unchanged. A filter gets the job's file as its sixth
// argument, or the data on standard input when there is none.
constexpr const char* kCopyFilter = R"(#!/bin/sh
if [ -n "$6" ]; then exec cat -- "$6"; fi
exec cat
)";

// Sizes are in points, 72 to the inch. The margin is 18 points, so the printable area of the 595
// by 842 page runs from 18 18 to 577 824 (595 - 18 and 842 - 18). The filter is given by its full
// path, because CUPS looks up a bare name in its own filter folder.
std::string PrinterDescription(const std::string& filterPath) {
    // A4 with a quarter-inch margin: enough for a client to lay out pages; the only filter takes PDF.
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"KXTEST.PPD\"\n"
           "*Manufacturer: \"Test\"\n"
           "*Product: \"(Test file printer)\"\n"
           "*ModelName: \"Test file printer\"\n"
           "*ShortNickName: \"Test file printer\"\n"
           "*NickName: \"Test file printer\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           "*cupsFilter: \"application/pdf 0 " +
           filterPath +
           "\"\n"
           "*OpenUI *PageSize/Page Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion/Page Region: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: A4\n"
           "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: A4\n"
           "*ImageableArea A4/A4: \"18 18 577 824\"\n"
           "*DefaultPaperDimension: A4\n"
           "*PaperDimension A4/A4: \"595 842\"\n";
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the buffer, so the check below also catches a write that fails late,
    // such as on a full disk. The chmod then gives the exact mode whatever the umask is; the copy
    // filter needs its execute bits.
    out.close();
    if (!out || chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Gives the last limit bytes, marked with leading dots when something was cut: 5000 bytes with a
// limit of 2000 give the dots and the final 2000. A file that cannot be opened gives an empty
// string, so error messages can be built before the log exists.
std::string ReadTail(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    return all.size() > limit ? "..." + all.substr(all.size() - limit) : all;
}

// Tells whether something accepts connections on the socket; the connection is dropped at once
// without a request. A socket file that does not exist yet simply counts as no answer, which lets
// the caller poll.
bool Answers(const std::string& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the terminating null as well. The path must fit in sun_path; the CupsScheduler
    // constructor checks that before anything gets here.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The exit status of a child that has ended, without blocking; nothing while it runs.
std::optional<int> Reap(pid_t pid) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so it counts as ended too; status is
    // still 0 then, and 0 is the answer.
    if (got == pid || (got < 0 && errno == ECHILD)) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return std::nullopt;
}

// True when every folder from the root down to Path can be passed through by any user.
bool OpenToOthers(const std::filesystem::path& path) {
    for (std::filesystem::path folder = path;; folder = folder.parent_path()) {
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        // The root is its own parent, which ends the walk.
        if (folder == folder.parent_path()) {
            return true;
        }
    }
}

// The longest folder path that leaves room for "/cupsd.sock" and the mkdtemp suffix in a Unix socket address.
constexpr size_t kLongestBase = sizeof(sockaddr_un{}.sun_path) - sizeof("/cups-XXXXXX/cupsd.sock");

} // namespace

CupsScheduler::ScratchFolder::ScratchFolder() {
    std::filesystem::path base = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-scratch";
    std::filesystem::create_directories(base);
    // Under root the filters run as another user, who must be able to reach the folder through
    // each of its parents; a build tree below a home folder of mode 0700 fails that. The temporary
    // folder also stands in when the build path is too long for the socket.
    if ((geteuid() == 0 && !OpenToOthers(base)) || base.string().size() > kLongestBase) {
        base = std::filesystem::temp_directory_path();
    }
    std::string pattern = (base / "cups-XXXXXX").string();
    // Replaces the six X characters inside pattern itself, so pattern holds the real folder name
    // only after this call.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for the print scheduler under " + base.string());
    }
    path_ = pattern;
}

CupsScheduler::ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

// Returns the first executable match, with the folders of PATH taking precedence. The system
// folders are appended because cupsd and lpadmin usually sit in /usr/sbin, which an ordinary
// user's PATH often lacks. The result is empty when nothing matches.
std::string FindProgram(const std::string& name) {
    std::string folders = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream list(folders);
    for (std::string folder; std::getline(list, folder, ':');) {
        // An empty entry, as in "/a::/b" or when PATH is unset, would turn into a lookup in the
        // root folder.
        if (folder.empty()) {
            continue;
        }
        const std::string path = folder + "/" + name;
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

namespace {

// The print client library, once loaded into this process, keeps the scheduler it found and its connection to
// it. Telling it to forget both makes its next call read CUPS_SERVER again, so that a test's scheduler is the
// one this process talks to after an earlier test's. Nothing to do while the library is not loaded.
void ForgetCupsServer() {
    using SetServer = void (*)(const char*);
    if (auto* setServer = reinterpret_cast<SetServer>(dlsym(RTLD_DEFAULT, "cupsSetServer"))) {
        setServer(nullptr);
    }
}

} // namespace

// The scratch folder has to exist before socket_ is formed from its path. The length is checked
// again here because the temporary folder chosen as a fallback was not measured.
CupsScheduler::CupsScheduler() : socket_(folder_.File("cupsd.sock")) {
    if (socket_.size() >= sizeof(sockaddr_un{}.sun_path)) {
        throw std::runtime_error("the scheduler's socket path is too long for a Unix socket: " + socket_);
    }
    WriteConfiguration();
    Start();
    // The destructor does not run for an object whose constructor throws, so the process started
    // just above must be stopped here or it would outlive the failed test.
    try {
        WaitUntilAnswering();
    } catch (...) {
        Stop();
        throw;
    }
    // Set before the library is told to forget its server, so that its next lookup finds this
    // socket.
    environment_.Set("CUPS_SERVER", socket_.c_str());
    ForgetCupsServer();
}

CupsScheduler::~CupsScheduler() {
    Stop();
    ForgetCupsServer();
}

void CupsScheduler::WriteConfiguration() const {
    const std::string& root = folder_.Path();
    // Run as root, the scheduler runs filters as its unprivileged user: the folder must be open to it. The
    // scheduler itself sets up the modes of the folders it owns below.
    if (chmod(root.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot open up " + root);
    }
    // Parents come before their subfolders, as mkdir makes one level only. A folder that already
    // exists is an error, so this runs once on a fresh scratch folder.
    for (const char* sub : {"spool", "spool/temp", "cache", "state", "log"}) {
        const std::string path = folder_.File(sub);
        if (mkdir(path.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot make " + path);
        }
    }
    // Every path the scheduler would otherwise take from the system (printcap, state, spool, logs) points into
    // the folder, so that it neither reads nor changes the machine's own print setup. User and group stay at
    // their defaults: the current user when not run as root, the system's print user when run as root.
    WriteFile(folder_.File("cups-files.conf"),
              "ServerRoot " + root + "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nRequestRoot " + root +
                  "/spool\nTempDir " + root + "/spool/temp\nCacheDir " + root + "/cache\nStateDir " + root +
                  "/state\nAccessLog " + root + "/log/access_log\nErrorLog " + root + "/log/error_log\nPageLog " +
                  root + "/log/page_log\nPrintcap " + root + "/printcap\nFileDevice Yes\n",
              0644);
    // Listening on the Unix socket alone keeps the scheduler off the network ports, where it could
    // clash with the machine's own. Finished jobs stay in the history so that WaitForFinishedJobs
    // can count them, and a MaxLogSize of 0 turns log rotation off, so LogTail finds everything in
    // one file. The policy asks for no login, which lets lpadmin run without a password prompt.
    WriteFile(folder_.File("cupsd.conf"),
              "Listen " + socket_ +
                  "\nBrowsing No\nBrowseLocalProtocols none\nDefaultShared No\nWebInterface No\nLogLevel info\n"
                  "MaxLogSize 0\nPreserveJobHistory Yes\n"
                  "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                  "<Policy default>\nJobPrivateAccess all\nJobPrivateValues none\nSubscriptionPrivateAccess all\n"
                  "SubscriptionPrivateValues none\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n",
              0644);
    WriteFile(folder_.File("copy-filter"), kCopyFilter, 0755);
    WriteFile(folder_.File("file-printer.ppd"), PrinterDescription(folder_.File("copy-filter")), 0644);
}

void CupsScheduler::Start() {
    const std::string cupsd = FindProgram("cupsd");
    if (cupsd.empty() || FindProgram("lpadmin").empty() || FindProgram("lpstat").empty()) {
        throw std::runtime_error("the print scheduler (cupsd) or its client tools (lpadmin, lpstat) are not "
                                 "installed: install the Debian packages cups-daemon and cups-client "
                                 "(scripts/ensure-packages.sh does)");
    }
    const std::string outputPath = folder_.File("cupsd-output.txt");
    // With -f the scheduler stays in the foreground, so pid_ is the scheduler itself. If it went
    // to the background, the spawned process would end and WaitUntilAnswering would take that for
    // a failed start.
    std::vector<std::string> arguments{
        cupsd, "-f", "-c", folder_.File("cupsd.conf"), "-s", folder_.File("cups-files.conf")};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of descriptor 1, so that errors go to the same file.
    // WaitUntilAnswering quotes that file when the scheduler ends early.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = posix_spawn(&pid_, cupsd.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = -1;
        // posix_spawn returns its error number, so the message is made from that and not from
        // errno.
        throw std::runtime_error("cannot start " + cupsd + ": " + std::strerror(failed));
    }
}

// Polls until the socket accepts a connection, and gives up early if the process has ended. On the
// other failures pid_ stays set, and the constructor's handler stops the scheduler.
void CupsScheduler::WaitUntilAnswering() {
    const auto deadline = Clock::now() + kStartBound;
    while (!Answers(socket_)) {
        if (const std::optional<int> status = Reap(pid_)) {
            // The child is already reaped, so Stop must not signal its number.
            pid_ = -1;
            throw std::runtime_error("the print scheduler ended at start with status " + std::to_string(*status) +
                                     "; it said: " + ReadTail(folder_.File("cupsd-output.txt"), 2000) + LogTail());
        }
        if (Clock::now() > deadline) {
            throw std::runtime_error("the print scheduler did not answer on " + socket_ + " within " +
                                     std::to_string(kStartBound.count()) + " s" + LogTail());
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // The socket answers; the scheduler's own client says whether it serves requests.
    const ToolRun state = RunTool("lpstat", {"-r"});
    // When the scheduler does not serve, lpstat prints "scheduler is not running", which does not
    // contain this text.
    if (state.output.find("scheduler is running") == std::string::npos) {
        throw std::runtime_error("the print scheduler answers on " + socket_ + " but lpstat says: " + state.output +
                                 LogTail());
    }
}

// Asks with SIGTERM first and reaps without blocking until the bound has passed, then kills and
// waits for good. Clearing pid_ makes a second call do nothing.
void CupsScheduler::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kStopBound;
    while (!Reap(pid_)) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

void CupsScheduler::AddQueue(const std::string& name) {
    // The place of -E matters to lpadmin: after -p it enables the queue and lets it accept jobs,
    // while before it the option asks for encryption. The file: address works because the
    // configuration sets FileDevice to Yes.
    const ToolRun run = RunTool(
        "lpadmin", {"-p", name, "-E", "-v", "file:" + OutputFile(name), "-P", folder_.File("file-printer.ppd")});
    if (run.status != 0) {
        throw std::runtime_error("the print scheduler refused the queue " + name + ": " + run.output + LogTail());
    }
}

void CupsScheduler::RemoveQueue(const std::string& name) {
    const ToolRun run = RunTool("lpadmin", {"-x", name});
    if (run.status != 0) {
        throw std::runtime_error("the print scheduler did not remove the queue " + name + ": " + run.output);
    }
}

// Asks lpstat again and again until at least count jobs of the queue have completed. The deadline
// is tested after a query, so even a timeout of 0 asks once, and a count of 0 succeeds at the
// first query. Jobs from earlier tests on the same queue count as well while the history holds
// them.
bool CupsScheduler::WaitForFinishedJobs(const std::string& queue, int count, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One line per job, each starting with "<queue>-<id> ".
        const ToolRun run = RunTool("lpstat", {"-W", "completed", "-o", queue});
        int finished = 0;
        std::stringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            finished += line.rfind(queue + "-", 0) == 0 ? 1 : 0;
        }
        if (finished >= count) {
            return true;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string CupsScheduler::Diagnostics() const {
    return "jobs:\n" + RunTool("lpstat", {"-W", "all", "-o", "-l"}).output + LogTail();
}

std::string CupsScheduler::LogTail() const {
    return "\nscheduler log (" + folder_.File("log/error_log") + "):\n" + ReadTail(folder_.File("log/error_log"), 4000);
}

// Runs a CUPS tool against this scheduler and returns its exit status, with standard output and
// error merged into one text. Failures to find or start the tool are not thrown but described in
// the output, so callers can put that text into their own message.
CupsScheduler::ToolRun CupsScheduler::RunTool(const std::string& tool,
                                              const std::vector<std::string>& arguments) const {
    ToolRun run;
    const std::string program = FindProgram(tool);
    if (program.empty()) {
        run.output = tool + " is not installed (Debian package cups-client)";
        return run;
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.output = "cannot make a pipe for " + tool;
        return run;
    }
    // The server option goes ahead of the caller's arguments, so the tool knows which scheduler to
    // talk to before it acts on them. The strings must stay in place until the spawn, because argv
    // only points into them.
    std::vector<std::string> all{program, "-h", socket_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without this the read loop would never reach the end of the pipe. Reading to the end comes
    // before waitpid, since a tool that fills the pipe would block and never exit.
    close(pipeEnds[1]);
    if (failed == 0) {
        char chunk[4096];
        for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
            if (got > 0) {
                run.output.append(chunk, size_t(got));
            } else if (errno != EINTR) {
                break;
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A tool ended by a signal has no exit status and gives -1, which callers treat as a
        // failure like any other nonzero value.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        run.output = "cannot start " + program + ": " + std::strerror(failed);
    }
    close(pipeEnds[0]);
    return run;
}

// Starts one scheduler at the first call and hands the same one to later callers; it is stopped
// when the static is destroyed at program exit. A failed start is remembered by its message, so
// later calls throw the same text at once and do not wait through the start bound again.
CupsScheduler& SharedCupsScheduler() {
    static std::unique_ptr<CupsScheduler> shared;
    static std::string startError;
    if (!shared && startError.empty()) {
        try {
            shared = std::make_unique<CupsScheduler>();
        } catch (const std::exception& error) {
            startError = error.what();
        }
    }
    if (!shared) {
        throw std::runtime_error(startError);
    }
    return *shared;
}

} // namespace kx::test
