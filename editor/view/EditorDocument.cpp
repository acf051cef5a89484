/*
 * Stands between the UI framework and the inner editor document. Framework calls to open, save and
 * close go inward to m_Doc, while its requests for timers, view updates and dialogs come back out
 * through the same object. The last modified mark passed on is remembered, and saves and redraws
 * compare it with the inner document's to refresh the title when they differ. A separate host
 * object carries the editor's messages, pumping and driver calls, and has to be installed before
 * the parameter block is fetched.
 */
#include "editor/view/EditorDocument.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <filesystem>

#include <QCoreApplication>
#include <QEventLoop>

#include "abi/CommandIds.h"
#include "editor/view/KivEditorView.h"
#include "editor/view/KivEditorWnd.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/MessageBus.h"
#include "platform/core/MessagePump.h"
#include "platform/core/UserInteraction.h"
#include "shared/HostHelpers.h"

namespace kiv::editor {

namespace {
// "错误", "警告", "询问"
const char* const kErrorCaption = "\xB4\xED\xCE\xF3";
const char* const kWarningCaption = "\xBE\xAF\xB8\xE6";
const char* const kQuestionCaption = "\xD1\xAF\xCE\xCA";
// "源文件(*.asm;*.a51;*.c;*.h)" then "所有文件(*.*)"
const char kFilter[] =
    "\xD4\xB4\xCE\xC4\xBC\xFE(*.asm;*.a51;*.s;*.c;*.h;*.inc;*.txt)\0*.asm;*.a51;*.s;*.c;*.h;"
    "*.inc;*.txt\0\xCB\xF9\xD3\xD0\xCE\xC4\xBC\xFE(*.*)\0*.*\0";

// Works on a copy of the view list, so f may change the document's list while the loop runs. The
// copy holds plain pointers, so f must not delete a view still to come.
template <class F> void ForEachView(kiv::ui::Document* d, F f) {
    const std::vector<kiv::ui::View*> views = d->Views();
    for (kiv::ui::View* v : views)
        if (auto* ev = qobject_cast<CKivEditorView*>(v)) f(*ev);
}
} // namespace

// m_Doc is built before m_Timers, so its constructor gets this object as host but must not set a
// timer yet.
EditorDocument::EditorDocument() : m_Doc(this) {
    OnCommand(ID_FILE_SAVE, [this](UINT) { SaveShortCut(); });
    OnCommand(ID_FILE_SAVE_AS, [this](UINT) { SaveAs(); });
}

EditorDocument::~EditorDocument() {
    // The timers go while m_Doc still exists, so no timeout can reach a destroyed document.
    m_Timers.clear();
}

bool EditorDocument::OnNewDocument() {
    kiv::ui::Document::OnNewDocument();
    return m_Doc.OnNewDocument();
}

bool EditorDocument::OnOpenDocument(const std::string& path) {
    if (!m_Doc.OnOpenDocument(path)) return false;
    // The base version is called by name, which leaves the inner document's own flag as loading
    // set it.
    kiv::ui::Document::SetModifiedFlag(false);
    return true;
}

bool EditorDocument::OnSaveDocument(const std::string& path) {
    const bool ok = m_Doc.OnSaveDocument(path);
    SyncModified();
    return ok;
}

void EditorDocument::OnCloseDocument() {
    m_Doc.OnCloseDocument();
    // Timers are stopped after the inner close, which also catches one started by it.
    for (auto& [id, timer] : m_Timers)
        timer->stop();
    kiv::ui::Document::OnCloseDocument();
}

bool EditorDocument::DoSave(const std::string& path, bool replace) {
    const bool ok = m_Doc.DoSave(path, replace);
    // A save may give the inner document a new path, as with an untitled text or a save under
    // another name. The framework takes it over only after success.
    if (ok && !m_Doc.GetPathName().empty() && m_Doc.GetPathName() != GetPathName())
        SetPathName(m_Doc.GetPathName());
    SyncModified();
    return ok;
}

bool EditorDocument::SaveShortCut() {
    if (m_Doc.GetPathName().empty()) return DoSave("", true);
    return OnSaveDocument(m_Doc.GetPathName());
}

bool EditorDocument::SaveAs() {
    const std::string path = m_Doc.GetPathName();
    if (path.empty()) return DoSave("", true);
    const std::filesystem::path current(path);
    // For "/src/a.c" the dialog proposes "a.c" in "/src". An empty answer means no save, and the
    // result is false.
    const std::string target = AskSavePath(current.filename().string(), current.parent_path().string(), true);
    return !target.empty() && DoSave(target, true);
}

void EditorDocument::SetModifiedFlag(bool modified) {
    m_Doc.SetModifiedFlag(modified);
    kiv::ui::Document::SetModifiedFlag(modified);
    m_bShownModified = modified;
}

void EditorDocument::SyncModified() {
    if (m_Doc.IsModified() == m_bShownModified) return;
    // The mark is stored before the title is set, so a nested call finds nothing left to do.
    // Setting the same title again is what refreshes the shown mark.
    m_bShownModified = m_Doc.IsModified();
    SetTitle(GetTitle());
}

void EditorDocument::SetTimer(int id, unsigned milliseconds) {
    // One timer is kept per id and connected once, when first used; connecting again on each call
    // would multiply the timeouts. Starting a running timer restarts its wait.
    auto& timer = m_Timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, this, [this, id] { m_Doc.OnTimer(id); });
    }
    timer->start(int(milliseconds));
}

