// The real program: one instance per user, a start after kill -9, and the
// stored layout of another version dropped at start.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>

#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

namespace fs = std::filesystem;

namespace {

// Launches the built kivora executable as separate processes and judges it from outside, by
// process state, exit code, a local socket and the registry. SetUp prepares libraries and
// environment, Start launches an instance, WaitServing blocks until one accepts connections, and
// TearDown kills whatever still runs. Tests wait for the first instance to serve before acting on
// it, so startup work is done by then.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // KIV_BIN_DIR must name the directory that holds the executable and both libraries.
        bin = std::getenv("KIV_BIN_DIR");
        program = kiv::ProgramDir();
        for (const char* name : {"KivEnvironment.so", "Symparse.so"})
            fs::copy_file(fs::path(bin) / name, fs::path(program) / name,
                          fs::copy_options::overwrite_existing);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
    }
    void TearDown() override {
        for (auto& p : running)
            if (p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGKILL);
                p->waitForFinished(5000);
            }
    }
    QProcess* Start() {
        running.push_back(std::make_unique<QProcess>());
        QProcess* p = running.back().get();
        // Must come before start(), which hands the environment to the child.
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QString::fromStdString(bin + "/kivora"), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // Waits until the first instance serves activation requests.
    bool WaitServing(QProcess* p) {
        const QString name = QStringLiteral("kivora-%1").arg(::getuid());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && p->state() == QProcess::Running) {
            QLocalSocket s;
            s.connectToServer(name);
            if (s.waitForConnected(200)) return true;
            // Both the pause between attempts and the call that lets QProcess notice an exit,
            // since no event loop runs here; without it state() could stay Running.
            p->waitForFinished(100);
        }
        return false;
    }

    std::string bin, program;
    QProcessEnvironment env;
    // Held by pointer so that the addresses Start returned stay valid when the vector grows.
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(ProgramTest, ASecondStartExitsAtOnceAndAStartAfterKillWorks) {
    QProcess* first = Start();
    ASSERT_TRUE(WaitServing(first));
    QProcess* second = Start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    ::kill(pid_t(first->processId()), SIGKILL);
    // The killed process must be gone before the third one starts, or this would test two live
    // instances again.
    ASSERT_TRUE(first->waitForFinished(10000));
    QProcess* third = Start();
    EXPECT_TRUE(WaitServing(third)) << "the lock of a killed instance does not block a new one";
}

TEST_F(ProgramTest, ALayoutOfAnotherVersionIsDroppedAtStart) {
    kiv::Registry registry;
    ASSERT_TRUE(registry.SetDword("Software\\Tarvos\\Kivora\\V3", "Version", 0));
    ASSERT_TRUE(registry.SetBinary("Software\\Tarvos\\Kivora\\V3\\Environment", "WindowState", "old"));
    QProcess* p = Start();
    ASSERT_TRUE(WaitServing(p));
    kiv::Registry after;
    // A missing value reads as 7, so it fails just as the old 0 does.
    EXPECT_EQ(after.GetDword("Software\\Tarvos\\Kivora\\V3", "Version").value_or(7), 1u);
    EXPECT_FALSE(after.GetBinary("Software\\Tarvos\\Kivora\\V3\\Environment", "WindowState").has_value());
}

} // namespace
