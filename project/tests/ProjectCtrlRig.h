#pragma once
// A window-less rig for the project controller: the parameter block answered
// by a main-frame window, scripted message boxes, a scripted host for the
// wizard and conversion dialogs, watch panes that hold expressions, and the
// known-projects list removed before each test.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/core/UserInteraction.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectArchive.h"
#include "project/ProjectCtrl.h"
#include "project/ProjectCtrlHost.h"
#include "project/ProjectCtrlMessages.h"
#include "shared/HostHelpers.h"
#include "shared/KivoraCfgCtrl.h"

namespace kiv::test {

// A dialog without a script answers IDCANCEL, so a test that sets none sees a cancelled operation
// and not the exception that calling an empty std::function throws.
class ScriptedProjectHost : public IProjectCtrlHost {
  public:
    // The wizard's work on the controller's temporary copy; IDCANCEL when unset.
    std::function<int(CProjectCtrl&)> wizard;
    std::string convertTo;
    bool importAll = false;
    int convertAnswer = IDCANCEL;
    std::function<int(CProjectOutputDialog&)> exportDialog;
    std::vector<std::string> opened;
    int closes = 0;

    int RunNewProjectWizard(CProjectCtrl& ctrl, const char*) override {
        return wizard ? wizard(ctrl) : IDCANCEL;
    }
    int RunConvertDialog(const char*, const char*, std::string& newProjectFile, bool& all) override {
        newProjectFile = convertTo;
        all = importAll;
        return convertAnswer;
    }
    int RunExportDialog(CProjectOutputDialog& dialog) override {
        return exportDialog ? exportDialog(dialog) : IDCANCEL;
    }
    void OpenDocumentFile(const char* path) override { opened.emplace_back(path); }
    void CloseAllDocuments() override {
        ++closes;
        opened.clear();
    }
};

class ProjectCtrlRig : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because the lines below store through pointers inside g, such as pPaneTable
        // and pGeneralOption.
        ASSERT_EQ(AllocateSharedBuffers(g), 1);
        // The frame answers the request for the shared block by storing the address of g in the
        // pointer that l refers to; each message is recorded as well.
        frame.Register([this](UINT m, WPARAM, LPARAM l) -> LRESULT {
            if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
            frameMessages.push_back(m);
            return 0;
        });
        SetMainFrameWindow(frame.hwnd());
        for (int i = 0; i < 4; ++i) {
            watch[i].Register([this, i](UINT m, WPARAM w, LPARAM l) -> LRESULT {
                // w carries the caller's list and l the direction: 0 puts the list into the pane's
                // rows, anything else copies the rows out to the caller.
                auto* list = reinterpret_cast<std::vector<std::string>*>(w);
                if (m == UM_WATCH_LIST && list) {
                    if (l == 0)
                        watchRows[i] = *list;
                    else
                        *list = watchRows[i];
                }
                return 0;
            });
            g.pPaneTable->hWatchWnd[i] = watch[i].hwnd();
        }
        g.pGeneralOption->SaveBookMark = 1;
        g.pGeneralOption->SaveBreakPointer = 1;
        // The list is removed from both folders, so that one left by an earlier test is not found.
        // If there is none, remove just fails, and its result is ignored.
        std::remove(JoinPath(ProgramDir(), "Projects.log").c_str());
        std::remove(JoinPath(UserStoreDir(), "Projects.log").c_str());
        previousHost = SetProjectCtrlHost(&host);
        cfg.LoadData();
        manager = std::make_unique<CManagerCtrl>();
        ctrl = std::make_unique<CProjectCtrl>();
        ctrl->InitGlobalVars(&cfg, manager.get());
    }
    void TearDown() override {
        // ctrl was given the plain manager pointer in InitGlobalVars, so it goes first; g is freed
        // last, after the objects that were set up on it.
        ctrl.reset();
        manager.reset();
        SetProjectCtrlHost(previousHost);
        SetMainFrameWindow(0);
        FreeSharedBuffers(g);
    }

    // A wizard that names the project file and adds files with pending codes.
    std::function<int(CProjectCtrl&)> Wizard(const std::string& projectFile, const std::string& alias,
                                             std::vector<std::string> sources = {},
                                             std::vector<std::string> headers = {}) {
        // Captured by copy, because the callback runs after Wizard has returned and its arguments
        // are gone.
        return [=](CProjectCtrl& c) {
            SetProjectPathDefault(c.GetKivProject(), projectFile.c_str());
            SetProjectAlias(c.GetKivProject(), alias.c_str());
            c.AddFiles(0xA1, &sources, false);
            c.AddFiles(0xA2, &headers, false);
            return IDOK;
        };
    }

    // Creates a project through the wizard: <tmp>/<name>.kpf.
    std::string NewProject(const std::string& name, std::vector<std::string> sources = {},
                           std::vector<std::string> headers = {}) {
        const std::string file = tmp / (name + ".kpf");
        host.wizard = Wizard(file, name + " alias", std::move(sources), std::move(headers));
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; after a
        // failure the caller still gets the path.
        EXPECT_EQ(ctrl->NewProject(), 1);
        host.wizard = nullptr;
        return file;
    }

    std::string Source(const std::string& name, const std::string& text = "") {
        const std::string path = tmp / name;
        WriteFile(path, text);
        return path;
    }

    // How often message id was shown with arg.
    int Shown(unsigned id, const std::string& arg) {
        int n = 0;
        // The full text is built with its argument filled in, so the same message about another
        // file is not counted.
        const std::string text = kiv::InsertArgument(ProjectCtrlString(id), arg);
        for (const auto& r : ui.requests())
            n += r.kind == kiv::ScriptedInteraction::Kind::Message && r.text == text;
        return n;
    }
    int MessagesShown() {
        int n = 0;
        for (const auto& r : ui.requests())
            n += r.kind == kiv::ScriptedInteraction::Kind::Message;
        return n;
    }

    GLOBALDATA g{};
    kiv::ui::MessageWindow frame;
    kiv::ui::MessageWindow watch[4];
    std::vector<std::string> watchRows[4];
    std::vector<UINT> frameMessages;
    kiv::ScriptedInteraction ui;
    // Declared after ui, which it refers to, so that it is destroyed first.
    kiv::ScopedInteraction scoped{ui};
    ScriptedProjectHost host;
    IProjectCtrlHost* previousHost = nullptr;
    TempDir tmp;
    CKivoraCfgCtrl cfg;
    std::unique_ptr<CManagerCtrl> manager;
    std::unique_ptr<CProjectCtrl> ctrl;
};

} // namespace kiv::test
