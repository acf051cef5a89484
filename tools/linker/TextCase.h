#pragma once
// Upper-casing of GBK text: only single-byte ASCII letters change; the
// second byte of a two-byte character (lead byte 81H-FEH) is left alone.
#include <string>

namespace qlk {

inline bool IsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

inline std::string UpperGbk(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsGbkLead(c) && i + 1 < s.size())
            ++i;
        else if (c >= 'a' && c <= 'z')
            s[i] = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

} // namespace qlk
