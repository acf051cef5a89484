#pragma once
// The road's fixture: the real main window started in-process with the
// emulator stand-in on a pty in the test's own port folder, keys through the
// frame's shortcut filter, the registers pane read from its widget and
// compared with s51 at the same stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "abi/Messages.h"
#include "driver/tests/PluginRig.h"
#include "outside/reg/DockBarReg.h"
#include "platform/ui/MessageBus.h"
#include "platform/ui/ScriptedInteraction.h"
#include "shell/CommandRouter.h"
#include "shell/KivMainFrame.h"
#include "shell/KivoraApp.h"
#include "project/ProjectCtrl.h"
#include "project/tree/WorkSpaceTree2.h"
#include "shell/ProjectTreeAdapter.h"
#include "shell/ShellTiming.h"
#include "shell/WorkSpaceTreeLink.h"
#include "shell/tests/road/RoadRig.h"
#include "shell/tests/road/S51Peer.h"

namespace road {

namespace fs = std::filesystem;

// <build>/tests/artifacts/road, the build found from its program folder.
inline QString ArtifactFolder() {
    std::string base = Env("KIV_ARTIFACT_DIR");
    if (base.empty()) base = (fs::path(Env("KIV_BIN_DIR")).parent_path() / "tests" / "artifacts").string();
    const QString folder = QString::fromStdString(base) + QStringLiteral("/road");
    QDir().mkpath(folder);
    return folder;
}

class Road : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = Env("KIV_BIN_DIR");
        for (const char* name : {"KivEnvironment.so", "Symparse.so"})
            fs::copy_file(fs::path(bin) / name, fs::path(kiv::ProgramDir()) / name,
                          fs::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(kiv::driver::test::InstallPlugin(&ports));
        emulator = std::make_unique<kiv::driver::test::EmulatorOnPty>(ports);
    }
    void TearDown() override {
        if (app.Frame()) app.Frame()->close();
        app.ExitInstance();
        emulator.reset();
        for (const auto& e : fs::directory_iterator(kiv::ProgramDir()))
            fs::remove_all(e.path());
        ::unsetenv("KIVORA_COM_DIR");
    }

    // Start-up as the program does it, shown (offscreen), with no project.
    void Start(const std::string& project = {}) {
        CKivoraApp::Options options;
        options.singleInstance = false;
        options.commandLine = "\"kivora\"";
        if (!project.empty()) options.commandLine += " \"" + project + "\"";
        ASSERT_EQ(app.InitInstance(options), CKivoraApp::Start::Running);
        frame = app.Frame();
        frame->KillTimer(CMainFrame::kPollTimer);
        Poll(20);
        ASSERT_NE(app.Host().State().hDriver, 0u);
        ASSERT_EQ(app.Host().State().bReidentify, 0);
    }
    void Poll(int times) {
        for (int i = 0; i < times; ++i) {
            QCoreApplication::processEvents();
            frame->PollDriverState();
        }
        frame->KillTimer(CMainFrame::kPollTimer);
    }
    void Command(UINT id) {
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0);
        Poll(3);
    }
    // A key as a person presses it: through the application's shortcut
    // filter, which posts the command.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(frame, key, mods);
        QCoreApplication::processEvents();
        Poll(3);
    }
    void Shot(const char* name) {
        QCoreApplication::processEvents();
        const QString path = ArtifactFolder() + "/" + name + ".png";
        EXPECT_TRUE(frame->grab().save(path)) << path.toStdString();
    }
    int EmulatorPc(bool* running = nullptr) {
        const std::string answer = emulator->Ask("state");
        unsigned pc = 0;
        int state = 0, run = 0;
        if (std::sscanf(answer.c_str(), "state=%d pc=%X running=%d", &state, &pc, &run) != 3) return -1;
        if (running) *running = run != 0;
        return int(pc);
    }
    // The registers pane, shown, with its rows as drawn: name -> value text.
    std::map<std::string, std::string> RegisterRows() {
        std::map<std::string, std::string> rows;
        auto* pane = dynamic_cast<CDockBarReg*>(frame->PaneAt(5));
        if (!pane) return rows;
        QTreeWidget* tree = pane->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows[tree->topLevelItem(i)->text(0).trimmed().toStdString()] =
                tree->topLevelItem(i)->text(1).trimmed().toStdString();
        return rows;
    }
    // The program built with qas/qlk and written into the emulator's code
    // memory through the driver (what build and load does once it is routed).
    void LoadProgram() {
        const auto dir = TempFolder("road-program");
        omf = BuildBlink(dir);
        ASSERT_FALSE(omf.empty());
        hex = (dir / "blink.hex").string();
        std::string error;
        ASSERT_TRUE(OmfToHex(omf, hex, &error)) << error;
        std::vector<unsigned char> bytes = ProgramBytes(omf);
        ASSERT_FALSE(bytes.empty());
        std::vector<std::uint8_t> valid(bytes.size(), 0);
        _DriverCallBlock write{std::uint32_t(bytes.size()), 0x0000, 0, bytes.data(), valid.data()};
        ASSERT_EQ(app.Host().CallDriverExport("Write_Code", &write), 1);
        Poll(2);
    }
    // Compares the registers pane with s51 at the same stop.
    void ExpectPaneMatchesPeer(const PeerStop& stop) {
        const PeerState peer = RunPeer(hex, stop);
        ASSERT_TRUE(peer.ok) << peer.error;
        const auto rows = RegisterRows();
        ASSERT_FALSE(rows.empty()) << "the registers pane shows no rows";
        auto hexText = [](unsigned v, int digits) {
            char text[8];
            std::snprintf(text, sizeof text, "%0*X", digits, v);
            return std::string(text);
        };
        std::map<std::string, std::string> expected = {
            {"A", hexText(peer.a, 2)},   {"B", hexText(peer.b, 2)},       {"PSW", hexText(peer.psw, 2)},
            {"SP", hexText(peer.sp, 2)}, {"DPTR", hexText(peer.dptr, 4)}, {"PC", hexText(peer.pc, 4)},
        };
        expected["DPH"] = hexText(peer.dptr >> 8, 2);
        expected["DPL"] = hexText(peer.dptr & 0xFF, 2);
        for (int i = 0; i < 8; ++i)
            expected["R" + std::to_string(i)] = hexText(peer.r[size_t(i)], 2);
        // The flags, bit 7 (C) down to bit 0 (P).
        const char* flags[] = {"C", "AC", "F0", "RS1", "RS0", "OV", "F1", "P"};
        for (int i = 0; i < 8; ++i)
            expected[flags[i]] = std::to_string(peer.psw >> (7 - i) & 1);
        int compared = 0;
        for (const auto& [name, value] : expected) {
            const auto row = rows.find(name);
            if (row == rows.end()) continue;
            ++compared;
            EXPECT_EQ(row->second, value) << name << " in the registers pane against s51";
        }
        EXPECT_GE(compared, 12) << "the registers pane lacks most of the registers s51 reports";
        EXPECT_EQ(EmulatorPc(), int(peer.pc));
    }

    kiv::ui::ScriptedInteraction script;
    kiv::ui::ScopedInteraction useScript{script};
    std::string ports;
    std::unique_ptr<kiv::driver::test::EmulatorOnPty> emulator;
    CKivoraApp app;
    CMainFrame* frame = nullptr;
    std::string omf, hex;
};

} // namespace road
