// The real program on a real X server under a window manager that places
// windows where it likes (twm, RandomPlacement: the first window at 50,50):
// at 1024 x 768 and 1280 x 800 at scale 1, and at 2880 x 1800 at scale 2,
// the main window opens whole on the screen, the window manager's title bar
// and borders counted. Skipped where Xvfb, twm or xwininfo is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kiv::test::RunShell;
using kiv::test::ShellQuote;

// A child process, ended (and waited for) with its owner.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        std::vector<char*> args, vars;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            vars.push_back(const_cast<char*>(e.c_str()));
        vars.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Quiet: a window manager and an X server talk a lot on stderr.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), vars.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return pid_ > 0; }
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

// The environment of this process with the given variables replaced.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& set,
                                     const std::vector<std::string>& unset = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = std::find(unset.begin(), unset.end(), name) != unset.end();
        for (const auto& [n, v] : set)
            replaced |= n == name;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [n, v] : set)
        env.push_back(n + "=" + v);
    return env;
}

struct Rect {
    long x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// What xwininfo says of a window: the absolute place of its border's outer
// corner, the size inside the border, and the border's width.
struct WindowInfo {
    bool ok = false;
    Rect inside;
    long border = 0;
    std::string parent, root;
};

long Field(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

std::string IdAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return {};
    std::size_t start = at + label.size();
    std::size_t end = text.find_first_of(" \n", start);
    return text.substr(start, end - start);
}

WindowInfo Info(const std::string& display, const std::string& id) {
    WindowInfo w;
    const auto r = RunShell("DISPLAY=" + display + " xwininfo -tree -id " + id +
                            " 2>/dev/null; DISPLAY=" + display + " xwininfo -id " + id + " 2>/dev/null");
    if (r.status != 0) return w;
    w.inside = {Field(r.output, "Absolute upper-left X:"), Field(r.output, "Absolute upper-left Y:"),
                Field(r.output, "Width:"), Field(r.output, "Height:")};
    w.border = Field(r.output, "Border width:");
    w.root = IdAfter(r.output, "Root window id: ");
    w.parent = IdAfter(r.output, "Parent window id: ");
    w.ok = w.inside.width > 0 && !w.root.empty() && !w.parent.empty();
    return w;
}

// The outside of the window manager's frame around the main window (the
// ancestor of the program's window that is a child of the root, borders
// included), once the frame exists; width 0 before.
Rect MainWindowFrame(const std::string& display) {
    const auto list = RunShell("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null");
    static const std::regex named(R"((0x[0-9a-f]+) "Kivora)");
    std::smatch m;
    if (!std::regex_search(list.output, m, named)) return {};
    std::string id = m[1];
    for (int depth = 0; depth < 8; ++depth) {
        const WindowInfo w = Info(display, id);
        if (!w.ok) return {};
        if (w.parent == w.root) {
            if (depth == 0) return {}; // not framed (yet)
            // xwininfo's upper-left corner is outside the border already.
            return {w.inside.x, w.inside.y, w.inside.width + 2 * w.border, w.inside.height + 2 * w.border};
        }
        id = w.parent;
    }
    return {};
}

class WindowManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "twm", "xwininfo"})
            if (!kiv::test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        program = kiv::test::FindBuiltProgram("kivora");
        ASSERT_FALSE(program.empty()) << "kivora is not built";
        root = fs::path(std::getenv("TMPDIR")) / "desktop";
        fs::create_directories(root);
        // Title and menu fonts the X server has built in.
        std::ofstream(root / "twmrc") << "RandomPlacement\nNoGrabServer\nTitleFont \"fixed\"\n"
                                         "ResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\n"
                                         "IconManagerFont \"fixed\"\n";
    }

    // The frame of the main window on a screen of size at scale, once it has
    // kept its place for a while; width 0 when it never settled.
    Rect SettledFrame(const std::string& size, const std::string& scale) {
        // The server says which display it took on a pipe.
        int fds[2];
        if (::pipe(fds) != 0) return {};
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        Child server({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size + "x24", "-nolisten",
                      "tcp", "-fp", "built-ins"},
                     Environment({}));
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            ADD_FAILURE() << "Xvfb gave no display";
            return {};
        }
        const std::string display = ":" + number;
        Child wm({"twm", "-f", (root / "twmrc").string()},
                 Environment({{"DISPLAY", display}, {"LANG", "C"}, {"LC_ALL", "C"}}));
        // A fresh user each time: no stored place, no running instance.
        const fs::path user = root / ("user" + number + "-" + scale);
        for (const char* sub : {"config", "data", "run", "ports"})
            fs::create_directories(user / sub);
        ::chmod((user / "run").c_str(), 0700);
        Child kivora({program}, Environment({{"DISPLAY", display},
                                             {"QT_QPA_PLATFORM", "xcb"},
                                             {"QT_SCALE_FACTOR", scale},
                                             {"XDG_CONFIG_HOME", (user / "config").string()},
                                             {"XDG_DATA_HOME", (user / "data").string()},
                                             {"XDG_RUNTIME_DIR", (user / "run").string()},
                                             {"KIVORA_COM_DIR", (user / "ports").string()},
                                             {"ASAN_OPTIONS", "detect_leaks=0"}},
                                            // The program's own folder, with its plug-ins.
                                            {"KIVORA_PROGRAM_DIR"}));
        EXPECT_TRUE(kivora.Started());
        Rect last;
        int same = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && kivora.Running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const Rect now = MainWindowFrame(display);
            same = now.width > 0 && now == last ? same + 1 : 0;
            last = now;
            if (same == 4) return now;
        }
        ADD_FAILURE() << "the main window did not settle on " << size << " at scale " << scale;
        return {};
    }

    std::string program;
    fs::path root;
};

TEST_F(WindowManagerTest, TheMainWindowOpensWholeOnTheScreen) {
    struct Screen {
        const char* size;
        const char* scale;
        long width, height; // in device pixels
    } screens[] = {
        {"1024x768", "1", 1024, 768},
        {"1280x800", "1", 1280, 800},
        {"2880x1800", "2", 2880, 1800},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::string(s.size) + " at scale " + s.scale);
        const Rect f = SettledFrame(s.size, s.scale);
        if (f.width == 0) continue;
        EXPECT_GE(f.x, 0);
        EXPECT_GE(f.y, 0);
        EXPECT_LE(f.x + f.width, s.width) << "the frame reaches past the right edge from x " << f.x;
        EXPECT_LE(f.y + f.height, s.height) << "the frame reaches past the bottom from y " << f.y;
    }
}

} // namespace
