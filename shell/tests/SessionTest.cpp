// The driver session: staging, loading, sizing, the call order, driver
// changes (also asked for from inside a driver call) and the state poll.
#include "shell/tests/ShellRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "abi/Messages.h"

namespace {

using Strings = std::vector<std::string>;

// Runs debug sessions on fake driver libraries and checks what the host did with them. A test
// installs fakes in the program folder, configures a driver name and starts the session through
// the frame or the host. It then reads the host's state and call log, the fakes' own log and the
// messages shown. Version() tells which fake is really running, and Control() reaches into the
// loaded fake to script its answers, so it is used only once a driver is loaded.
class SessionTest : public ShellRig {};

TEST_F(SessionTest, StartCallsTheDriverInOrderAndKeepsItsDescriptors) {
    // The installed name and the configured one differ in case and extension, so the lookup has to
    // match FakeDrv.DLL to FAKEDRV.so.
    Install("FakeDriver1.so", "FAKEDRV.so");
    Configure("FakeDrv.DLL");
    Install("FakeHaltlist.so", "Haltlist.so");
    frame->StartDebugSession();

    ASSERT_NE(host.State().hDriver, 0u);
    // The buffer size is asked for before DriveInit, and the state is read only after it. Calls
    // into the breakpoint library do not appear in this log.
    EXPECT_EQ(host.CallLog(), (Strings{"DriveBufferSize", "DriveInit", "Read_State"}));
    EXPECT_TRUE(fs::exists(Staged()));
    EXPECT_EQ(kiv::ModulePath(host.State().hDriver), Staged());
    EXPECT_FALSE(fs::exists(kiv::JoinPath(program, "KivDriver.so"))) << "nothing written beside the program";
    EXPECT_NE(host.Block()->pDriverBuffer->pWorkBuffer, nullptr);
    EXPECT_EQ(host.Block()->pDebugWindowTable->nMemoryItems, 3);
    EXPECT_EQ(host.Block()->pDebugWindowTable->nDisasmItems, 1);
    EXPECT_STREQ(host.Block()->pDebugWindowTable->pMemoryItems[2].szMenuText, "Mem2");
    EXPECT_EQ(host.Block()->pBreakPointBuffer->nBufferSize, 24640u);
    EXPECT_NE(host.Block()->pBreakPointBuffer->pBreakPointMap, nullptr);
    EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kPollTimer));
    EXPECT_TRUE(script.requests().empty());

    // Cleared so that the next comparison sees only what unloading calls.
    host.ClearCallLog();
    host.UnloadEmulatorDriver();
    EXPECT_EQ(host.CallLog(), (Strings{"DriveFree"}));
    EXPECT_EQ(host.State().hDriver, 0u);
    EXPECT_EQ(host.Block()->pDriverBuffer->pWorkBuffer, nullptr);
}

TEST_F(SessionTest, StagingReplacesAReadOnlyCopyThroughATemporaryFile) {
    InstallStaged("FakeDriver2.so");
    // Both the old copy and the new source are read-only, so neither opening the old file for
    // writing nor the source's permissions may stand in the way.
    fs::permissions(Staged(), fs::perms::owner_read | fs::perms::group_read);
    Install("FakeDriver1.so", "FakeDrv.so");
    fs::permissions(kiv::JoinPath(program, "FakeDrv.so"), fs::perms::owner_read);
    Configure("FakeDrv.dll");
    frame->StartDebugSession();
    ASSERT_NE(host.State().hDriver, 0u);
    EXPECT_EQ(Version(), 1) << "the old staged copy was replaced";
    // rfind with position 0 tests for a prefix: no temporary file whose name starts with
    // .KivDriver may be left in the store.
    for (const auto& e : fs::directory_iterator(kiv::UserStoreDir()))
        EXPECT_EQ(e.path().filename().string().rfind(".KivDriver", 0), std::string::npos) << e.path();
}

