// A forward find over a 1 MB binary-file image whose only match is the last
// byte, next to memchr over the same bytes. The two run in turn so that a busy
// machine slows both alike; prints the median of each and their ratio.
#include "memview/DumpOperations.h"

#include <algorithm>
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
    hooks.readSize = kImageSearchRead; // as the memory view searches a file's image
    const int runs = 51;
    std::vector<double> finds, scans;
    SearchResult result;
    const void* hit = nullptr;
    for (int i = 0; i < runs; ++i) {
        auto start = Steady::now();
        result = SearchByte({"5A", 1, 0}, 0, static_cast<std::int64_t>(image.size()) - 1, hooks);
        finds.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
        start = Steady::now();
        hit = std::memchr(image.data() + 1, 0x5A, image.size() - 1);
        asm volatile("" : : "r"(hit) : "memory");
        scans.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double find = median(finds), scan = median(scans);
    std::printf("find over 1 MB: %.3f ms (found at %llX), memchr %.3f ms, ratio %.1f (goal at most 20)\n",
                find, static_cast<unsigned long long>(result.address), scan, scan > 0 ? find / scan : 0.0);
    return result.found && hit ? 0 : 1;
}
