/*
 * Tests slot lookup in a GLOBALDATA block built on the stack, and the message and chooser helpers
 * run against a scripted interaction service. ScopedInteraction puts the script in place for one
 * test, so no real window opens. A test queues an answer first, calls the helper, then reads the
 * recorded request to see which text, caption or extension was passed on.
 */
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleWindow.h"

#include "platform/core/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kiv::plugin;

TEST(GlobalAccess, SlotsAndTheDriverBuffer) {
    _SystemState state{};
    _DebugOption option{};
    _DriverBuffer driver{};
    std::uint8_t work[16] = {};
    driver.pWorkBuffer = work;
    GLOBALDATA block{};
    block.pSystemState = &state;
    block.pDebugOption = &option;
    block.pDriverBuffer = &driver;

    EXPECT_EQ(GetSystemState(&block), &state);
    EXPECT_EQ(GetDebugOption(&block), &option);
    // Index 10 must reach the same pointer as GetSystemState; 19 and -1 must give null.
    EXPECT_EQ(GetGlobalData(&block, 10), &state);
    EXPECT_EQ(GetGlobalData(&block, 19), nullptr);
    EXPECT_EQ(GetGlobalData(&block, -1), nullptr);
    // This getter goes one step further than the others: it returns the pWorkBuffer inside the
    // driver block, not the block itself.
    EXPECT_EQ(GetDriverBuffer(&block), work);
    EXPECT_EQ(GetPaneTable(&block), nullptr);
    EXPECT_EQ(GetSystemState(nullptr), nullptr);
    EXPECT_EQ(GetDriverBuffer(nullptr), nullptr);
}

TEST(ModuleWindow, InformationAndChoosersGoThroughTheService) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scope(script);

    ShowInformation("done");
    ASSERT_EQ(script.requests().size(), 1u);
    EXPECT_EQ(script.requests()[0].text, "done");
    EXPECT_EQ(script.requests()[0].caption, "\xCC\xE1\xCA\xBE");

    script.AnswerSave("/tmp/out.hex");
    EXPECT_EQ(SelectFileName(true, "Inter Hex Files (*.hex)|*.hex", "Hex"), "/tmp/out.hex");
    EXPECT_EQ(script.requests().back().file.defaultExtension, "Hex");
    // No answer is queued for this open request, so it counts as cancelled and yields an empty
    // name.
    EXPECT_EQ(SelectFileName(false, "Binary Files (*.bin)|*.bin", "Bin"), "") << "cancelled";

    // A path that names no folder is cleared before the chooser opens, and
    // stays cleared when the user cancels.
    std::string path = "/no/such/folder";
    EXPECT_FALSE(BrowseForFolder("Pick", "", path, true));
    EXPECT_EQ(path, "");
    std::string tmp = std::filesystem::temp_directory_path().string();
    path = tmp;
    script.AnswerFolder("/chosen");
    EXPECT_TRUE(BrowseForFolder("Pick", "", path, false));
    EXPECT_EQ(path, "/chosen");
    EXPECT_EQ(script.requests().back().caption, tmp) << "opens at the given folder";
}
