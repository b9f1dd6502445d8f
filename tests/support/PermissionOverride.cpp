/*
 * Clears two capabilities in the calling thread's effective set through the raw system calls.
 */
#include "tests/support/PermissionOverride.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

namespace kx::test {

bool DropPermissionOverride() {
    if (geteuid() != 0) {
        return true;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Each array element holds 32 capabilities: CAP_DAC_READ_SEARCH is 2, so it is bit 2 of
        // data[0].
        data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace kx::test
