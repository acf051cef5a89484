#pragma once
// A plug-in host and a main frame over a temporary program folder into which
// a test copies the fake plug-ins it needs; message boxes are scripted.
#include "platform/testing/GlyphCheck.h"
#include "platform/core/ScriptedInteraction.h"
#include "shared/HostHelpers.h"
#include "shell/KivMainFrame.h"
#include "shell/tests/HostRig.h"

using kiv::test::AllGlyphsDrawn;
using kiv::test::DarkerPixels;

class ShellRig : public HostRig {
  protected:
    void SetUp() override {
        HostRig::SetUp();
        if (HasFatalFailure()) return;
        frame = std::make_unique<CMainFrame>(host);
        host.State().hMainWnd = frame->GetSafeHwnd();
        SetMainFrameWindow(frame->GetSafeHwnd());
        ASSERT_TRUE(frame->Create());
    }
    void TearDown() override {
        host.UnloadEmulatorDriver();
        frame.reset();
        SetMainFrameWindow(0);
        HostRig::TearDown();
    }

    std::unique_ptr<CMainFrame> frame;
};
