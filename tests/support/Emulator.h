#pragma once
// Whether the suite runs under a user-mode emulator (qemu-user), as
// scripts/test-arm64.sh runs the aarch64 build on an x86-64 machine and says
// in TESSEL_TEST_QEMU_USER. Such an emulator runs the program's threads and
// system calls but not every detail of the kernel's: the few tests that
// measure such a detail skip there, with the reason.
#include <cstdlib>

inline bool underQemuUser() {
    const char* value = std::getenv("TESSEL_TEST_QEMU_USER");
    return value != nullptr && *value != '\0';
}