void EditorDocument::KillTimer(int id) {
    auto it = m_Timers.find(id);
    if (it != m_Timers.end()) it->second->stop();
}

void EditorDocument::UpdateSizes() {
    ForEachView(this, [](CKivEditorView& v) { v.UpdateSizes(); });
}

void EditorDocument::RenewViewCaret() {
    ForEachView(this, [](CKivEditorView& v) { v.RnewViewCaret(); });
}

void EditorDocument::RefreshFindReplace() {
    ForEachView(this, [](CKivEditorView& v) { v.RefreshFindReplace(); });
}

void EditorDocument::RedrawViews() {
    ForEachView(this, [](CKivEditorView& v) { v.update(); });
    SyncModified();
}

void EditorDocument::InitViews(const _OpenFileItem* record) {
    ForEachView(this, [record](CKivEditorView& v) {
        v.CreateNewFont();
        if (record) v.RestorePosition(*record);
    });
}

void EditorDocument::TitleChanged(const std::string& title) {
    SetTitle(title);
}

void EditorDocument::ShowError(const std::string& text) {
    kiv::Interaction().MessageBox(nullptr, text, kErrorCaption, MB_OK | MB_ICONERROR);
}

void EditorDocument::ShowWarning(const std::string& text) {
    kiv::Interaction().MessageBox(nullptr, text, kWarningCaption, MB_OK | MB_ICONWARNING);
}

bool EditorDocument::AskQuestion(const std::string& text) {
    return kiv::Interaction().MessageBox(nullptr, text, kQuestionCaption, MB_OKCANCEL | MB_ICONQUESTION) ==
           IDOK;
}

std::string EditorDocument::AskSavePath(const std::string& proposedName, const std::string& folder, bool) {
    kiv::FileDialogRequest request;
    request.initialFolder = folder;
    request.defaultName = proposedName;
    // The filter holds zero bytes between its parts, so its length is given explicitly. A plain
    // string assignment would stop at the first of them.
    request.filter.assign(kFilter, sizeof kFilter - 1);
    return kiv::Interaction().SaveFile(request);
}

// ---------------------------------------------------------------- template

std::unique_ptr<kiv::ui::DocTemplate> MakeEditorDocTemplate() {
    std::string filter(kFilter, sizeof kFilter - 1);
    return std::make_unique<kiv::ui::DocTemplate>(
        "Text", filter, [] { return new EditorDocument; }, [] { return new CKivEditorView; },
        [] { return new CKivEditorWnd; });
}

// ---------------------------------------------------------------- host

std::intptr_t BusEditorHost::SendToMainWindow(std::uint32_t msg, std::uintptr_t wParam,
                                              std::intptr_t lParam) {
    return ::SendMessage(GetMainFrameWindow(), msg, wParam, lParam);
}

std::intptr_t BusEditorHost::SendToWindow(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                          std::intptr_t lParam) {
    return ::SendMessage(hwnd, msg, wParam, lParam);
}

PumpResult BusEditorHost::PumpOneMessage() {
    // Long loops ask once per step; the window is pumped at most every 20 ms
    // so a replace-all of thousands of matches is not slowed by the pump.
    const std::uint64_t now = kiv::MonotonicMs();
    // Zero means that nothing was pumped yet, so the first call goes through. After a pump at 1000
    // ms a call at 1019 answers Idle at once, and one at 1020 pumps again.
    if (m_nLastPump && now - m_nLastPump < 20) return PumpResult::Idle;
    m_nLastPump = now;
    std::atomic<int> stop{0};
    const bool escape = kiv::PumpWaitingMessages(&stop);
    return escape ? PumpResult::Escape : PumpResult::Idle;
}

void* BusEditorHost::FindModuleExport(std::uint32_t module, const char* name) {
    return kiv::FindExport(module, name);
}

std::int32_t BusEditorHost::CallExport(std::uint32_t module, const char* name,
                                       const std::function<std::int32_t(void*)>& call) {
    kiv::ModuleCall held(module); // the driver stays loaded while it runs
    // A missing module, a missing export and a driver result of 0 all give 0, so callers cannot
    // tell them apart.
    if (!held.ok()) return 0;
    void* fn = kiv::FindExport(module, name);
    return fn ? call(fn) : 0;
}

void InstallBusEditorHost() {
    // The host is static because its address is kept after this function returns.
    static BusEditorHost host;
    SetEditorHost(&host);
    FetchParameterBlock();
}

} // namespace kiv::editor
