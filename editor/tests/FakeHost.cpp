/*
 * Stands in for the main window: it owns a parameter block, registers it with the editor for as
 * long as the object lives, and answers the editor's messages from fields a test fills in.
 * Messages sent to either kind of window are appended to sent before anything else happens.
 */
#include "editor/tests/FakeHost.h"

#include <algorithm>
#include <cstring>

using namespace kiv::editor;

FakeHost::FakeHost() {
    kiv::AllocateSharedBuffers(block);
    block.pEditorOption->LineTooLong = 1;
    block.pEditorOption->MaxEditLine = 2048;
    block.pGeneralOption->AsmTabSize = 8;
    block.pGeneralOption->CTabSize = 4;
    block.pGeneralOption->TabSize = 4;
    std::strcpy(block.pGeneralOption->AsmExtendName, ".ASM;.A51;.S");
    std::strcpy(block.pGeneralOption->CExtendName, ".C;.H");
    // The block is allocated and filled before it is published, so the editor never sees it half
    // set up.
    SetEditorHost(this);
    SetGlobalData(&block);
}

FakeHost::~FakeHost() {
    // Both registrations are withdrawn before the buffers are freed, so no global pointer outlives
    // them.
    SetEditorHost(nullptr);
    SetGlobalData(nullptr);
    kiv::FreeSharedBuffers(block);
}

std::intptr_t FakeHost::SendToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    sent.push_back({0, msg, wParam, lParam});
    switch (msg) {
    case UM_GET_GLOBALDATA:
        *reinterpret_cast<GLOBALDATA**>(lParam) = &block;
        return 0;
    case UM_SET_STATUS_TEXT:
        if (wParam == 1) statusTexts.push_back(reinterpret_cast<const char*>(lParam));
        return 0;
    // wParam is the caller's output buffer and must have room for 256 bytes, because the
    // terminator is written at index 255 whatever the length.
    case UM_GET_PROJECT_SYS_PATH: {
        char* out = reinterpret_cast<char*>(wParam);
        std::strncpy(out, projectSysPath.c_str(), 255);
        out[255] = '\0';
        return 0;
    }
    // wParam is the file name to look up and lParam receives the answer. A name that is not in
    // languages gets 0x1FFFF.
    case UM_GET_LANGUAGE_IN_SOURCE_GROUP: {
        auto it = languages.find(reinterpret_cast<const char*>(wParam));
        *reinterpret_cast<std::uint32_t*>(lParam) = it == languages.end() ? 0x1FFFFu : it->second;
        return 0;
    }
    default:
        return 0;
    }
}

std::intptr_t FakeHost::SendToWindow(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                     std::intptr_t lParam) {
    sent.push_back({hwnd, msg, wParam, lParam});
    return 0;
}

PumpResult FakeHost::PumpOneMessage() {
    // The hook runs before the queue is examined, so it may add a message that this same call then
    // returns.
    if (onPump) onPump();
    if (waiting.empty()) return PumpResult::Idle;
    PumpResult r = waiting.front();
    waiting.pop_front();
    return r;
}

void* FakeHost::FindModuleExport(std::uint32_t, const char* name) {
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : it->second;
}

void SetWordTable(_ListTable* lists, WordTableKind kind, const std::vector<std::string>& words) {
    std::int32_t* count;
    char(*entries)[16];
    switch (kind) {
    case WordTableKind::C:
        count = &lists->nCKeyword, entries = lists->szCKeyword;
        break;
    case WordTableKind::Assembler:
        count = &lists->nAsmKeyword, entries = lists->szAsmKeyword;
        break;
    default:
        count = &lists->nPreKeyword, entries = lists->szPreKeyword;
        break;
    }
    std::vector<std::string> sorted = words;
    // Sorting a copy leaves the caller's list as it was and puts the table in byte order, whatever
    // order the words came in.
    std::sort(sorted.begin(), sorted.end());
    *count = static_cast<std::int32_t>(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Clearing all 16 bytes and copying at most 15 keeps each entry terminated. Longer words
        // are cut.
        std::memset(entries[i], 0, 16);
        std::strncpy(entries[i], sorted[i].c_str(), 15);
    }
}
