/*
 * Turns menu commands into open, save and close work on the shell's documents, and lends the
 * project library its dialogs. The constructor registers the handlers, Attach supplies the frame
 * and panes and installs the object as project host, and InitDocTemplates must follow Attach
 * because it adds the templates to the frame's area. The file openers look up a template, refuse a
 * path the records cannot hold, reuse or create a document and place its window through the shared
 * bChildPlaced flag. Project and build commands go to sequence_, which is given this object for
 * the windows it needs.
 */
#include "shell/ProjectCommands.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "abi/CommandIds.h"
#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "memview/DumpState.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/core/UserInteraction.h"
#include "shell/InfoWindows.h"
#include "shell/KivMainFrame.h"
#include "shell/PaneSet.h"
#include "shell/PluginHost.h"
#include "shell/ProjectRules.h"
#include "shell/ShellTexts.h"

using kiv::ui::DocTemplate;
using kiv::ui::Document;
using kiv::ui::View;

namespace {

constexpr const char* kOpenTitle = "\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe"; // 打开文件

// Passes every question on to the service in use and notes whether the user
// cancelled a save dialog, so a cancelled name is told from a failed write.
class SaveCancelWatch final : public kiv::UserInteraction {
  public:
    // The service in use must be fetched before SetInteraction puts this object in its place;
    // otherwise inner_ would refer to the watch itself and every question would call itself
    // without end.
    SaveCancelWatch() : inner_(kiv::Interaction()), previous_(kiv::SetInteraction(this)) {}
    // Puts the earlier service back, so watches have to end in the reverse order of their
    // creation, as local objects do.
    ~SaveCancelWatch() override { kiv::SetInteraction(previous_); }
    SaveCancelWatch(const SaveCancelWatch&) = delete;
    SaveCancelWatch& operator=(const SaveCancelWatch&) = delete;

    bool Cancelled() const { return cancelled_; }

    int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT style) override {
        return inner_.MessageBox(owner, text, caption, style);
    }
    std::vector<std::string> OpenFiles(const kiv::FileDialogRequest& request, bool multiSelect) override {
        return inner_.OpenFiles(request, multiSelect);
    }
    std::string SaveFile(const kiv::FileDialogRequest& request) override {
        std::string path = inner_.SaveFile(request);
        // An empty path is the only sign of a cancelled dialog; once set, the flag stays set for
        // the life of the watch.
        if (path.empty()) cancelled_ = true;
        return path;
    }
    std::string ChooseFolder(QWidget* owner, std::string_view title,
                             std::string_view initialFolder) override {
        return inner_.ChooseFolder(owner, title, initialFolder);
    }
    bool ChooseColour(QWidget* owner, COLORREF& colour) override {
        return inner_.ChooseColour(owner, colour);
    }

  private:
    // Declared before previous_ because members are initialised in declaration order, and the
    // constructor relies on that.
    kiv::UserInteraction& inner_;
    kiv::UserInteraction* previous_;
    bool cancelled_ = false;
};

HWND HandleOf(View* view) {
    return view ? kiv::ui::HandleFromWidget(view) : 0;
}

} // namespace

// The handlers capture this and run later, so they may be registered while frame_ and panes_ are
// still null.
ProjectCommands::ProjectCommands(CPluginHost& host) : host_(host) {
    RegisterCommands();
}

ProjectCommands::~ProjectCommands() {
    Detach();
}

// May be called again with another frame. The host is installed only the first time, since a
// second call would store this object as its own predecessor in previousHost_.
void ProjectCommands::Attach(CMainFrame* frame, PaneSet* panes) {
    frame_ = frame;
    panes_ = panes;
    dialogs_.SetOwner(frame);
    if (!installed_) {
        previousHost_ = SetProjectCtrlHost(this);
        installed_ = true;
    }
}

