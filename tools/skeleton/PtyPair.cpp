/*
 * Opens a pseudo-terminal pair, keeps both ends open and translates the line's speed setting into
 * a plain baud number. The master can be closed early to hang up the line, while the slave stays
 * open until destruction.
 */
#include "tools/skeleton/PtyPair.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace kx::tools {

PtyPair::PtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    char name[PATH_MAX] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    slavePath_ = name;
    for (int fd : {master_, slave_}) {
        // Programs started by exec do not inherit the ends; an inherited master would keep the
        // line up after CloseMaster.
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Only the master is non-blocking, so a full line returns EAGAIN to its writer instead of
    // holding it in write.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    CloseMaster();
    close(slave_);
}

uint32_t PtyPair::LineRate() const {
    static constexpr struct {
        speed_t speed;
        uint32_t rate;
    } kRates[] = {
        {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},   {B4800, 4800},
        {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600}, {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    // The two ends share one set of line settings: the master reads back what the slave was set to.
    termios line{};
    if (tcgetattr(master_ >= 0 ? master_ : slave_, &line) != 0) {
        return 0;
    }
    const speed_t speed = cfgetispeed(&line);
    for (const auto& entry : kRates) {
        if (entry.speed == speed) {
            return entry.rate;
        }
    }
    return 0;
}

void PtyPair::CloseMaster() {
    if (master_ >= 0) {
        close(master_);
        // Makes a second call, such as the destructor's, do nothing.
        master_ = -1;
    }
}

} // namespace kx::tools
