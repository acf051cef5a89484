#pragma once
// The editor's byte rule for the text it holds, beside the GBK rules of
// platform/core/Gbk.h: every byte of 80H and above belongs to a two-byte
// character, and one that starts a character takes the byte after it along,
// whatever that byte is. It is wider than IsGbkLeadByte (80H and FFH count
// too), so a line the editor reads never splits a pair it has joined.
namespace kiv {

inline bool IsDbcsByte(unsigned char c) {
    return c >= 0x80;
}

} // namespace kiv
