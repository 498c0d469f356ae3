// Skips a test that cannot run here, except in CI (CI=true) as root, where
// every test must run and a missing piece is a failure. CI also runs the unit
// tests as an ordinary user, as a user runs them: there a test that needs a
// privilege (root, a mount, a PID namespace) skips with its reason.
#pragma once

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>
#include <unistd.h>

namespace domino::testing {

inline bool every_test_must_run()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true" && ::geteuid() == 0;
}

} // namespace domino::testing

// In a test body or SetUp: fails in CI, else skips, with the reason given.
#define DOMINO_SKIP_OR_FAIL_IN_CI(reason)                                                                              \
    do {                                                                                                               \
        if (::domino::testing::every_test_must_run())                                                                  \
            FAIL() << "cannot run, and CI=true: " << (reason);                                                         \
        GTEST_SKIP() << (reason);                                                                                      \
    } while (false)
