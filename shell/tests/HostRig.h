#pragma once
// A plug-in host over a temporary program folder into which a test copies the
// fake plug-ins it needs; message boxes are scripted. Needs no window: the
// headless tests use it alone, the widget tests under a main frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/core/UserStore.h"
#include "platform/testing/TestSupport.h"
#include "shell/PluginHost.h"
#include "shell/ShellHooks.h"
#include "shell/ShellTexts.h"
#include "shell/tests/fakes/FakeDriverControl.h"

namespace fs = std::filesystem;

// A project file tree that does nothing: no project, every call answered as
// "nothing done" (saving and closing succeed). Tests override what they watch.
struct IdleWorkSpaceTree : IWorkSpaceTree2 {
    int InitDialog(const char*) override { return 0; }
    int IsProjectClose() override { return 0; }
    std::string GetActiveProject() override { return {}; }
    std::string GetProjectSysPath() override { return {}; }
    int GetAllSourceFiles(std::vector<std::string>*) override { return 0; }
    int GetLanguageInSourceGroup(const char*) override { return 0; }
    int GetSrcFile(unsigned char, unsigned long, char*, unsigned long&) override { return 0; }
    int NewProject() override { return 0; }
    int OpenProject(const char*) override { return 0; }
    int SaveProject() override { return 1; }
    int CloseProject() override { return 1; }
    int OutputProject() override { return 0; }
    int InputProject() override { return 0; }
    int TranslateFile(const char*) override { return 0; }
    int Build(int) override { return 0; }
    void CleanProject() override {}
    int AddFile(int) override { return 0; }
    int CopyFileA(int) override { return 0; }
    void DoProjectProperty(int) override {}
    void DoProjectSearch(const char*) override {}
    void DoFilesSearch(const char*) override {}
};

class HostRig : public ::testing::Test {
  protected:
    void SetUp() override {
        program = kiv::ProgramDir();
        logPath = (fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "fake.log").string();
        std::remove(logPath.c_str());
        ::setenv("KIV_FAKE_LOG", logPath.c_str(), 1);
        ::unsetenv("KIV_FAKE_BP_SIZE");
        RegisterShellTexts();
        ASSERT_TRUE(host.AllocateBlock());
    }
    void TearDown() override {
        host.UnloadEmulatorDriver();
        host.FreeBlock();
        kiv::test::EmptyFolder(program);
        kiv::test::EmptyFolder(kiv::UserStoreDir());
    }

    // Copies a fake from the build into the program folder under name.
    void Install(const std::string& fake, const std::string& name) {
        fs::copy_file(fs::path(KIV_SHELL_FAKE_DIR) / fake, fs::path(program) / name,
                      fs::copy_options::overwrite_existing);
    }
    // Copies a fake where the host keeps its staged copy of the driver.
    void InstallStaged(const std::string& fake) {
        fs::create_directories(kiv::UserStoreDir());
        fs::copy_file(fs::path(KIV_SHELL_FAKE_DIR) / fake, Staged(), fs::copy_options::overwrite_existing);
    }
    void Configure(const char* driverFile) {
        std::snprintf(host.State().szDriverFile, sizeof host.State().szDriverFile, "%s", driverFile);
    }
    // The fake driver loaded by the host alone, its log emptied.
    void LoadFakeDriverInHost() {
        Install("FakeDriver1.so", "FakeOne.so");
        Configure("FakeOne.dll");
        host.LoadEmulatorDriver();
        ASSERT_NE(host.State().hDriver, 0u);
        std::remove(logPath.c_str());
    }
    FakeDriverControl* Control() {
        using Fn = FakeDriverControl* (*)();
        auto fn = kiv::FindExportAs<Fn>(host.State().hDriver, "FakeControl");
        return fn ? fn() : nullptr;
    }
    int Version() {
        using Fn = int (*)();
        auto fn = kiv::FindExportAs<Fn>(host.State().hDriver, "FakeVersion");
        return fn ? fn() : 0;
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<UINT> MessagesShown() const {
        std::vector<UINT> ids;
        for (const auto& r : script.requests())
            ids.push_back(r.kind == kiv::ScriptedInteraction::Kind::Message ? 1u : 0u);
        return ids;
    }
    bool Shown(unsigned id, const std::string& arg = {}) const {
        std::string text = ShellText(id);
        if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, arg);
        for (const auto& r : script.requests())
            if (r.text == text) return true;
        return false;
    }
    std::string Staged() const { return kiv::JoinPath(kiv::UserStoreDir(), "KivDriver.so"); }

    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction useScript{script};
    std::string program;
    std::string logPath;
    CPluginHost host;
};
