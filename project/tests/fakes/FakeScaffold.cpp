// A stand-in for the new-file wizard, driven by $KIV_FAKE_SCAFFOLD:
//   "cancel"   the user cancelled;
//   "source"   writes new.a51 and new.h and names both;
//   "nohdr"    writes new.a51 only but names new.h as well;
//   "overfill" fills the whole buffer with name bytes and no terminator.
// Any buffer that does not arrive as the project folder and a backslash is
// answered as cancelled.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "project/NewFileWizardExport.h"

namespace {

void Touch(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void CreateNewFile(GLOBALDATA*, char* buffer,
                                                                     std::int32_t kind) {
    const std::size_t n = strnlen(buffer, kNewFileWizardBuffer);
    const bool wellFormed = n > 1 && n < kNewFileWizardBuffer && buffer[n - 1] == '\\';
    const std::string folder(buffer, wellFormed ? n - 1 : 0);
    std::memset(buffer, 0, kNewFileWizardBuffer);
    const char* mode = std::getenv("KIV_FAKE_SCAFFOLD");
    const std::string m = mode ? mode : "cancel";
    if (!wellFormed || m == "cancel") return;
    if (m == "overfill") {
        std::memset(buffer, 'A', kNewFileWizardBuffer);
        return;
    }
    const char* name = kind == 0 ? "new.a51" : "new.h";
    Touch(folder + "/" + name);
    std::strcpy(buffer, name);
    if (kind == 0) {
        std::strcpy(buffer + std::strlen(name) + 1, "new.h");
        if (m == "source") Touch(folder + "/new.h");
    }
}