TEST_F(SessionTest, AStagedCopyThatCannotBeReplacedLoadsTheConfiguredFile) {
    // A folder in the staged copy's place cannot be renamed over, even by root.
    fs::create_directories(Staged());
    Install("FakeDriver1.so", "FakeDrv.so");
    Configure("FakeDrv.dll");
    frame->StartDebugSession();
    ASSERT_NE(host.State().hDriver, 0u);
    // The module comes straight from the program folder, and the user is not asked or told
    // anything.
    EXPECT_EQ(kiv::ModulePath(host.State().hDriver), kiv::JoinPath(program, "FakeDrv.so"));
    EXPECT_TRUE(fs::is_directory(Staged()));
    EXPECT_TRUE(script.requests().empty());
}

// A driver the driver manager installed for this user is staged before the
// program folder's of the same name, but only while no one else may change
// it or its folders.
TEST_F(SessionTest, TheUsersInstalledDriverIsStagedBeforeTheProgramFolders) {
    // Version 1 is the program folder's driver and version 2 the installed one, so the version
    // shows which file was chosen.
    Install("FakeDriver1.so", "FakeDrv.so");
    Configure("FakeDrv.dll");
    ASSERT_TRUE(kiv::MakeInstalledDriversDir());
    const std::string installed = kiv::JoinPath(kiv::InstalledDriversDir(), "FAKEDRV.so");
    fs::copy_file(fs::path(KIV_SHELL_FAKE_DIR) / "FakeDriver2.so", installed);
    const auto shared = fs::perms::group_write, others = fs::perms::others_write;
    struct Case {
        const char* what;
        std::string path;
        fs::perms open;
        int version;
    } cases[] = {
        {"installed", {}, fs::perms::none, 2},
        {"a file others may change", installed, others, 1},
        {"a file its group may change", installed, shared, 1},
        {"a folder others may change", kiv::InstalledDriversDir(), others, 1},
        {"a store its group may change", kiv::UserStoreDir(), shared, 1},
    };
    // Each case adds one write permission and takes it back at the end, so the next starts from
    // private files. With the group bit on the store, for example, version 1 must load although
    // the installed file itself is unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.path.empty()) fs::permissions(c.path, c.open, fs::perm_options::add);
        host.LoadEmulatorDriver();
        ASSERT_NE(host.State().hDriver, 0u);
        EXPECT_EQ(Version(), c.version);
        // Whichever source wins, the loaded module is the staged copy.
        EXPECT_EQ(kiv::ModulePath(host.State().hDriver), Staged());
        host.UnloadEmulatorDriver();
        if (!c.path.empty()) fs::permissions(c.path, c.open, fs::perm_options::remove);
    }
    // The program folder needs no copy of an installed driver.
    fs::remove(kiv::JoinPath(program, "FakeDrv.so"));
    host.LoadEmulatorDriver();
    ASSERT_NE(host.State().hDriver, 0u);
    EXPECT_EQ(Version(), 2);
}

TEST_F(SessionTest, AnUnusableDriverNameOrFileLeavesASessionWithoutDriver) {
    struct Case {
        const char* configured;
        bool installed;
        bool message;
    } cases[] = {
        {"Missing.dll", false, true},
        {"../FakeDrv.dll", true, true},
        {"sub/FakeDrv.dll", true, true},
        {"sub\\FakeDrv.dll", true, true},
        {"", true, false},
    };
    // A stale version 2 copy is staged before each case, so a session that fell back on it would
    // show up as a loaded driver. Names with a folder part are refused even though FakeDrv.so is
    // there to be found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        script.Take();
        InstallStaged("FakeDriver2.so");
        if (c.installed) Install("FakeDriver1.so", "FakeDrv.so");
        Configure(c.configured);
        frame->StartDebugSession();
        EXPECT_EQ(host.State().hDriver, 0u);
        // Compared both ways: an empty name means no driver was chosen, so it must stay without a
        // message.
        EXPECT_EQ(Shown(42037, c.configured), c.message);
        EXPECT_NE(host.Block()->pDriverBuffer->pWorkBuffer, nullptr) << "a buffer of size 0 all the same";
        EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kPollTimer));
        if (std::string(c.configured) == "Missing.dll") {
            EXPECT_FALSE(fs::exists(Staged()));
        }
        host.UnloadEmulatorDriver();
    }
}

