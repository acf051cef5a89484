// main() for tests that look at windows as a person on a desktop sees them: a
// real X server (Xvfb, 1280x800) with a window manager (twm, placing windows
// at random so that nothing depends on a lucky position), then a QApplication
// on it and GoogleTest. Both servers are this program's children, started
// here and stopped by their process ids when the tests end.
#include <QApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

pid_t Start(const std::vector<std::string>& args, const std::vector<int>& keep = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, null, 0);
    posix_spawn_file_actions_adddup2(&actions, null, 1);
    posix_spawn_file_actions_adddup2(&actions, null, 2);
    for (int fd : keep)
        posix_spawn_file_actions_adddup2(&actions, fd, fd); // clears close-on-exec
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(null);
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Xvfb on a free display; the display's number, or -1.
int StartServer(pid_t& pid) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten",
                 "tcp", "-nolisten", "unix"},
                {fds[1]});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid > 0 && poll(&p, 1, 20000) == 1) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    return number.empty() ? -1 : std::atoi(number.c_str());
}

// Waits until the window manager frames a window (reparents it into a frame
// of its own), so that the first window a test shows is placed and framed.
bool WaitForWindowManager(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, probe);
    xcb_flush(c);
    bool framed = false;
    for (int i = 0; i < 1000 && !framed; ++i) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
        framed = tree && tree->parent != root;
        std::free(tree);
        if (!framed) usleep(20000);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    xcb_disconnect(c);
    return framed;
}

} // namespace

int main(int argc, char** argv) {
    pid_t server = -1;
    const int display = StartServer(server);
    if (display < 0) {
        std::fprintf(stderr, "desktop tests: cannot start Xvfb (package xvfb)\n");
        Stop(server);
        return 1;
    }
    const std::string name = ":" + std::to_string(display);
    setenv("DISPLAY", name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const char* tmp = std::getenv("TMPDIR");
    const std::string rc = std::string(tmp && *tmp ? tmp : "/tmp") + "/twmrc-" + std::to_string(getpid());
    if (FILE* f = std::fopen(rc.c_str(), "w")) {
        // The server's built-in font: twm ends when its default one is missing.
        std::fputs(
            "RandomPlacement\nNoGrabServer\nDecorateTransients\nTitleFont \"fixed\"\n"
            "ResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n",
            f);
        std::fclose(f);
    }
    const pid_t manager = Start({"twm", "-f", rc});
    if (manager <= 0 || !WaitForWindowManager(name)) {
        std::fprintf(stderr, "desktop tests: cannot start twm (package twm)\n");
        Stop(manager);
        Stop(server);
        return 1;
    }
    int result = 1;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    Stop(manager);
    Stop(server);
    std::remove(rc.c_str());
    return result;
}
