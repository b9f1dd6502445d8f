// kx-link-peer: a simulated instrument on a pseudo-terminal, driven by a script file. It prints the device
// path to open as the serial port, then answers until it is interrupted or its script hangs the line up.
#include "tools/link/LinkPeer.h"
#include "tools/link/LinkScriptFile.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kx-link-peer SCRIPT\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
        std::cerr << "kx-link-peer: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::string error;
    std::optional<kx::tools::PeerSetup> setup = kx::tools::ParseLinkScript(text.str(), error);
    if (!setup) {
        std::cerr << "kx-link-peer: " << argv[1] << ": " << error << "\n";
        return 2;
    }

    // The signals are taken by sigtimedwait below; block them before the peer's thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kx::tools::LinkPeer peer(std::move(setup->framing),
                             std::make_unique<kx::tools::LinkScript>(std::move(setup->rules)));
    if (setup->modem) {
        peer.AttachModem(std::move(*setup->modem));
    }
    peer.Start();
    std::cout << peer.DevicePath() << std::endl;

    const timespec interval{0, 200'000'000};
    while (peer.Running() && sigtimedwait(&stopSignals, nullptr, &interval) < 0) {
    }
    return 0;
}
