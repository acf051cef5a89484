// A program for the process and batch tests. Each argument is a command:
//   args         print every argument after this one, one per line, then stop
//   env NAME     print the value of NAME (or "<unset>")
//   cwd          print the working folder
//   fds          print the open descriptors above 2
//   stdin        print how many bytes stdin gives
//   err TEXT     print TEXT on stderr
//   out TEXT     print TEXT on stdout
//   sleep MS     sleep
//   exit N       exit with N
//   fork         start a copy that runs the remaining commands too; the
//                parent prints "pid <copy's pid>"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string cmd = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "";
        if (cmd == "args") {
            for (int k = i + 1; k < argc; ++k)
                std::printf("[%s]\n", argv[k]);
            return 0;
        } else if (cmd == "env") {
            const char* v = std::getenv(arg);
            std::printf("%s\n", v ? v : "<unset>");
            ++i;
        } else if (cmd == "cwd") {
            char buf[4096];
            std::printf("%s\n", getcwd(buf, sizeof buf) ? buf : "?");
        } else if (cmd == "fds") {
            DIR* d = opendir("/proc/self/fd");
            int self = d ? dirfd(d) : -1;
            while (dirent* e = d ? readdir(d) : nullptr) {
                int fd = std::atoi(e->d_name);
                if (e->d_name[0] != '.' && fd > 2 && fd != self) std::printf("fd %d\n", fd);
            }
            if (d) closedir(d);
        } else if (cmd == "stdin") {
            char buf[256];
            long total = 0;
            ssize_t n;
            while ((n = read(0, buf, sizeof buf)) > 0)
                total += n;
            std::printf("stdin %ld\n", total);
        } else if (cmd == "err") {
            std::fprintf(stderr, "%s\n", arg);
            ++i;
        } else if (cmd == "out") {
            std::printf("%s\n", arg);
            ++i;
        } else if (cmd == "sleep") {
            std::fflush(stdout);
            usleep(static_cast<useconds_t>(std::atoi(arg)) * 1000);
            ++i;
        } else if (cmd == "fork") {
            std::fflush(stdout);
            pid_t pid = fork();
            if (pid > 0) std::printf("pid %d\n", int(pid));
        } else if (cmd == "exit") {
            std::fflush(stdout);
            return std::atoi(arg);
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }
    return 0;
}
