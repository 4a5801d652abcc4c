// Test entry with a watchdog: a kernel loop that never ends fails the run instead of hanging it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
void Watchdog(int) {
    const char text[] = "test watchdog: no progress for 240 seconds\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(3);
}
} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    std::signal(SIGALRM, Watchdog);
    alarm(240);
    return RUN_ALL_TESTS();
}
