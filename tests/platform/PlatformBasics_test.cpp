/*
 * Checks small process-wide helpers: a registry of live objects, a test for executable addresses,
 * a last-error value per thread, and a clock that can be replaced. The tests look at what changes
 * over time, such as an address registered twice, a library unloaded or a clock installed for one
 * scope.
 */
#include "platform/Clock.h"
#include "platform/CodeAddress.h"
#include "platform/LastError.h"
#include "platform/LiveRegistry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Its address serves as a sample of this program's own code.
void SomeFunction() {}

TEST(LiveRegistry, SerialsTellAReusedAddressApart) {
    kx::platform::LiveRegistry registry;
    int object = 0;
    const uint64_t first = registry.Add(&object);
    EXPECT_TRUE(registry.Contains(&object));
    EXPECT_TRUE(registry.Contains(&object, first));
    registry.Remove(&object);
    EXPECT_FALSE(registry.Contains(&object));
    // Same address, new serial: a holder of the first serial can tell that its object is gone,
    // which the address alone would not show.
    const uint64_t second = registry.Add(&object);
    EXPECT_NE(first, second);
    EXPECT_FALSE(registry.Contains(&object, first)) << "the old registration is gone";
    EXPECT_FALSE(registry.Contains(nullptr));
}

TEST(CodeAddress, OnlyExecutableMemoryCounts) {
    EXPECT_TRUE(kx::platform::IsExecutableAddress(reinterpret_cast<const void*>(&SomeFunction)));
    auto heap = std::make_unique<int>(0);
    // Static data belongs to the program's image just as its code does, so this fails if being
    // part of the image were enough.
    static int data = 0;
    EXPECT_FALSE(kx::platform::IsExecutableAddress(heap.get()));
    EXPECT_FALSE(kx::platform::IsExecutableAddress(&data));
    EXPECT_FALSE(kx::platform::IsExecutableAddress(nullptr));
}

// Code of a library stops counting once the library is unloaded, even though its address was seen before.
TEST(CodeAddress, CodeOfAnUnloadedLibraryNoLongerCounts) {
    void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        GTEST_SKIP() << "no zlib to load: " << dlerror();
    }
    const void* function = dlsym(library, "zlibVersion");
    ASSERT_NE(function, nullptr);
    // Also makes sure the address was looked up while valid, so that a remembered answer would
    // show up below.
    EXPECT_TRUE(kx::platform::IsExecutableAddress(function));
    dlclose(library);
    // RTLD_NOLOAD gives a handle only if the library is still loaded, and that handle holds a
    // reference which has to be closed too.
    void* stillLoaded = dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (stillLoaded != nullptr) {
        dlclose(stillLoaded);
        GTEST_SKIP() << "zlib is part of this program and stays loaded";
    }
    EXPECT_FALSE(kx::platform::IsExecutableAddress(function));
}

TEST(LastError, IsPerThread) {
    kx::platform::SetThreadLastError(42);
    // Starts at 1 so that 0 proves the new thread read its own fresh value, neither 42 nor
    // nothing.
    uint32_t other = 1;
    std::thread([&] { other = kx::platform::GetThreadLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(kx::platform::GetThreadLastError(), 42u);
}

TEST(Clock, FakeClockMovesOnlyWhenSleptOnOrAdvanced) {
    kx::platform::FakeClock fake(500);
    kx::platform::ScopedClock installed(fake);
    auto& clock = kx::platform::CurrentClock();
    EXPECT_EQ(clock.NowMilliseconds(), 500u);
    clock.SleepMilliseconds(30);
    // Advance moves the time but is not sleep: 500 + 30 + 5 gives 535, while the slept total stays
    // at 30.
    fake.Advance(5);
    EXPECT_EQ(clock.NowMilliseconds(), 535u);
    EXPECT_EQ(fake.SleptMilliseconds(), 30u);
}

TEST(Clock, SystemClockSleepsAtLeastAsLongAsAsked) {
    auto& clock = kx::platform::SystemClock();
    const uint64_t before = clock.NowMilliseconds();
    clock.SleepMilliseconds(20);
    // Just a lower bound, since a busy system may wake the thread late.
    EXPECT_GE(clock.NowMilliseconds() - before, 20u);
}

} // namespace
