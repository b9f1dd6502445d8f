// A program that loads the device library by name, creates and closes a device, and then either exits with the
// library still loaded (as most callers do) or unloads it first: "exit" or "dlclose" as its first argument. With
// "logon" as its second argument it also logs a user on before that and prints the answer ("logon N").
// It prints "done" and exits 0 when every step worked; whatever goes wrong while the process ends shows in its
// exit status.
#include "kxapi32a.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

template <typename Function> Function Resolve(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

int main(int argc, char** argv) {
    const bool modeKnown = argc >= 2 && (std::strcmp(argv[1], "exit") == 0 || std::strcmp(argv[1], "dlclose") == 0);
    const bool logon = argc == 3 && std::strcmp(argv[2], "logon") == 0;
    if (!modeKnown || (argc == 3 && !logon) || argc > 3) {
        std::fprintf(stderr, "usage: %s exit|dlclose [logon]\n", argv[0]);
        return 2;
    }
    void* library = dlopen("libKXAPI32A.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    auto createDevice = Resolve<decltype(&Kestralogix_CreateDevice)>(library, "Kestralogix_CreateDevice");
    auto closeDevice = Resolve<decltype(&Kestralogix_CloseDevice)>(library, "Kestralogix_CloseDevice");
    auto userLogon = Resolve<decltype(&Kestralogix_UserLogon)>(library, "Kestralogix_UserLogon");
    if (createDevice == nullptr || closeDevice == nullptr || userLogon == nullptr) {
        std::fprintf(stderr, "an export is missing\n");
        return 4;
    }
    DeviceHandle* device = createDevice();
    if (device == nullptr) {
        std::fprintf(stderr, "no device was created\n");
        return 5;
    }
    closeDevice(device);
    if (logon) {
        // A user record with only its name (UTF-16 from byte 12) filled in.
        std::vector<unsigned char> record(KX_OUTSIDE_USER_RECORD_SIZE, 0);
        for (size_t index = 0; index < 4; ++index) {
            record[12 + 2 * index] = static_cast<unsigned char>("anna"[index]);
        }
        std::printf("logon %d\n", userLogon(0, record.data()));
    }
    if (std::strcmp(argv[1], "dlclose") == 0 && dlclose(library) != 0) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 6;
    }
    std::puts("done");
    std::fflush(stdout);
    return 0;
}