void ProjectCommands::Detach() {
    // The earlier host returns only if this object is still the current one; a host installed
    // later by someone else is left in place.
    if (installed_ && GetProjectCtrlHost() == this) SetProjectCtrlHost(previousHost_);
    installed_ = false;
    dialogs_.SetOwner(nullptr);
    frame_ = nullptr;
    panes_ = nullptr;
    // Only the pointers are dropped here, as InitDocTemplates moved the templates themselves into
    // the frame's area. Template() gives null from now on, and the openers then return null.
    for (auto& t : templates_)
        t = nullptr;
}

GLOBALDATA* ProjectCommands::Block() const {
    // Null until the host has allocated the block, so each user of the global data tests the
    // result first.
    return host_.IsAllocated() ? host_.Block() : nullptr;
}

IWorkSpaceTree2* ProjectCommands::Tree() const {
    return frame_ ? frame_->WorkSpaceTree() : nullptr;
}

HWND ProjectCommands::Owner() const {
    return frame_ ? frame_->GetSafeHwnd() : 0;
}

void ProjectCommands::ShowPane(int number) {
    if (frame_) frame_->ShowPane(number, true);
}

bool ProjectCommands::SaveLayout() {
    return panes_ && panes_->SaveLayout();
}

bool ProjectCommands::ReadLayout() {
    return panes_ && panes_->LoadLayout();
}

std::string ProjectCommands::LayoutPath() const {
    std::string path;
    // An empty string stands for both cases: no panes attached, or a pane set that has no path to
    // give.
    return panes_ && panes_->GetLayoutPath(path) ? path : std::string();
}

void ProjectCommands::SendToEditorViews(UINT message, WPARAM wParam, LPARAM lParam) {
    if (frame_) frame_->SendToEditorViews(message, wParam, lParam);
}

// ---------------------------------------------------------------- commands

void ProjectCommands::RegisterCommands() {
    OnCommand(ID_FILE_NEW, [this](UINT) { NewSourceDocument(); });
    OnCommand(ID_FILE_OPEN, [this](UINT) { OpenFilesDialog(); });
    OnCommand(ID_FILE_SAVE_ALL, [this](UINT) { SaveAllSourceDocuments(0); });
    OnUpdateCommand(ID_FILE_SAVE_ALL,
                    [this](kiv::ui::CmdUI& ui) { ui.Enable(IsAnyEditorDocumentModified()); });
    OnCommandRange(ID_FILE_RECENT_FIRST, ID_FILE_RECENT_LAST,
                   [this](UINT id) { OpenRecentFile(int(id - ID_FILE_RECENT_FIRST)); });
    OnCommandRange(ID_VIEW_MEMORY_ITEM_FIRST, ID_VIEW_MEMORY_ITEM_LAST, [this](UINT id) {
        // The menu position is the distance from the first id of the range: the id three above it
        // selects item 3. The test against nMemoryItems is needed because the range may hold more
        // ids than the table has items.
        GLOBALDATA* g = Block();
        if (!g) return;
        const _DebugWindowTable& d = *g->pDebugWindowTable;
        const int i = int(id - ID_VIEW_MEMORY_ITEM_FIRST);
        if (d.pMemoryItems && i < d.nMemoryItems) {
            // Working on a copy keeps the item intact even if the table changes while the window
            // is being opened.
            const _MemoryItem item = d.pMemoryItems[i];
            OpenMemoryWindow(item);
        }
    });
    OnCommandRange(ID_VIEW_DISASM_ITEM_FIRST, ID_VIEW_DISASM_ITEM_LAST, [this](UINT id) {
        // Same mapping as for the memory items, with the table and its count read afresh at each
        // command.
        GLOBALDATA* g = Block();
        if (!g) return;
        const _DebugWindowTable& d = *g->pDebugWindowTable;
        const int i = int(id - ID_VIEW_DISASM_ITEM_FIRST);
        if (d.pDisasmItems && i < d.nDisasmItems) {
            const _DisasmItem item = d.pDisasmItems[i];
            OpenDisasmWindow(item);
        }
    });
    OnCommand(ID_WINDOW_CLOSE, [this](UINT) { CloseActiveWindow(); });
    OnCommand(ID_WINDOW_CLOSE_ALL, [this](UINT) { CloseAllDocumentWindows(); });
    OnCommand(ID_PROJECT_NEW, [this](UINT) { NewProjectCommand(); });
    OnCommand(ID_PROJECT_OPEN, [this](UINT) { OpenProjectCommand(nullptr); });
    OnCommand(ID_PROJECT_IMPORT, [this](UINT) { ImportProjectCommand(); });
    OnCommand(ID_PROJECT_EXPORT, [this](UINT) { ExportProjectCommand(); });
    OnCommand(ID_PROJECT_CLOSE, [this](UINT) { CloseProjectCommand(); });
    OnCommand(ID_PROJECT_BUILD, [this](UINT) { BuildProjectCommand(0); });
    OnCommand(ID_PROJECT_REBUILD, [this](UINT) { BuildProjectCommand(1); });
    OnCommand(ID_PROJECT_COMPILE, [this](UINT) { CompileFileCommand(nullptr); });
    OnCommand(ID_PROJECT_BUILD_AND_LOAD, [this](UINT) { BuildAndLoadCommand(0); });
    OnCommand(ID_PROJECT_REBUILD_AND_LOAD, [this](UINT) { BuildAndLoadCommand(1); });
    // One rule covers every id numbered from the first to the last of this range, so a command id
    // placed between them is also greyed while no project is open.
    OnUpdateCommandRange(ID_PROJECT_EXPORT, ID_PROJECT_REBUILD_AND_LOAD,
                         [this](kiv::ui::CmdUI& ui) { ui.Enable(sequence_.IsProjectOpen()); });
}

