#pragma once
// The windows around the project commands without a window: editor
// documents, panes and disassembly windows are records a test sets, the
// layout is a real file at a path the test names, and every call is written
// into a log the test shares with its project tree. ProjectSequenceTest
// holds it to the program's ProjectCommands.
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "abi/MessageRecords.h"
#include "shell/ProjectSequence.h"
#include "shell/ShellHooks.h"

class FakeProjectWindows : public IProjectWindows {
  public:
    struct Document {
        std::string path;
        bool modified = false;
    };

    explicit FakeProjectWindows(std::vector<std::string>& log) : log_(log) {}

    HWND Owner() const override { return 0; }
    IWorkSpaceTree2* Tree() const override { return tree; }
    bool SaveLayout() override {
        log_.push_back("save layout");
        const std::string path = LayoutPath();
        if (path.empty()) return false;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        return bool(out << "[Windows_DockBar]\r\n");
    }
    // A missing file is an empty layout; one that cannot be read fails.
    bool ReadLayout() override {
        log_.push_back("read layout");
        const std::string path = LayoutPath();
        if (path.empty()) return false;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return true;
        return S_ISREG(st.st_mode) && std::ifstream(path).good();
    }
    std::string LayoutPath() const override {
        return tree && tree->IsProjectClose() == 0 ? layoutPath : std::string();
    }
    void ShowPane(int number) override {
        log_.push_back("pane " + std::to_string(number));
        shown.insert(number);
    }
    bool SaveSourceDocuments(bool force) override {
        log_.push_back(force ? "save all sources" : "save sources");
        for (Document& d : documents) {
            if (!force && !d.modified) continue;
            if (failSaves) return false;
            d.modified = false;
        }
        return true;
    }
    std::string ActiveEditorPath() const override {
        return active >= 0 ? documents[size_t(active)].path : std::string();
    }
    void SendToEditorViews(UINT message, WPARAM wParam, LPARAM) override {
        for (std::size_t i = 0; i < documents.size(); ++i)
            log_.push_back("editor " + std::to_string(message) + " " + std::to_string(wParam));
    }
    void OpenDisassembly(const _DisasmItem& item) override {
        log_.push_back(std::string("disassembly ") + item.szName);
        ++disassemblyWindows;
    }

    // ---- the test's side
    void OpenEditor(const std::string& path) {
        documents.push_back({path, false});
        active = int(documents.size()) - 1;
    }

    IWorkSpaceTree2* tree = nullptr;
    std::string layoutPath; // while a project is open
    std::vector<Document> documents;
    int active = -1;
    bool failSaves = false;
    std::set<int> shown;
    int disassemblyWindows = 0;

  private:
    std::vector<std::string>& log_;
};
