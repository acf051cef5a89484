#pragma once
// Tuckbox: the archiver behind the project archive (".kzf"). An archive is a
// ZIP file holding the bundle as its single entry; expanding restores the
// bundle byte for byte.
//
// Both exports return TUCKBOX_DONE on success and another result on failure;
// a failure leaves the destination as it was (an existing archive or bundle
// is replaced only after the new one is complete).
#include <cstdint>

enum : int {
    TUCKBOX_DONE = 1,
    TUCKBOX_FAILED = 0,     // unreadable, damaged, or the destination cannot be written
    TUCKBOX_TOO_LARGE = -1, // the bundle is (or would unpack) larger than allowed, below
    TUCKBOX_NOT_OURS = -2,  // a sound ZIP file that does not hold one bundle
};

// No bundle larger than this is made or restored; nor one above the floor
// that is packed more than kTuckboxMaxRatio times tighter, as only a run of
// one byte is (a project's sources and objects pack a few times).
inline constexpr std::uint64_t kTuckboxMaxBundle = std::uint64_t(512) << 20;
inline constexpr std::uint64_t kTuckboxRatioFloor = std::uint64_t(16) << 20;
inline constexpr std::uint64_t kTuckboxMaxRatio = 100;

extern "C" {
typedef int (*PFN_ZipProject)(const char* bundle, const char* archive);
typedef int (*PFN_UnzipProject)(const char* archive, const char* bundle);
}