// ---------------------------------------------------------------- templates

void ProjectCommands::InitDocTemplates() {
    // Without a frame there is no area to add to, so calling this before Attach leaves all the
    // templates null.
    if (!frame_) return;
    for (TemplateKind kind : {TemplateKind::Editor, TemplateKind::Memory, TemplateKind::Disasm,
                              TemplateKind::Memory2, TemplateKind::Binary})
        if (const TemplateMaker* maker = FindTemplateMaker(kind))
            if (auto made = (*maker)()) {
                // The area takes over the template, and made is empty after the move; the pointer
                // it returns is the one to keep. The kind's numeric value is the index into
                // templates_, so it must stay below 5.
                DocTemplate* added = frame_->Area()->AddDocTemplate(std::move(made));
                templates_[size_t(kind)] = added;
                frame_->SetTemplate(kind, added);
            }
}

DocTemplate* ProjectCommands::Template(TemplateKind kind) const {
    return templates_[size_t(kind)];
}

Document* ProjectCommands::FindDocumentByPath(DocTemplate* t, const std::string& path) {
    if (!t || path.empty()) return nullptr;
    // Untitled documents have an empty path and are passed over, so they cannot match anything.
    for (Document* d : t->Documents())
        if (!d->GetPathName().empty() && kiv::SamePath(d->GetPathName(), path)) return d;
    return nullptr;
}

View* ProjectCommands::GetFirstView(Document* document) {
    return document && !document->Views().empty() ? document->Views().front() : nullptr;
}

// ---------------------------------------------------------------- placing

void ProjectCommands::ForgetPlacementWhenEmpty() {
    // Has to run before a document is opened: afterwards the new window could itself be the active
    // frame, and the flag would survive from windows closed long ago.
    if (!frame_ || !frame_->Area()->ActiveFrame()) bChildPlaced = 0;
}

// Only the first window after an empty area is considered. With WindowStatus 0 it is maximised and
// bChildPlaced becomes 1; the second window then returns at the first line and keeps the size it
// was given. The flag is set even when there is no child frame to maximise.
void ProjectCommands::PlaceFirstWindow(Document* document) {
    if (bChildPlaced) return;
    View* view = GetFirstView(document);
    kiv::ui::DocumentFrame* child = view ? view->GetParentFrame() : nullptr;
    GLOBALDATA* g = Block();
    if (child && g && g->pGeneralOption->WindowStatus == 0) child->showMaximized();
    bChildPlaced = 1;
}

// ---------------------------------------------------------------- opening

