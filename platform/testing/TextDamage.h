#pragma once
// Repeatable damage of a file's text for damaged-input tests.
#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace kiv::test {

// How far one step of DamageText may reach.
struct DamageLimits {
    std::size_t drop;    // bytes removed at most
    std::size_t stretch; // length of a repeated stretch at most
    std::size_t repeats; // copies of that stretch at most
};

// One to four steps, each flipping a byte, cutting the text short, splicing
// in one of splices, dropping bytes or repeating a stretch. The same
// generator state gives the same text.
template <std::size_t N>
std::string DamageText(std::string text, std::mt19937& rng, const std::string (&splices)[N],
                       DamageLimits limits) {
    auto pick = [&](std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    for (int s = 1 + static_cast<int>(pick(4)); s > 0; --s) {
        switch (pick(5)) {
        case 0:
            if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
            break;
        case 1:
            text.resize(pick(text.size() + 1));
            break;
        case 2:
            text.insert(pick(text.size() + 1), splices[pick(N)]);
            break;
        case 3:
            if (!text.empty()) text.erase(pick(text.size()), pick(limits.drop));
            break;
        default: {
            const std::size_t from = pick(text.size() + 1);
            const std::string part = text.substr(from, pick(limits.stretch));
            for (std::size_t n = pick(limits.repeats); n > 0; --n)
                text.insert(from, part);
        }
        }
    }
    return text;
}

} // namespace kiv::test
