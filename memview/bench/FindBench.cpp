// A forward find over a 1 MB binary-file image whose only match is the last
// byte, next to memchr over the same bytes. Prints both times and their ratio.
#include "memview/DumpOperations.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main() {
    using namespace kiv::memview;
    using Steady = std::chrono::steady_clock;
    std::vector<std::uint8_t> image(1 << 20, 0);
    image.back() = 0x5A;
    SearchHooks hooks;
    hooks.read = ImageReader(image);
    hooks.pump = [] {};
    const int runs = 10;
    SearchResult result;
    auto start = Steady::now();
    for (int i = 0; i < runs; ++i)
        result = SearchByte({"5A", 1, 0}, 0, static_cast<std::int64_t>(image.size()) - 1, hooks);
    const double find = std::chrono::duration<double, std::milli>(Steady::now() - start).count() / runs;
    const void* hit = nullptr;
    start = Steady::now();
    for (int i = 0; i < runs; ++i) {
        hit = std::memchr(image.data() + 1, 0x5A, image.size() - 1);
        asm volatile("" : : "r"(hit) : "memory");
    }
    const double scan = std::chrono::duration<double, std::milli>(Steady::now() - start).count() / runs;
    std::printf("find over 1 MB: %.2f ms (found at %llX), memchr %.3f ms, ratio %.0f\n", find,
                static_cast<unsigned long long>(result.address), scan, scan > 0 ? find / scan : 0.0);
    return result.found && hit ? 0 : 1;
}