bool ProjectCommands::FitsRecord(const std::string& path) const {
    if (FitsPathRecord(path)) return true;
    kiv::ErrorMessage1(42062, path, frame_ ? frame_->GetSafeHwnd() : 0);
    return false;
}

Document* ProjectCommands::NewSourceDocument() {
    DocTemplate* t = Template(TemplateKind::Editor);
    if (!t) return nullptr;
    ForgetPlacementWhenEmpty();
    // The empty path makes an untitled document, which SaveAllSourceDocuments later recognises by
    // that same empty path.
    Document* doc = t->OpenDocumentFile(std::string(), true);
    if (doc) PlaceFirstWindow(doc);
    return doc;
}

Document* ProjectCommands::OpenSourceFile(const std::string& path) {
    DocTemplate* t = Template(TemplateKind::Editor);
    if (!t || path.empty() || !FitsRecord(path)) return nullptr;
    ForgetPlacementWhenEmpty();
    // Open documents are searched before the disk is checked, so a file deleted while it is being
    // edited can still be brought to the front.
    Document* doc = FindDocumentByPath(t, path);
    if (!doc) {
        if (!kiv::IsRegularFile(path)) {
            kiv::ErrorMessage1(57669, path, frame_ ? frame_->GetSafeHwnd() : 0);
            return nullptr;
        }
        doc = t->OpenDocumentFile(path, true);
    }
    // A failed open leaves doc null; GetFirstView accepts that, the block is skipped and null is
    // returned.
    if (View* view = GetFirstView(doc)) {
        if (kiv::ui::DocumentFrame* child = view->GetParentFrame())
            if (frame_) frame_->Area()->setActiveSubWindow(child);
        PlaceFirstWindow(doc);
        view->setFocus(Qt::OtherFocusReason);
    }
    return doc;
}

Document* ProjectCommands::OpenBinaryFile(const std::string& path) {
    DocTemplate* t = Template(TemplateKind::Binary);
    if (!t || path.empty() || !FitsRecord(path)) return nullptr;
    ForgetPlacementWhenEmpty();
    // Here the disk is checked first, unlike in OpenSourceFile, and without a message. A document
    // found after that is returned as it is, without being activated.
    if (!kiv::IsRegularFile(path)) return nullptr;
    if (Document* open = FindDocumentByPath(t, path)) return open;
    // The window holds the whole file: a larger one is refused before it is read.
    static_assert(kiv::memview::kMaxBinaryFileSize == 16 << 20, "message 42063 names the limit");
    // The limit is 16 * 1024 * 1024 = 16777216 bytes; a file of exactly that size is still
    // accepted.
    if (struct stat st{}; kiv::SysStat(path, &st) == 0 && st.st_size > kiv::memview::kMaxBinaryFileSize) {
        kiv::ErrorMessage1(42063, path, frame_ ? frame_->GetSafeHwnd() : 0);
        return nullptr;
    }
    Document* doc = t->OpenNewDocument(path, true);
    if (!doc) return nullptr;
    // The view must know its file before UpdateAllViews asks it to refresh. A view that is no
    // IDumpView gives a null cast and is left alone.
    if (auto* dump = dynamic_cast<IDumpView*>(GetFirstView(doc))) dump->SetBinaryFileInfo(path.c_str());
    doc->UpdateAllViews(nullptr);
    PlaceFirstWindow(doc);
    return doc;
}

Document* ProjectCommands::OpenFileByContent(const std::string& path) {
    // Tested before the content is read, so a refused path gives one message and no disk access.
    if (!FitsRecord(path)) return nullptr;
    // A file that cannot be opened counts as not binary and so reaches OpenSourceFile, which
    // reports a missing one.
    return IsBinaryContent(path) ? OpenBinaryFile(path) : OpenSourceFile(path);
}

