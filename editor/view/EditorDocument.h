#pragma once
// The editor's framework document: owns the editor document (CKivEditorDoc)
// and stands in for its host: one-shot timers by id, messages and the save
// dialog through the user-interaction service, and the modified mark and
// title kept in step. Also the editor's document template and the host that
// carries the editor's messages over the message bus.
#include <map>
#include <memory>
#include <string>

#include <QTimer>

#include "editor/document/KivEditorDoc.h"
#include "editor/engine/EditorLink.h"
#include "platform/ui/Commands.h"
#include "platform/ui/DocumentArea.h"

namespace kiv::editor {

class EditorDocument : public kiv::ui::Document, public EditorDocHost, public kiv::ui::CommandMap {
    Q_OBJECT
  public:
    EditorDocument();
    ~EditorDocument() override;

    CKivEditorDoc& EditorDoc() { return m_Doc; }

    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
    void OnCloseDocument() override;
    bool DoSave(const std::string& path, bool replace = true) override;
    bool IsModified() const override { return m_Doc.IsModified(); }
    void SetModifiedFlag(bool modified = true) override;
    // The framework's mark follows the editor document's.
    void SyncModified();
    // Ctrl+S and the save command (ID_FILE_SAVE): an untitled document asks for a name;
    // a titled one is written under its path, changed or not.
    bool SaveShortCut();
    // The save-as command (ID_FILE_SAVE_AS): always asks for a name, proposing the
    // document's own; the document takes the chosen path.
    bool SaveAs();

    // --- EditorDocHost
    void SetTimer(int id, unsigned milliseconds) override;
    void KillTimer(int id) override;
    void UpdateSizes() override;
    void RenewViewCaret() override;
    void RefreshFindReplace() override;
    void RedrawViews() override;
    void InitViews(const _OpenFileItem* record) override;
    void TitleChanged(const std::string& title) override;
    void ShowError(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    bool AskQuestion(const std::string& text) override;
    std::string AskSavePath(const std::string& proposedName, const std::string& folder, bool saveAs) override;

  private:
    CKivEditorDoc m_Doc;
    std::map<int, std::unique_ptr<QTimer>> m_Timers;
    bool m_bShownModified = false;
};

// The editor's document template: assembly, C and text files, each opened
// in a CKivEditorWnd holding CKivEditorView panes.
std::unique_ptr<kiv::ui::DocTemplate> MakeEditorDocTemplate();

// The editor's host on the message bus: messages to the main frame's window
// (HostHelpers' main frame), other windows by handle, the message pump of
// long operations, and module exports found by name.
class BusEditorHost : public EditorHost {
  public:
    std::intptr_t SendToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
    std::intptr_t SendToWindow(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
    PumpResult PumpOneMessage() override;
    void* FindModuleExport(std::uint32_t module, const char* name) override;
    std::int32_t CallExport(std::uint32_t module, const char* name,
                            const std::function<std::int32_t(void*)>& call) override;

  private:
    std::uint64_t m_nLastPump = 0; // when the window was last pumped (ms)
};

// Installs a BusEditorHost (once) and fetches the parameter block.
void InstallBusEditorHost();

} // namespace kiv::editor
