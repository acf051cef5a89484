#pragma once
// A pane alone: the parameter block answered by a bus-registered fake main
// window (which also answers the project's System folder and records every
// message it gets), and scripted message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/core/ScriptedInteraction.h"
#include "shared/HostHelpers.h"

namespace kiv::test {

// The text is copied when the message arrives, since the sender's buffer need not exist any longer
// when a test looks at it.
struct FrameMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text; // wParam read as a string for the messages that carry one
};

class PaneRig : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(AllocateSharedBuffers(g), 1);
        frame.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == UM_GET_GLOBALDATA) {
                *reinterpret_cast<GLOBALDATA**>(l) = &g;
                return 0;
            }
            if (m == UM_GET_PROJECT_SYS_PATH) {
                std::snprintf(reinterpret_cast<char*>(w), 256, "%s", sysPath.c_str());
                return 0;
            }
            FrameMessage f{m, w, l, {}};
            // These three carry a file name in wParam. For other messages wParam may be a plain
            // number, which must not be read as a pointer.
            if ((m == UM_EDIT_ACTIVE_VIEW || m == UM_GOTO_ERROR_LINE || m == UM_GOTO_FUNCTION) && w)
                f.text = reinterpret_cast<const char*>(w);
            messages.push_back(f);
            return 0;
        });
        SetMainFrameWindow(frame.hwnd());
    }
    void TearDown() override {
        // The window is withdrawn before the buffers go, so nothing can ask it for data that is
        // already freed.
        SetMainFrameWindow(0);
        FreeSharedBuffers(g);
    }

    std::vector<FrameMessage> Sent(UINT message) const {
        std::vector<FrameMessage> out;
        for (const auto& m : messages)
            if (m.message == message) out.push_back(m);
        return out;
    }

    static void SaveShot(QWidget& w, const QString& name, QImage* out = nullptr) {
        const QString dir = QStringLiteral(KIV_ARTIFACT_DIR "/panes");
        QDir().mkpath(dir);
        const QImage image = w.grab().toImage();
        image.save(dir + "/" + name);
        if (out) *out = image;
    }

    GLOBALDATA g{};
    std::string sysPath = "/work/proj/System";
    kiv::ui::MessageWindow frame;
    std::vector<FrameMessage> messages;
    kiv::ScriptedInteraction ui;
    // Declared after ui and so destroyed before it, which ends the redirection while its target
    // still exists.
    kiv::ScopedInteraction scoped{ui};
};

} // namespace kiv::test