// Returns 1 as soon as something was chosen, even if some of the files could not be opened.
int ProjectCommands::OpenFilesDialog() {
    kiv::FileDialogRequest request;
    request.owner = frame_;
    request.title = kOpenTitle;
    request.filter = OpenFilesFilter();
    GLOBALDATA* g = Block();
    if (g) request.initialFolder = kiv::FieldText(g->pWorkPath->szDialogDir[WORKPATH_OPEN_DIALOG]);
    const std::vector<std::string> chosen = kiv::Interaction().OpenFiles(request, true);
    if (chosen.empty()) return 0;
    for (const std::string& path : chosen) {
        // A path the records cannot hold is refused whole, never cut.
        if (!FitsRecord(path)) continue;
        OpenFileByContent(path);
        // Written after each accepted path, so the folder of the last one is where the next dialog
        // starts.
        if (g) kiv::CopyWholeToField(g->pWorkPath->szDialogDir[WORKPATH_OPEN_DIALOG], kiv::FolderOf(path));
    }
    return 1;
}

Document* ProjectCommands::OpenMemoryWindow(const _MemoryItem& item) {
    DocTemplate* t = Template(TemplateKind::Memory);
    if (!t) return nullptr;
    ForgetPlacementWhenEmpty();
    // The item's name is passed where file openers pass a path, and no search for an existing
    // document is made.
    Document* doc = t->OpenNewDocument(kiv::FieldText(item.szName), true);
    if (!doc) return nullptr;
    if (auto* dump = dynamic_cast<IDumpView*>(GetFirstView(doc))) dump->SetDumpInfomation(&item);
    PlaceFirstWindow(doc);
    return doc;
}

Document* ProjectCommands::OpenDisasmWindow(const _DisasmItem& item) {
    DocTemplate* t = Template(TemplateKind::Disasm);
    if (!t) return nullptr;
    ForgetPlacementWhenEmpty();
    Document* doc = t->OpenNewDocument(kiv::FieldText(item.szName), true);
    if (!doc) return nullptr;
    // The item is handed to the view before the update below, so the refresh already works with
    // it.
    if (auto* dump = dynamic_cast<IDumpView*>(GetFirstView(doc))) dump->SetDisasmInfomation(&item);
    doc->UpdateAllViews(nullptr);
    PlaceFirstWindow(doc);
    return doc;
}

void ProjectCommands::OpenRecentFile(int index) {
    GLOBALDATA* g = Block();
    if (!g) return;
    _ListTable& lists = *g->pListTable;
    // RecentFile returns a copy, so the path stays valid whatever opening does to the list. An
    // index outside the list gives an empty path, which ForgetRecentFile then ignores.
    const std::string path = RecentFile(lists, index);
    if (!path.empty() && kiv::IsRegularFile(path))
        OpenSourceFile(path);
    else
        ForgetRecentFile(lists, index);
}

// ---------------------------------------------------------------- closing

namespace {
constexpr TemplateKind kCloseOrder[] = {TemplateKind::Editor, TemplateKind::Disasm, TemplateKind::Memory,
                                        TemplateKind::Memory2, TemplateKind::Binary};
}

// Works in two passes. Say A, B and C are modified and the answers are Yes, No and Cancel: A is
// saved, B is only noted in unsaved, and Cancel returns 0 while B still carries its modified mark.
// Only when no question was cancelled does the second pass clear the marks.
int ProjectCommands::SaveAllModified() {
    // Every question first: a Cancel (or a failed save) changes nothing.
    std::vector<Document*> unsaved;
    for (TemplateKind kind : kCloseOrder)
        if (DocTemplate* t = Template(kind))
            for (Document* d : std::vector<Document*>(t->Documents())) {
                if (!d->IsModified()) continue;
                if (!d->SaveModified()) return 0;
                // SaveModified succeeds for both Yes and No; a document still modified afterwards
                // is one that was answered No.
                if (d->IsModified()) unsaved.push_back(d);
            }
    // Answered No: closed without asking again.
    for (Document* d : unsaved)
        d->SetModifiedFlag(false);
    return 1;
}

bool ProjectCommands::CloseAllDocumentWindows() {
    // Must come before any closing, since it is the step that can still be cancelled and it clears
    // the marks of unsaved documents.
    if (!SaveAllModified()) return false;
    for (TemplateKind kind : kCloseOrder)
        if (DocTemplate* t = Template(kind)) t->CloseAllDocuments(true);
    return true;
}

