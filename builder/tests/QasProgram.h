#pragma once
// A two-module program for the system's own assembler and linker, linked with
// debug information. Build() returns the linked file's path, or "" when qas
// or qlk is not in $KIV_BIN_DIR (the caller skips) or a tool failed.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/testing/TestSupport.h"

namespace keiltest {

inline const char kQasMain[] = "        NAME    MAIN\r\n"          // 1
                               "        EXTRN   CODE (DOUBLE)\r\n" // 2
                               "        CSEG    AT 0\r\n"          // 3
                               "        LJMP    START\r\n"         // 4: 0000H
                               "?PR?MAIN SEGMENT CODE\r\n"         // 5
                               "        RSEG    ?PR?MAIN\r\n"      // 6
                               "START:  MOV     SP,#60H\r\n"       // 7: 0003H
                               "        MOV     A,#5\r\n"          // 8: 0006H
                               "        LCALL   DOUBLE\r\n"        // 9: 0008H
                               "HERE:   SJMP    HERE\r\n"          // 10: 000BH
                               "        END\r\n";
inline const char kQasUtil[] = "        NAME    UTIL\r\n"
                               "        PUBLIC  DOUBLE\r\n"
                               "?PR?UTIL SEGMENT CODE\r\n"
                               "        RSEG    ?PR?UTIL\r\n"
                               "DOUBLE: ADD     A,ACC\r\n" // 5: 000DH
                               "        RET\r\n"           // 6: 000FH
                               "        END\r\n";

struct QasLine {
    int module;
    unsigned line;
    unsigned address;
};
inline const QasLine kQasLines[] = {{0, 4, 0x0000},  {0, 7, 0x0003}, {0, 8, 0x0006}, {0, 9, 0x0008},
                                    {0, 10, 0x000B}, {1, 5, 0x000D}, {1, 6, 0x000F}};

inline std::string BuiltTool(const char* name) {
    const std::string path = kiv::test::BinDir() + "/" + name;
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

inline bool QasToolsPresent() {
    return !BuiltTool("qas").empty() && !BuiltTool("qlk").empty();
}

// Writes MAIN.ASM and UTIL.ASM into folder, assembles them with DEBUG and
// links them to folder/PROG.
inline std::string BuildQasProgram(const std::string& folder) {
    const std::string qas = BuiltTool("qas"), qlk = BuiltTool("qlk");
    if (qas.empty() || qlk.empty()) return {};
    kiv::test::WriteFile(folder + "/MAIN.ASM", kQasMain);
    kiv::test::WriteFile(folder + "/UTIL.ASM", kQasUtil);
    const std::string cmd = "cd '" + folder + "' && '" + qas + "' MAIN.ASM DEBUG && '" + qas +
                            "' UTIL.ASM DEBUG && '" + qlk + "' MAIN.OBJ,UTIL.OBJ TO PROG >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !kiv::test::FileExists(folder + "/PROG")) return {};
    return folder + "/PROG";
}

} // namespace keiltest
