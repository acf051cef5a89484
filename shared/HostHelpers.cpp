/*
 * Gives project-side code the host's settings, windows, message boxes and file dialogs as plain
 * functions. The accessors share one path: CustomGetGlobalData asks the main frame for the block,
 * a small getter takes one slot from it, and the accessor reads a field or falls back to a
 * default. What they see therefore depends on SetMainFrameWindow, and without a frame they give
 * their defaults. Message boxes and the open dialog go through the kiv interaction functions and
 * need no block. The state kept here is the frame handle and the installed add-files dialog.
 */
#include "shared/HostHelpers.h"

#include <atomic>
#include <cstring>

#include "abi/Messages.h"
#include "platform/core/MessageBus.h"
#include "platform/core/UserInteraction.h"

namespace {

std::atomic<HWND> g_mainFrame{0};

// Null covers two cases, no block and a block without this slot, so callers need a single check.
_SystemState* SystemState() {
    GLOBALDATA* g = CustomGetGlobalData();
    return g ? g->pSystemState : nullptr;
}
_GeneralOption* GeneralOption() {
    GLOBALDATA* g = CustomGetGlobalData();
    return g ? g->pGeneralOption : nullptr;
}
_PaneTable* PaneTable() {
    GLOBALDATA* g = CustomGetGlobalData();
    return g ? g->pPaneTable : nullptr;
}

} // namespace

void SetMainFrameWindow(HWND frame) {
    g_mainFrame.store(frame);
}
HWND GetMainFrameWindow() {
    return g_mainFrame.load();
}

GLOBALDATA* CustomGetGlobalData() {
    const HWND frame = GetMainFrameWindow();
    if (!frame) return nullptr;
    // Starts as null because the frame's handler writes it through lParam; a frame that ignores
    // the message leaves it so.
    GLOBALDATA* g = nullptr;
    SendMessage(frame, UM_GET_GLOBALDATA, 0, reinterpret_cast<LPARAM>(&g));
    return g;
}

HWND CustomGetMessageHandle() {
    const _PaneTable* p = PaneTable();
    return p ? p->hMessageWnd : 0;
}

HWND CustomGetSearchHandle() {
    const _PaneTable* p = PaneTable();
    return p ? p->hSearchWnd : 0;
}

HWND CustomGetWatchHandle(int n) {
    const _PaneTable* p = PaneTable();
    if (!p) return 0;
    // The range check keeps n inside the array: 0 to 3 pick their own pane, while -1 or 7 both
    // give entry 4.
    return n >= 0 && n <= 3 ? p->hWatchWnd[n] : p->hWatchWnd[4];
}

long CustomGetMessageLayer() {
    const _SystemState* s = SystemState();
    return s ? s->nMessageLayer : 0;
}

long GetCurrentPc(long& bank) {
    const _SystemState* s = SystemState();
    if (!s) return -1;
    bank = s->nPcBank;
    return s->nPcAddress;
}

long GetDockFontInfo(char* faceName, std::size_t faceSize) {
    const _GeneralOption* o = GeneralOption();
    if (!o) return 16;
    if (faceName && faceSize > 0) {
        // The length is capped one short of the field, so a name without a terminator is not read
        // past its end.
        const std::size_t n = strnlen(o->DockFontName, sizeof o->DockFontName - 1);
        // A name is copied whole or not at all: 8 bytes need a faceSize of at least 9 for the
        // closing zero. Otherwise faceName stays as it was, and the size is still returned.
        if (n < faceSize) {
            std::memcpy(faceName, o->DockFontName, n);
            faceName[n] = 0;
        }
    }
    return o->DockFontSize;
}

int IsSaveBreakPointer() {
    const _GeneralOption* o = GeneralOption();
    return o ? o->SaveBreakPointer : 1;
}

int IsSaveBookMark() {
    const _GeneralOption* o = GeneralOption();
    return o ? o->SaveBookMark : 1;
}

int IsSaveWatchVariableData() {
    const _GeneralOption* o = GeneralOption();
    return o ? o->SaveWatchVariableData : 1;
}

int IsOpenLastProjectAction() {
    const _GeneralOption* o = GeneralOption();
    return o ? o->OpenLastProjectAction : 0;
}

long CustomGetValueModel() {
    const _GeneralOption* o = GeneralOption();
    return o ? o->ValueModel : 0;
}

long CustomGetValueDisplayMode() {
    const _GeneralOption* o = GeneralOption();
    return o ? o->HexDisplay : 0;
}

void CleanTerminate(int flag) {
    // SendMessage returns after the frame has handled the message, so the handler runs before the
    // flag changes.
    SendMessage(GetMainFrameWindow(), UM_CLEAN_TERMINATE, 0, 0);
    if (_SystemState* s = SystemState()) AtomicField(s->bStopRequest).store(flag);
}

void KeyF5RefreshWnd() {
    SendMessage(GetMainFrameWindow(), UM_KEY_F5_REFRESH_WND, 1, 0);
}

void CustomErrorMessage(HWND owner, UINT id) {
    kiv::ErrorMessage(id, owner);
}
void CustomErrorMessage1(HWND owner, UINT id, const char* arg) {
    // A null arg becomes an empty text, as the string parameter cannot be built from null.
    kiv::ErrorMessage1(id, arg ? arg : "", owner);
}
void CustomInfoMessage(HWND owner, UINT id) {
    kiv::InfoMessage(id, owner);
}
void CustomInfoMessage(HWND owner, UINT id, const char* arg) {
    kiv::InfoMessage1(id, arg ? arg : "", owner);
}
int CustomQuestionMessage(HWND owner, UINT id) {
    return kiv::QuestionMessage(id, owner);
}
int CustomQuestionMessage1(HWND owner, UINT id, const char* arg) {
    return kiv::QuestionMessage1(id, arg ? arg : "", owner);
}

std::string GetOpenFile(const std::string& title, const std::string& filter, const char* initialFolder) {
    kiv::FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.initialFolder = initialFolder ? initialFolder : "";
    const auto chosen = kiv::Interaction().OpenFiles(request, false);
    return chosen.empty() ? std::string() : chosen.front();
}

namespace {
std::atomic<AddFilesDialog> addFilesDialog{nullptr};
} // namespace

void SetAddFilesDialog(AddFilesDialog dialog) {
    addFilesDialog.store(dialog);
}

void RunAddFilesDialog(HWND owner, const char* initialFolder, const std::string& title,
                       std::vector<std::string>& filters, long groupKind) {
    // Loaded once into a local, so the pointer that is tested is the one that is called, even if
    // another thread replaces it in between.
    if (AddFilesDialog dialog = addFilesDialog.load())
        dialog(owner, initialFolder, title, filters, groupKind);
}