void ProjectCommands::CloseActiveWindow() {
    if (!frame_) return;
    if (kiv::ui::DocumentFrame* child = frame_->Area()->ActiveFrame()) child->close();
}

void ProjectCommands::CloseAllDocuments() {
    if (!frame_) return;
    // Walks all templates of the area, not just the five kept here. The inner loop runs over a
    // copy of the document list, because closing a document can change the list being walked.
    for (const auto& t : frame_->Area()->Templates())
        for (Document* d : std::vector<Document*>(t->Documents())) {
            if (d->IsModified() && !d->SaveModified()) continue; // kept open: nothing is lost
            // After the answer No the document is still marked modified; clearing the mark
            // discards the changes as the user chose.
            d->SetModifiedFlag(false);
            d->OnCloseDocument();
        }
}

void ProjectCommands::RefreshDisasmDocuments() {
    if (DocTemplate* t = Template(TemplateKind::Disasm))
        for (Document* d : t->Documents())
            d->UpdateAllViews(nullptr);
}

void ProjectCommands::RefreshMemoryDocuments() {
    for (TemplateKind kind : {TemplateKind::Memory, TemplateKind::Memory2})
        if (DocTemplate* t = Template(kind))
            for (Document* d : t->Documents())
                d->UpdateAllViews(nullptr);
}

// ---------------------------------------------------------------- the active window

IDumpView* ProjectCommands::ActiveDumpView() const {
    if (!frame_) return nullptr;
    // Null for an editor view and also when no view is active, as a cast of a null pointer gives
    // null; the callers test for both at once.
    return dynamic_cast<IDumpView*>(frame_->Area()->ActiveView());
}

bool ProjectCommands::IsEditorViewActive() const {
    if (!frame_) return false;
    Document* doc = frame_->Area()->ActiveDocument();
    // The template is tested for null first, so a document without a template cannot match an
    // editor template that was never made.
    return doc && Template(TemplateKind::Editor) && doc->GetDocTemplate() == Template(TemplateKind::Editor);
}

bool ProjectCommands::IsDisasmViewActive() const {
    IDumpView* v = ActiveDumpView();
    return v && v->IsDisasmWindow();
}

bool ProjectCommands::IsDumpViewActive() const {
    IDumpView* v = ActiveDumpView();
    return v && v->IsDumpWindow();
}

bool ProjectCommands::IsBinaryViewActive() const {
    IDumpView* v = ActiveDumpView();
    return v && v->IsBinaryFile();
}

std::string ProjectCommands::GetActiveEditorPath() const {
    // A true IsEditorViewActive already proves that the frame and the active document exist, so
    // neither is tested again.
    return IsEditorViewActive() ? frame_->Area()->ActiveDocument()->GetPathName() : std::string();
}

bool ProjectCommands::IsActiveDocumentModified() const {
    Document* doc = frame_ ? frame_->Area()->ActiveDocument() : nullptr;
    return doc && doc->IsModified();
}

bool ProjectCommands::IsAnyEditorDocumentModified() const {
    if (DocTemplate* t = Template(TemplateKind::Editor))
        for (Document* d : t->Documents())
            if (d->IsModified()) return true;
    return false;
}

bool ProjectCommands::HasEditorDocuments() const {
    DocTemplate* t = Template(TemplateKind::Editor);
    return t && !t->Documents().empty();
}

// ---------------------------------------------------------------- messages

void ProjectCommands::ShowPcLine() {
    GLOBALDATA* g = Block();
    IWorkSpaceTree2* tree = Tree();
    if (!g || !tree) return;
    const _SystemState& s = *g->pSystemState;
    char file[256] = {};
    unsigned long line = 0;
    // The mask keeps the low byte of the bank, so 0x102 becomes 0x02. Passing through 32 bits
    // stops a negative address from being sign-extended where unsigned long has 64 bits: -1
    // becomes 0xFFFFFFFF.
    if (!tree->GetSrcFile((unsigned char)(s.nPcBank & 0xFF), (unsigned long)(std::uint32_t(s.nPcAddress)),
                          file, line))
        return;
    // Guarantees an end to the string even if the tree filled the whole buffer.
    file[sizeof file - 1] = '\0';
    // OpenSourceFile also activates the window; the line is sent only when the document opened and
    // has a view.
    if (Document* doc = OpenSourceFile(file))
        if (View* v = GetFirstView(doc)) SendMessage(HandleOf(v), UM_EDIT_FRESH_STEP, WPARAM(line), 0);
}

