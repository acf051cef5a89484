// A small fixed table of words for the token reader's lookups (reserved
// words, operators): open addressing over string literals, built once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qas {

template <typename V, size_t N> class AsmWordTable {
    static_assert((N & (N - 1)) == 0, "size must be a power of two");

  public:
    // `key` must outlive the table (a string literal).
    constexpr void add(std::string_view key, V value) {
        if (!key.empty() && key.size() <= 8) {
            // Short words: their bytes packed in one number are the key.
            const uint64_t k = pack(key);
            size_t i = shortHash(k);
            while (short_[i].key && short_[i].key != k)
                i = (i + 1) & (N - 1);
            short_[i] = {k, value};
        }
        const uint32_t h = hash(key);
        size_t i = h & (N - 1);
        while (slots_[i].used && slots_[i].key != key)
            i = (i + 1) & (N - 1);
        slots_[i] = {key, value, h, true};
        if (!key.empty()) firstChars_[(unsigned char)key[0]] = true;
        if (key.size() == 1) {
            singles_[(unsigned char)key[0]] = value;
            singleUsed_[(unsigned char)key[0]] = true;
        }
        if (key.size() > longest_) longest_ = key.size();
    }

    const V* find(std::string_view key) const {
        if (key.empty() || key.size() > longest_ || !firstChars_[(unsigned char)key[0]]) return nullptr;
        if (key.size() == 1)
            return singleUsed_[(unsigned char)key[0]] ? &singles_[(unsigned char)key[0]] : nullptr;
        if (key.size() <= 8) {
            const uint64_t k = pack(key);
            for (size_t i = shortHash(k);; i = (i + 1) & (N - 1)) {
                if (short_[i].key == k) return &short_[i].value;
                if (!short_[i].key) return nullptr;
            }
        }
        const uint32_t h = hash(key);
        size_t i = h & (N - 1);
        while (slots_[i].used) {
            const Slot& slot = slots_[i];
            if (slot.hash == h && same(slot.key, key)) return &slot.value;
            i = (i + 1) & (N - 1);
        }
        return nullptr;
    }

  private:
    struct Slot {
        std::string_view key;
        V value{};
        uint32_t hash = 0;
        bool used = false;
    };

    // Words are short: compared in place rather than through a library call.
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    // The bytes of a word of at most eight, the first one highest; a word
    // holds no zero byte, so no two words share a number.
    static constexpr uint64_t pack(std::string_view key) {
        uint64_t k = 0;
        for (unsigned char c : key)
            k = (k << 8) | c;
        return k;
    }
    static constexpr size_t shortHash(uint64_t k) {
        return size_t((k * 0x9E3779B97F4A7C15ull) >> 40) & (N - 1);
    }

    static constexpr uint32_t hash(std::string_view key) {
        uint32_t h = uint32_t(key.size()) * 0x9E3779B1u;
        for (unsigned char c : key)
            h = (h ^ c) * 0x01000193u;
        return h ^ (h >> 15);
    }

    struct ShortSlot {
        uint64_t key = 0; // 0: free
        V value{};
    };
    std::array<ShortSlot, N> short_{};
    std::array<Slot, N> slots_{};
    size_t longest_ = 0;
    bool firstChars_[256] = {};
    V singles_[256]{}; // one-character words, looked up directly
    bool singleUsed_[256] = {};
};

} // namespace qas
