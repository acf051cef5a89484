// What the project side reads of the command line.
#include <gtest/gtest.h>

#include "shell/KivoraApp.h"
#include "shell/ProjectTreeAdapter.h"

namespace {

// A line without quotes names no project, even with a path after the program. After the second
// quote, the project's own quotes are optional and trailing blanks are dropped.
TEST(StartupTest, TheProjectIsWhatFollowsTheSecondQuote) {
    struct Row {
        const char* line;
        const char* project;
    } rows[] = {
        {"\"/bin/kivora\" \"/p/a.kpf\"", "/p/a.kpf"},
        {"\"/a b/kivora\" \"/p q/x.kpf\"", "/p q/x.kpf"},
        {"\"/bin/kivora\"", ""},
        {"\"/bin/kivora\"   ", ""},
        {"/bin/kivora /p/a.kpf", ""},
        {"\"/bin/kivora\" /p/a.kpf  ", "/p/a.kpf"},
        {"\"unterminated", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(StartupProjectOf(r.line), r.project) << r.line;
    EXPECT_EQ(StartupProjectOf(nullptr), "");
}

TEST(StartupTest, TheProgramQuotesItsOwnPathAndTheFirstArgument) {
    char program[] = "/opt/k/kivora";
    char project[] = "/home/u/my project/x.kpf";
    char extra[] = "ignored";
    char* argv[] = {program, project, extra};
    // The third argument is left out, and the quotes keep the blank in "my project" inside one
    // path.
    const std::string line = CKivoraApp::CommandLine(3, argv);
    EXPECT_EQ(line, "\"/opt/k/kivora\" \"/home/u/my project/x.kpf\"");
    EXPECT_EQ(StartupProjectOf(line.c_str()), "/home/u/my project/x.kpf");
    // argv still holds the project here, so the empty result shows that the count decides.
    EXPECT_EQ(StartupProjectOf(CKivoraApp::CommandLine(1, argv).c_str()), "");
}

} // namespace
