// A timed run of a program's start-up: from the moment the program is started to the moment its main window
// is mapped on the screen, measured for two programs in turns under a private X server, and the ratio of
// their medians. The end point needs nothing from the programs: the tool watches the X server for a top-level
// window whose title starts with the given one being mapped (a splash window with another title does not
// count), then ends the program with SIGTERM. The programs are started without arguments.
//
//   kx_startup_time RUNS TITLE_A PROGRAM_A TITLE_B PROGRAM_B
//
// KX_STARTUP_TIME_TRACE set in the environment lists every window mapped, with its title and size.
// Each run starts the program with an empty settings folder of its own (KESTRALOGIX_CONFIG_DIR), as a new
// user would, and Qt's X platform on the private server. Prints one line per run and a summary; exits with 1
// when a program does not show its window within 60 seconds or a server cannot be started.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindowTimeoutMs = 60000;

struct Side {
    std::string title;
    std::string program;
    std::vector<double> ms;
};

// A private X server on a display it picks itself; ended with the object.
class XServer {
public:
    XServer() {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDERR_FILENO);
            }
            const std::string fd = std::to_string(ends[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string number;
        char c = 0;
        pollfd wait{ends[0], POLLIN, 0};
        while (poll(&wait, 1, 10000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(ends[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

std::string WindowTitle(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// Starts the program and answers the milliseconds until its window titled Title maps; negative when it does
// not within the timeout or the program ends first. The program is ended afterwards.
double TimeOneStart(Display* display, const Side& side, const std::string& displayName, std::string& size) {
    char folderTemplate[] = "/tmp/kx-startup-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) {
        return -1;
    }
    // Events from an earlier run are of no interest.
    XSync(display, True);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("KESTRALOGIX_CONFIG_DIR", folder, 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execl(side.program.c_str(), side.program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double elapsed = -1;
    const int fd = ConnectionNumber(display);
    while (child > 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && std::getenv("KX_STARTUP_TIME_TRACE") != nullptr) {
                XWindowAttributes attributes{};
                XGetWindowAttributes(display, event.xmap.window, &attributes);
                std::fprintf(stderr, "  mapped \"%s\" %dx%d after %.1f ms\n",
                             WindowTitle(display, event.xmap.window).c_str(), attributes.width, attributes.height,
                             std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            if (event.type == MapNotify && WindowTitle(display, event.xmap.window).rfind(side.title, 0) == 0) {
                XWindowAttributes attributes{};
                XGetWindowAttributes(display, event.xmap.window, &attributes);
                size = std::to_string(attributes.width) + "x" + std::to_string(attributes.height);
                elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        if (elapsed >= 0) {
            break;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited > kWindowTimeoutMs || waitpid(child, nullptr, WNOHANG) == child) {
            break;
        }
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 50);
    }
    if (child > 0) {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    }
    std::filesystem::remove_all(folder);
    return elapsed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s RUNS TITLE_A PROGRAM_A TITLE_B PROGRAM_B\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    Side sides[2] = {{argv[2], argv[3], {}}, {argv[4], argv[5], {}}};

    XServer server;
    if (server.Display().empty()) {
        std::fprintf(stderr, "no X server could be started (is Xvfb installed?)\n");
        return 1;
    }
    Display* display = XOpenDisplay(server.Display().c_str());
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display %s\n", server.Display().c_str());
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    // The programs take turns, so that a change in the machine's load touches both alike. One start of each
    // first warms the file cache and is not counted.
    for (int run = 0; run <= runs; ++run) {
        for (Side& side : sides) {
            std::string size;
            const double ms = TimeOneStart(display, side, server.Display(), size);
            if (ms < 0) {
                std::fprintf(stderr, "%s showed no window titled \"%s\" within %d ms\n", side.program.c_str(),
                             side.title.c_str(), kWindowTimeoutMs);
                XCloseDisplay(display);
                return 1;
            }
            if (run > 0) {
                side.ms.push_back(ms);
                // The window's size shows which window it was (a message box with the program's caption is small).
                std::printf("run %d  %-30s %8.1f ms  (window %s)\n", run, side.title.c_str(), ms, size.c_str());
            }
        }
    }
    XCloseDisplay(display);

    std::printf("\nstart to main window shown, %d runs each:\n", runs);
    for (const Side& side : sides) {
        std::printf("  %-40s median %8.1f ms  min %8.1f ms  max %8.1f ms\n", side.title.c_str(), Median(side.ms),
                    *std::min_element(side.ms.begin(), side.ms.end()),
                    *std::max_element(side.ms.begin(), side.ms.end()));
    }
    std::printf("  ratio of medians (%s / %s): %.2f\n", sides[0].title.c_str(), sides[1].title.c_str(),
                Median(sides[0].ms) / Median(sides[1].ms));
    return 0;
}
