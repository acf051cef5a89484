#pragma once
// Tuckbox: the archiver behind the project archive (".kzf"). An archive is a
// ZIP file holding the bundle as its single entry; expanding restores the
// bundle byte for byte.
//
// Both exports return 1 on success and 0 on failure; a failure leaves the
// destination as it was (an existing archive or bundle is replaced only
// after the new one is complete).
extern "C" {
typedef int (*PFN_ZipProject)(const char* bundle, const char* archive);
typedef int (*PFN_UnzipProject)(const char* archive, const char* bundle);
}
