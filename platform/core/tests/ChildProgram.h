#pragma once
// What the process and batch tests share: the helper program they start, and
// folders compared as the kernel resolves them.
#include <climits>
#include <cstdlib>
#include <string>

namespace kiv::test {

// The small child program built for these tests.
inline const std::string kChild = std::string(KIV_TEST_HELPER_DIR) + "/kivtest_child";

// p with links resolved, or p itself when it cannot be.
inline std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

} // namespace kiv::test
