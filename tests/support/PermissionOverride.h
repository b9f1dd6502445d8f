#pragma once

// Takes away, on the calling thread only, the privilege to override file permissions, so that a test run as
// root sees a device or file of mode 0 refused as any other user would. True when the thread now lacks it
// (always for a user other than root).
namespace kx::test {

bool DropPermissionOverride();

} // namespace kx::test
