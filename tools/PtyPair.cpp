/*
 * Opens a raw pseudo-terminal pair and owns both descriptors; the slave end stays open until
 * destruction, even after CloseMaster has hung up the line.
 */
#include "tools/PtyPair.h"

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
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    CloseMaster();
    close(slave_);
}

void PtyPair::CloseMaster() {
    if (master_ >= 0) {
        close(master_);
        // The -1 marks the master as closed, so the destructor can call CloseMaster again without
        // a second close.
        master_ = -1;
    }
}

} // namespace kx::tools