// The limits are inclusive: 0 and 16 MiB (16777216) load, while one byte more or a negative size
// is refused with a message.
TEST_F(SessionTest, ImplausibleWorkBufferSizesRefuseTheDriver) {
    struct Case {
        long size;
        bool loaded;
    } cases[] = {
        {0, true}, {337504, true}, {16L * 1024 * 1024, true}, {16L * 1024 * 1024 + 1, false}, {-1, false}};
    Install("FakeDriver1.so", "FakeDrv.so");
    Configure("FakeDrv.dll");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        script.Take();
        // This first start only makes the fake's control block reachable, so that the size can be
        // set for the second load.
        frame->StartDebugSession();
        ASSERT_NE(Control(), nullptr);
        Control()->bufferSize = c.size;
        // The size is read when the session starts: start again on the same module.
        host.LoadEmulatorDriver();
        EXPECT_EQ(host.State().hDriver != 0, c.loaded);
        EXPECT_EQ(Shown(42037, "FakeDrv.dll"), !c.loaded);
        EXPECT_NE(host.Block()->pDriverBuffer->pWorkBuffer, nullptr);
        host.UnloadEmulatorDriver();
    }
}

TEST_F(SessionTest, BreakpointMapFollowsOnlyPlausibleSizes) {
    Install("FakeHaltlist.so", "Haltlist.so");
    struct Case {
        const char* size;
        std::uint32_t expected;
        bool map;
    } cases[] = {{"24640", 24640, true},
                 {"-5", 24640, true},
                 {"20000000", 24640, true},
                 {"0", 0, false},
                 {"100", 100, true}};
    // One host loads the library again for each size, so every load must replace the last result.
    // Negative or huge sizes fall back to 24640, 100 is taken as it is, and 0 leaves no map, not
    // even the one from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ::setenv("KIV_FAKE_BP_SIZE", c.size, 1);
        host.LoadBreakpointLibrary();
        EXPECT_EQ(host.Block()->pBreakPointBuffer->nBufferSize, c.expected);
        EXPECT_EQ(host.Block()->pBreakPointBuffer->pBreakPointMap != nullptr, c.map);
    }
}

TEST_F(SessionTest, ADriverChangeRunsTheNewDriversCode) {
    Install("FakeDriver1.so", "FakeOne.so");
    Install("FakeDriver2.so", "FakeTwo.so");
    Configure("FakeOne.dll");
    frame->StartDebugSession();
    ASSERT_EQ(Version(), 1);
    // The new name has to be in place before the message is sent, since the message itself carries
    // no name.
    std::snprintf(host.State().szNewDriverFile, sizeof host.State().szNewDriverFile, "FakeTwo.dll");
    EXPECT_EQ(SendMessage(frame->GetSafeHwnd(), UM_DRIVER_CHANGED, 0, 0), 1);
    ASSERT_NE(host.State().hDriver, 0u);
    EXPECT_EQ(Version(), 2);
    EXPECT_STREQ(host.State().szDriverFile, "FakeTwo.dll");
    // Both drivers are staged under the same path, so the old one must be freed and unloaded
    // before the new one is loaded and initialised.
    EXPECT_EQ(Log(), (Strings{"init 1", "free 1", "unload 1", "init 2"}));
}

TEST_F(SessionTest, AChangeAskedForInsideADriverCallWaitsUntilItReturns) {
    Install("FakeDriver1.so", "FakeOne.so");
    Install("FakeDriver2.so", "FakeTwo.so");
    Configure("FakeOne.dll");
    frame->StartDebugSession();
    std::snprintf(host.State().szNewDriverFile, sizeof host.State().szNewDriverFile, "FakeTwo.dll");
    // Makes the fake ask for the change from within Read_State. Unloading it at that moment would
    // leave the call returning into code that is gone.
    Control()->changeDriverInReadState = 1;
    frame->OnTimer(CMainFrame::kPollTimer); // Read_State sends 1240 from inside its own call
    // Back at depth 0 the postponed change has already been carried out, within the same timer
    // call.
    EXPECT_EQ(host.CallDepth(), 0);
    ASSERT_NE(host.State().hDriver, 0u);
    EXPECT_EQ(Version(), 2);
    EXPECT_EQ(Log(), (Strings{"init 1", "free 1", "unload 1", "init 2"}));
}

