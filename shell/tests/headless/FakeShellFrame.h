/*
 * Answers the frame interface's questions from public members and records its requests in them, so
 * a test can set up a state, run the code under test and read back what was asked. Document
 * queries go through Active(), which resolves an index into the document list, while pane queries
 * compare the panes that exist with those shown. Timers keep only a period and a running flag and
 * never fire. A message window supplies a handle, and messages that reach its handler are noted by
 * number.
 */
#pragma once
// A main window without a window: documents, panes and timers are plain
// records a test sets, and what the frame is asked to do is written down.
// FrameContractTest holds it to the program's CMainFrame.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "platform/core/MessageBus.h"
#include "shell/IShellFrame.h"

class FakeShellFrame : public IShellFrame {
  public:
    struct Document {
        bool editor = false;
        bool modified = false;
        std::vector<UINT> messages; // what its one view got
    };

    // The handler captures this, so the object must stay at its address while the window is
    // registered. It answers 0 to every message.
    explicit FakeShellFrame(std::set<int> paneNumbers) : panes(std::move(paneNumbers)) {
        window_.Register([this](UINT message, WPARAM, LPARAM) -> LRESULT {
            frameMessages.push_back(message);
            return 0;
        });
    }

    // ---- IShellFrame
    HWND GetSafeHwnd() const override { return window_.hwnd(); }
    IWorkSpaceTree2* WorkSpaceTree() const override { return tree; }
    // Only ids 0 to 3 have a slot; others are ignored. Setting a running timer again replaces its
    // period.
    void SetTimer(int id, int milliseconds) override {
        if (id < 0 || id >= 4) return;
        periods[size_t(id)] = milliseconds;
        running[size_t(id)] = true;
    }
    // The period is kept, so a test can still read it after the timer stops.
    void KillTimer(int id) override {
        if (id >= 0 && id < 4) running[size_t(id)] = false;
    }
    bool IsTimerActive(int id) const override { return id >= 0 && id < 4 && running[size_t(id)]; }
    bool IsSourceEditorActive() const override { return Active() && Active()->editor; }
    bool IsActiveDocumentModified() const override { return Active() && Active()->modified; }
    bool HasEditorDocuments(bool modifiedOnly) const override {
        for (const Document& d : documents)
            if (d.editor && (!modifiedOnly || d.modified)) return true;
        return false;
    }
    // Documents that are not editors get nothing, and only the message number is kept, not its
    // parameters.
    void SendToEditorViews(UINT message, WPARAM, LPARAM) override {
        for (Document& d : documents)
            if (d.editor) d.messages.push_back(message);
    }
    bool HasPane(int number) const override { return panes.count(number) != 0; }
    bool IsPaneVisible(int number) const override { return shown.count(number) != 0; }
    // Ignoring numbers that have no pane keeps shown a subset of panes as long as changes come
    // through here.
    void SetPaneVisible(int number, bool show) override {
        if (!HasPane(number)) return;
        if (show)
            shown.insert(number);
        else
            shown.erase(number);
    }
    // Noted even for a pane that is hidden or absent, with repeats kept in call order.
    void RefreshPane(int number) override { refreshed.push_back(number); }
    void SetDriverManagerState(int state) override {
        calls.push_back("driver manager " + std::to_string(state));
    }
    void OpenToolbarCustomize() override { calls.push_back("customize"); }
    void ApplySheetModel() override { calls.push_back("sheet model"); }
    void UpdateToolbars() override { calls.push_back("toolbars"); }

    // ---- the test's side
    // Opens a document whose view becomes the active one.
    void Open(bool editor) {
        documents.push_back({editor, false, {}});
        active = int(documents.size()) - 1;
    }
    // Null when no document is active. The pointer leads into the vector, so the next Open or
    // CloseAll may invalidate it.
    const Document* Active() const { return active >= 0 ? &documents[size_t(active)] : nullptr; }
    Document* Active() { return active >= 0 ? &documents[size_t(active)] : nullptr; }
    void CloseAll() {
        documents.clear();
        // Reset together with the list; otherwise Active() would index into an empty vector.
        active = -1;
    }

    std::vector<Document> documents;
    int active = -1;
    std::set<int> panes;
    std::set<int> shown;
    std::array<int, 4> periods{}; // the last period each timer was set to
    std::array<bool, 4> running{};
    std::vector<int> refreshed;
    std::vector<std::string> calls;
    std::vector<UINT> frameMessages;
    // Not owned: whoever sets it must keep the tree alive while the frame uses it.
    IWorkSpaceTree2* tree = nullptr;

  private:
    // Declared last, so it is destroyed first, while the frameMessages its handler writes to still
    // exists.
    kiv::MessageWindow window_;
};