// ---------------------------------------------------------------- saving

int ProjectCommands::SaveAllSourceDocuments(int force) {
    DocTemplate* t = Template(TemplateKind::Editor);
    // No editor template means no sources to save, which counts as success so that a build can go
    // on.
    if (!t) return 1;
    // The loop stops at the first document not saved; those before it stay saved and those after
    // it are not touched.
    for (Document* d : std::vector<Document*>(t->Documents())) {
        if (!force && !d->IsModified()) continue;
        // An untitled document asks for its name; its own path otherwise.
        // Cancelling that question stops the operation without a word: the
        // user chose it. A save that failed is reported.
        bool saved = false;
        bool cancelled = false;
        if (d->GetPathName().empty()) {
            // Lives just for this one save, so a cancel noted for one document cannot be taken for
            // a cancel of the next.
            SaveCancelWatch watch;
            saved = d->DoSave(std::string(), true);
            cancelled = watch.Cancelled();
        } else {
            saved = d->OnSaveDocument(d->GetPathName());
        }
        if (!saved && cancelled) return 0;
        if (!saved) {
            // The title is shown without its mark: "main.c *" is reported as "main.c".
            kiv::ErrorMessage1(42060, TitleWithoutModifiedMark(d->GetTitle()),
                               frame_ ? frame_->GetSafeHwnd() : 0);
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------- project library host

int ProjectCommands::RunNewProjectWizard(CProjectCtrl& ctrl, const char* workDir) {
    return dialogs_.RunNewProjectWizard(ctrl, workDir);
}

int ProjectCommands::RunConvertDialog(const char* workDir, const char* sourcePath,
                                      std::string& newProjectFile, bool& importAll) {
    return dialogs_.RunConvertDialog(workDir, sourcePath, newProjectFile, importAll);
}

int ProjectCommands::RunExportDialog(CProjectOutputDialog& dialog) {
    return dialogs_.RunExportDialog(dialog);
}

int ProjectCommands::RunPropertyDialog(HWND owner, unsigned itemData, int position) {
    return dialogs_.RunPropertyDialog(owner, itemData, position);
}

int ProjectCommands::RunFindDialog(bool files, const char* text, const char* folder) {
    return dialogs_.RunFindDialog(files, text, folder);
}

void ProjectCommands::OpenDocumentFile(const char* path) {
    // The null test must come first, because building a std::string from a null pointer is
    // undefined.
    if (path && *path) OpenSourceFile(path);
}

// ---------------------------------------------------------------- services

Document* CShellServices::FindEditorDocument(const std::string& path, bool open) {
    if (open) return commands_.OpenSourceFile(path);
    // Without open this is a pure lookup: nothing is opened, activated or reported.
    return ProjectCommands::FindDocumentByPath(commands_.Template(TemplateKind::Editor), path);
}

void CShellServices::ShowPane(int, bool show) {
    // Showing a pane writes the project's layout, so it is shown again next time.
    if (show) panes_.SaveLayout();
}

void CShellServices::ShowValueWindow(const void* valueInfo) {
    if (!valueWindow_ || !valueInfo) return;
    // The pointer arrives untyped, so the caller must pass a _ValueInfoItem; nothing here can
    // check it.
    valueWindow_->SetInfo(static_cast<const _ValueInfoItem*>(valueInfo));
    valueWindow_->show();
    valueWindow_->raise();
}

void CShellServices::ShowPcLine() {
    commands_.ShowPcLine();
}

void CShellServices::OpenFileByContent(const std::string& path) {
    commands_.OpenFileByContent(path);
}

bool CShellServices::CompileFile(const char* path) {
    commands_.CompileFileCommand(path);
    return true;
}
