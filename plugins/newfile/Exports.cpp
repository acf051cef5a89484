// The entry points of the Scaffold plug-in.
#include <cstring>
#include <string>

#include "abi/ScaffoldExports.h"
#include "platform/ui/WidgetWindow.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/newfile/WizardForms.h"

#define SCAFFOLD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The caller's question for each file before any is written.
NewFileCheckFn g_check = nullptr;
// Handed back unchanged with each question, and meaningful only while g_check is set.
void* g_checkContext = nullptr;
} // namespace

// The setting lasts for the whole module and applies to later CreateNewFile calls. A null check
// drops the context as well, so no stale pointer is kept.
SCAFFOLD_EXPORT void SetNewFileCheck(NewFileCheckFn check, void* context) {
    g_check = check;
    g_checkContext = check ? context : nullptr;
}

// The buffer carries the folder in and the file names out, so it must hold kNewFileWizardBuffer
// bytes. It stays zeroed when the wizard is cancelled.
SCAFFOLD_EXPORT void CreateNewFile(GLOBALDATA* g, char* buffer, std::int32_t fileGroup) {
    if (!buffer) return;
    // Exceptions end here, since none may cross the C interface.
    try {
        const _SystemState* state = g ? kiv::plugin::GetSystemState(g) : nullptr;
        const HWND host = state ? state->hMainWnd : 0;
        // The folder is copied before the memset, which would erase it. strnlen bounds the read if
        // no terminator is present.
        const std::string folder(buffer, strnlen(buffer, kNewFileWizardBuffer));
        std::memset(buffer, 0, kNewFileWizardBuffer);

        kiv::scaffold::TFrm_NewFile form(host ? kiv::ui::WidgetFromHandle(host) : nullptr, host);
        form.SetFileGroup(fileGroup);
        form.SetFilePath(folder);
        if (g_check)
            form.SetFileCheck([check = g_check, context = g_checkContext](const std::string& path) {
                return check(context, path.c_str()) != 0;
            });
        if (form.ShowModal() != kiv::ui::mrOk) return;
        const std::string code = form.CodeFileName();
        const std::string head = form.HeadWritten() ? form.HeadFileName() : std::string();
        char block[kNewFileWizardBuffer] = {};
        // Both names need a terminator. For a.c and a.h the second name starts at offset 4, and 8
        // bytes are used.
        if (code.size() + 1 + head.size() + 1 > sizeof block) return;
        std::memcpy(block, code.data(), code.size());
        std::memcpy(block + code.size() + 1, head.data(), head.size());
        std::memcpy(buffer, block, sizeof block);
    } catch (...) {
    }
}

SCAFFOLD_EXPORT void GetFileVersion(const char* fileName, char* out) {
    if (!out) return;
    try {
        std::memset(out, 0, kNewFileWizardBuffer);
        const std::string text = kiv::plugin::GetFileVersionText(fileName ? fileName : "");
        // Copies at most one byte less than the buffer, so the zero fill leaves a terminator.
        std::memcpy(out, text.data(), std::min(text.size(), kNewFileWizardBuffer - 1));
    } catch (...) {
    }
}

SCAFFOLD_EXPORT void GetFileCompany(std::int32_t, std::int32_t) {}