TEST_F(SessionTest, ThePollOpensTheManagerOnceAndClosesItWhenTheEmulatorAnswers) {
    Install("FakeDriver1.so", "FakeOne.so");
    Install("FakeSetupdesk.so", "Setupdesk.so");
    Configure("FakeOne.dll");
    frame->StartDebugSession();
    FakeDriverControl* c = Control();
    // Unidentified emulator for a few polls, then it answers.
    c->readStateCalls = 0;
    c->readStateCount = 6;
    for (int i = 0; i < 5; ++i)
        c->readStates[i] = 1;
    c->readStates[5] = 0;
    frame->OnTimer(CMainFrame::kPollTimer); // opens the manager; its loop runs the timer's polls
    EXPECT_EQ(frame->DriverManagerState(), 0);
    // At least six, because the manager's loop may poll again before it ends.
    EXPECT_GE(c->readStateCalls, 6);
    EXPECT_EQ(Log(), (Strings{"init 1", "manager open 1", "manager closed"}));
    frame->OnTimer(CMainFrame::kPollTimer);
    EXPECT_EQ(Log().size(), 3u) << "answered: not opened again";
}

// The poll timer repeats at its period instead of being armed again at every
// poll (a poll costs no timer registration); after a poll that outlasted the
// period the window still has a whole period before the next poll.
TEST_F(SessionTest, ThePollTimerRepeatsAndAPollLongerThanItsPeriodIsFollowedByAWholePeriod) {
    Install("FakeDriver1.so", "FakeOne.so");
    Configure("FakeOne.dll");
    frame->StartDebugSession();
    // Single-shot timers among the frame's children are passed over; the poll timer is the one
    // that repeats.
    QTimer* poll = nullptr;
    for (QTimer* t : frame->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (!t->isSingleShot()) poll = t;
    ASSERT_NE(poll, nullptr) << "no repeating timer";
    FakeDriverControl* c = Control();
    std::vector<int> ids;
    std::vector<qint64> at;
    QElapsedTimer clock;
    clock.start();
    // The timer's id shows whether it was armed again, since a restarted timer normally gets a new
    // id. The times measure the gap after the slow poll.
    frame->SetPollListener([&] {
        ids.push_back(poll->timerId());
        at.push_back(clock.elapsed());
        // The sixth poll is slow.
        c->readStateDelayMs = ids.size() == 5 ? 25 : 0;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids.size() >= 7; }, 5000));
    // The listener refers to locals of this test, so it is removed before they go out of scope.
    frame->SetPollListener({});
    EXPECT_EQ(poll->interval(), 10);
    // (A poll the machine held up past its period is armed again: one pair is enough.)
    int kept = 0;
    // Compares the pairs from (1,2) to (4,5). The pair after the slow poll is left out, because
    // arming again is expected there.
    for (std::size_t i = 1; i + 1 < 6; ++i)
        kept += ids[i] == ids[i + 1];
    EXPECT_GT(kept, 0) << "armed again after every poll";
    // Index 5 is the slow poll and 6 the one after it. The bound is 9 for a period of 10 to allow
    // a millisecond of rounding.
    EXPECT_GE(at[6] - at[5], 9) << "the poll after the slow one came at once";
}

TEST_F(SessionTest, TheManagerOpenedByTheUserIsLeftToTheUser) {
    Install("FakeDriver1.so", "FakeOne.so");
    Install("FakeSetupdesk.so", "Setupdesk.so");
    Configure("FakeOne.dll");
    frame->StartDebugSession();
    Control()->readStates[0] = 1;
    // State 1 marks the manager as already open. The unidentified emulator would otherwise make
    // the poll open it, but here the log must show neither an opening nor a closing.
    frame->SetDriverManagerState(1);
    frame->OnTimer(CMainFrame::kPollTimer);
    EXPECT_EQ(Log(), (Strings{"init 1"}));
}

} // namespace
