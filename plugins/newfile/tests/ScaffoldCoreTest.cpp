// The generators, rules and file writer of the new-file wizard, without windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/core/AtomicFile.h"
#include "platform/core/Gbk.h"
#include "platform/testing/TestSupport.h"
#include "plugins/newfile/AsmGenerator.h"
#include "plugins/newfile/CGenerator.h"
#include "plugins/newfile/FileWriter.h"
#include "plugins/newfile/StepRules.h"

namespace fs = std::filesystem;
using namespace kiv::scaffold;

namespace {

using kiv::test::BinDir;
using kiv::test::RunShell;
using kiv::test::TempDir;

// Finds the expected files below KIV_SOURCE_DIR, or below the working directory when that variable
// is unset, so a run by hand without it has to start at the top of the source tree. The path ends
// in a slash because CheckGolden appends the file name directly.
std::string GoldenDir() {
    const char* src = std::getenv("KIV_SOURCE_DIR");
    return std::string(src ? src : ".") + "/plugins/newfile/tests/golden/";
}

using kiv::test::ReadFile;
using kiv::test::ReadFileIfThere;

// Writes the files for s into folder and assembles the code file with our own
// assembler; returns its console output, empty when it reported 0 errors.
std::string AssembleProblems(const Settings& s, const fs::path& folder) {
    const Generated g = GenerateAsm(s);
    std::string error;
    // The folder goes in with a trailing backslash, which JoinFolder turns into a slash before the
    // file name. A failed write comes back as a problem text too, so callers need only compare the
    // result with the empty string.
    if (!WriteGenerated(folder.string() + "\\", s, g, &error)) return "write failed: " + error;
    const std::string qas = BinDir() + "/qas";
    const kiv::test::ShellResult r =
        RunShell("cd '" + folder.string() + "' && '" + qas + "' '" + CodeFileName(s) + "' 2>&1");
    // Exit status and summary line must both be good before the result is empty. The blank in
    // front of the 0 matters: without it a summary of 10 ERROR(S) would match as well.
    if (r.status == 0 && r.output.find(" 0 ERROR(S)") != std::string::npos) return {};
    std::string listing = ReadFileIfThere(folder / (kiv::GbkUpperAscii(s.baseName) + ".LST"));
    // Console output, source and listing all go into the text, because the temporary folder is
    // gone by the time the message is read. The added line breaks also keep the result non-empty
    // when the assembler printed nothing.
    return r.output + "\n" + JoinLines(g.code) + "\n" + listing;
}

// ---- settings used by the golden files ------------------------------------------

Settings Asm(const std::string& name) {
    // Kind 0 stands for .asm with .inc, kind 1 in C() for .c with .h. The other members keep their
    // defaults, so a case lists just what it changes, and a changed default in Settings shows up
    // in the golden files.
    Settings s;
    s.kind = 0;
    s.baseName = name;
    return s;
}

Settings C(const std::string& name) {
    Settings s;
    s.kind = 1;
    s.baseName = name;
    return s;
}

// Builds a function row for the C step. The locals are taken by value and moved in, so a braced
// list such as {{2, "i"}} at the call becomes the row's variables; left out, the function has
// none.
CRow Function(int type, const std::string& name, const std::string& params,
              std::vector<CVariableRow> locals = {}) {
    CRow r;
    r.function = true;
    r.type = type;
    r.name = name;
    r.parameters = params;
    r.locals = std::move(locals);
    return r;
}

// The function flag is not touched here, so this relies on a new CRow starting out as a variable
// row.
CRow Global(int type, const std::string& name) {
    CRow r;
    r.type = type;
    r.name = name;
    return r;
}

// One row of a golden table. Every call of make builds the Settings afresh, so the golden test and
// the assemble or compile test sharing a table cannot pass changes to one another. The tests add
// .asm and .inc, or .c and .h, to the name in file.
struct GoldenCase {
    const char* file; // base name of the golden files
    std::function<Settings()> make;
};

// Both the byte comparison and the qas run go through this table, so a new row needs its golden
// files and must also assemble.
const GoldenCase kAsmGoldens[] = {
    {"asm_defaults", [] { return Asm("test"); }},
    {"asm_reset_only",
     [] {
         Settings s = Asm("boot");
         s.includeInc = false;
         s.mainCode = true;
         return s;
     }},
    {"asm_one_data_segment",
     [] {
         Settings s = Asm("vars");
         s.includeInc = false;
         s.segments[kSegData].push_back({"vars", ""});
         return s;
     }},
    {"asm_int0_header",
     [] {
         Settings s = Asm("Main");
         // The first value asks for initialisation, the second for the service routine, and the
         // third picks the register bank.
         s.sources[kInt0] = {true, true, 0, 0};
         s.int0Trig = 1;
         return s;
     }},
    {"asm_timer0_bank2",
     [] {
         Settings s = Asm("tick");
         s.includeInc = false;
         s.sources[kTime0] = {true, true, 3, 1};
         s.time0 = {1, 1, true};
         return s;
     }},
    // A service routine with neither initialisation nor reset code, after a
    // data segment and with a code segment: the vectors go to the code space.
    {"asm_vectors_after_data",
     [] {
         Settings s = Asm("isr");
         s.includeInc = false;
         s.sources[kTime1].routing = true;
         s.segments[kSegData].push_back({"buf", ""});
         s.segments[kSegCode].push_back({"prog", ""});
         return s;
     }},
    {"asm_full",
     [] {
         Settings s = Asm("Uart");
         s.sources[kInt0] = {true, true, 2, 0};
         s.sources[kTime0] = {true, false, 0, 1};
         s.sources[kSerial] = {true, true, 0, 1};
         s.time0 = {1, 0, false};
         s.serialSCON = SerialSCON(1, true, false);
         s.serialDoubleBaud = true;
         s.serialLoadValue = "FD";
         s.serialBaudMaker = true;
         // Timer 1 gets what the wizard's serial sheet sets when its baud maker box is ticked:
         // initialised, in mode 2, timing and not gated.
         s.sources[kTime1].program = true;
         s.time1 = {2, 0, false};
         s.asmIncludeSFR = true;
         s.asmSFRName = "REG52.INC";
         s.mainCode = true;
         s.includeSet = true;
         s.setText = "debug, fast";
         s.includeReSet = true;
         s.reSetText = "";
         s.defineMacro = true;
         s.macros.push_back({"delay", "n"});
         s.segments[kSegCode].push_back({"prog", "NONE"});
         s.segments[kSegData].push_back({"vars", ""});
         s.segments[kSegBit].push_back({"flags", ""});
         return s;
     }},
};

// These settings are also compiled with sdcc in one shared folder, so the base names have to
// differ: io, calc, timers, app and Uart. Two rows with the same name would overwrite each other's
// files there.
const GoldenCase kCGoldens[] = {
    {"c_defaults", [] { return C("io"); }},
    {"c_add_and_flag",
     [] {
         Settings s = C("calc");
         s.includeH = false;
         s.rows.push_back(Global(0, "flag"));
         s.rows.push_back(Function(3, "add", "int a, int b", {{2, "i"}}));
         return s;
     }},
    {"c_timers_serial",
     [] {
         Settings s = C("timers");
         s.includeH = false;
         // INT0 is initialised without a routine and INT1 has a routine without initialisation, so
         // the generator has to treat the two parts separately.
         s.sources[kInt0] = {true, false, 0, 1};
         s.sources[kInt1] = {false, true, 1, 1};
         s.sources[kTime1] = {true, false, 0, 1};
         s.time1 = {1, 1, true};
         s.sources[kSerial] = {true, false, 0, 0};
         s.serialSCON = SerialSCON(3, true, true);
         s.serialLoadValue = "E8";
         s.serialBaudMaker = true;
         return s;
     }},
    {"c_main_only",
     [] {
         Settings s = C("app");
         s.includeH = false;
         s.mainFunction = true;
         return s;
     }},
    {"c_full",
     [] {
         Settings s = C("Uart");
         s.cSFRName = "REG52.H";
         s.sources[kSerial] = {true, true, 2, 0};
         s.serialSCON = SerialSCON(1, true, false);
         s.serialLoadValue = "FD";
         s.serialBaudMaker = true;
         s.sources[kTime1] = {true, false, 0, 1};
         s.time1 = {2, 0, false};
         s.stdHeaders[1] = true; // math.h
         s.rows.push_back(Global(0, "flag"));
         s.rows.push_back(Function(3, "add", "int a, int b", {{2, "i"}}));
         s.rows.push_back(Function(8, "init", ""));
         s.mainFunction = true;
         return s;
     }},
};

// ASSERT_TRUE leaves just this helper, so a missing golden file fails the test while the caller
// goes on to the next text.
void CheckGolden(const std::string& file, const std::string& actual) {
    const std::string path = GoldenDir() + file;
    // With KIV_UPDATE_GOLDEN set to whatever value, even 0, the file is rewritten first and then
    // read back. The comparison below then passes, so the changes have to be judged from the
    // difference in the golden folder.
    if (std::getenv("KIV_UPDATE_GOLDEN")) kiv::WriteFileAtomic(path, actual);
    std::string expected;
    ASSERT_TRUE(kiv::ReadWholeFile(path, expected)) << path;
    EXPECT_EQ(expected, actual) << file;
}

} // namespace

// ---- golden files ------------------------------------------------------------------

TEST(ScaffoldGolden, AssemblySourcesAndHeadersAreByteExact) {
    for (const GoldenCase& c : kAsmGoldens) {
        SCOPED_TRACE(c.file);
        const Settings s = c.make();
        const Generated g = GenerateAsm(s);
        CheckGolden(std::string(c.file) + ".asm", JoinLines(g.code));
        // The header is compared just for settings that ask for one, so a row without a header
        // needs no .inc golden file.
        if (HeaderWanted(s)) CheckGolden(std::string(c.file) + ".inc", JoinLines(g.head));
    }
}

TEST(ScaffoldGolden, CSourcesAndHeadersAreByteExact) {
    for (const GoldenCase& c : kCGoldens) {
        SCOPED_TRACE(c.file);
        const Settings s = c.make();
        const Generated g = GenerateC(s);
        CheckGolden(std::string(c.file) + ".c", JoinLines(g.code));
        if (HeaderWanted(s)) CheckGolden(std::string(c.file) + ".h", JoinLines(g.head));
    }
}

// ---- the assembly assembles ---------------------------------------------------------

class ScaffoldAssembles : public ::testing::Test {
  protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so without a built qas these tests
    // count as skipped, not failed. A run without failures says something about the assembly only
    // if qas was there.
    void SetUp() override {
        if (!fs::exists(BinDir() + "/qas")) GTEST_SKIP() << "qas not built";
    }
};

TEST_F(ScaffoldAssembles, EveryGoldenCase) {
    for (const GoldenCase& c : kAsmGoldens) {
        SCOPED_TRACE(c.file);
        // A new folder for each case, so a header or listing left by one case cannot satisfy the
        // $INCLUDE of the next or be quoted as its listing.
        TempDir dir;
        EXPECT_EQ("", AssembleProblems(c.make(), dir.path()));
    }
}

// Each source alone in each of its forms, each segment kind, with and without
// the register file, the header and the reset code.
TEST_F(ScaffoldAssembles, SweepOverCombinations) {
    // The limit is looked at between sources, not in the two inner loops, so a source that fails
    // still runs through its 3 × 4 = 12 combinations before the sweep stops.
    int failures = 0;
    for (int x = 0; x < kSourceCount && failures < 3; ++x)
        for (int form = 1; form < 4; ++form)
            for (int k = 0; k < 4; ++k) {
                // Every option bit and register bank turns up with every source and form.
                const int options = (k * 2 + form + x) & 7;
                const int bank = (k + x) % 5;
                Settings s = Asm("sweep");
                // form is read as two bits: 1 is initialisation alone, 2 the service routine
                // alone, 3 both. The loop starts at 1 because 0 would ask for neither.
                s.sources[x] = {(form & 1) != 0, (form & 2) != 0, bank, options & 1};
                s.int0Trig = s.int1Trig = options & 1;
                // The same three bits are cut up differently for each member. Options 5, for
                // example, gives the timers {1, 0, true} and serial mode 1, and turns on the
                // double baud flag without the baud maker.
                s.time0 = s.time1 = {options & 3, (options >> 1) & 1, (options & 4) != 0};
                s.serialSCON = SerialSCON(options & 3, true, (options & 4) != 0);
                s.serialBaudMaker = (options & 2) != 0;
                s.serialDoubleBaud = (options & 1) != 0;
                s.serialLoadValue = "FD";
                s.asmIncludeSFR = (options & 1) != 0;
                s.asmSFRName = (options & 2) ? "REG52.INC" : "REG51.INC";
                s.includeInc = (options & 2) != 0;
                s.mainCode = (options & 4) != 0;
                TempDir dir;
                const std::string problems = AssembleProblems(s, dir.path());
                EXPECT_EQ("", problems)
                    << "source " << x << " form " << form << " bank " << bank << " options " << options;
                failures += !problems.empty();
            }
    // Code segments run through options 0 to 7, the other kinds through 0, 2, 4 and 6. Bit 0, the
    // serial service routine, is therefore tried with code segments alone, while INT0
    // initialisation and the reset code meet every segment kind.
    for (int kind = 0; kind < kSegmentTypes; ++kind)
        for (int options = 0; options < 8; options += (kind == kSegCode ? 1 : 2)) {
            Settings s = Asm("segs");
            s.segments[kind].push_back({"first", ""});
            s.segments[kind].push_back({"second", ""});
            s.sources[kSerial].routing = (options & 1) != 0;
            s.sources[kInt0].program = (options & 2) != 0;
            s.mainCode = (options & 4) != 0;
            s.defineMacro = true;
            s.macros.push_back({"m1", ""});
            s.macros.push_back({"m2", "p1, p2"});
            s.includeSet = true;
            s.setText = "x1";
            TempDir dir;
            EXPECT_EQ("", AssembleProblems(s, dir.path()))
                << "segment kind " << kind << " options " << options;
        }
}

// The header made for one module is what a second module needs to call it,
// and the two link.
TEST_F(ScaffoldAssembles, HeaderLetsAnotherModuleCallTheRoutines) {
    if (!fs::exists(BinDir() + "/qlk")) GTEST_SKIP() << "qlk not built";
    TempDir dir;
    Settings s = Asm("Lib");
    // INT1 has initialisation and routine, the serial port initialisation alone. The second module
    // calls INIT_INT1 and INIT_SERIAL, so the header has to declare both and LIB.OBJ has to export
    // them.
    s.sources[kInt1] = {true, true, 0, 1};
    s.sources[kSerial] = {true, false, 0, 1};
    s.mainCode = true;
    ASSERT_EQ("", AssembleProblems(s, dir.path()));
    // The stream is a temporary, closed at the end of this statement, so the source is on disk
    // before qas starts.
    std::ofstream(dir / "user.asm", std::ios::binary)
        << "$INCLUDE (Lib.inc)\r\nPROG\tSEGMENT CODE\r\n\tRSEG\tPROG\r\n\tCALL\tINIT_INT1\r\n"
           "\tCALL\tINIT_SERIAL\r\n\tEND\r\n";
    kiv::test::ShellResult r = RunShell("cd '" + dir.path() + "' && '" + BinDir() + "/qas' user.asm 2>&1");
    EXPECT_NE(std::string::npos, r.output.find(" 0 ERROR(S)")) << r.output;
    r = RunShell("cd '" + dir.path() + "' && '" + BinDir() + "/qlk' LIB.OBJ, USER.OBJ TO OUT 2>&1");
    EXPECT_EQ(0, r.status) << r.output;
    // The map is read under both spellings of its extension, because a case-sensitive file system
    // would miss one of them. The searches below can catch an unresolved name even when the exit
    // status is 0.
    const std::string map = ReadFileIfThere(dir / "OUT.m51") + ReadFileIfThere(dir / "OUT.M51");
    EXPECT_FALSE(map.empty());
    EXPECT_EQ(std::string::npos, map.find("UNRESOLVED")) << map;
    EXPECT_EQ(std::string::npos, map.find("ERROR")) << map;
}

// ---- the C compiles ------------------------------------------------------------------

class ScaffoldCompiles : public ::testing::Test {
  protected:
    // Supplies the register headers that the generated code includes. They pull in sdcc's own
    // 8051.h or 8052.h and map bit, interrupt and using to the spelling with two underscores that
    // sdcc expects; without these macros the generated bit variables and interrupt functions would
    // not compile.
    void SetUp() override {
        if (!kiv::test::HaveTool("sdcc")) GTEST_SKIP() << "sdcc missing";
        for (const char* h : {"REG51.H", "REG52.H"}) {
            const std::string base = std::string(h) == "REG51.H" ? "8051.h" : "8052.h";
            std::ofstream(dir / h) << "#include <" << base << ">\n#define bit __bit\n"
                                   << "#define interrupt __interrupt\n#define using __using\n";
        }
    }
    // Compiles without linking, so a file without main() can pass. Warnings are dropped, as the
    // output is returned just for a non-zero status.
    std::string Compile(const std::string& file) {
        const kiv::test::ShellResult r =
            RunShell("cd '" + dir.path() + "' && sdcc -c -I. '" + file + "' 2>&1");
        return r.status == 0 ? std::string() : r.output;
    }
    TempDir dir;
};

TEST_F(ScaffoldCompiles, GoldenCasesCompileWithSdcc) {
    for (const GoldenCase& c : kCGoldens) {
        SCOPED_TRACE(c.file);
        const Settings s = c.make();
        ASSERT_TRUE(WriteGenerated(dir.path() + "\\", s, GenerateC(s), nullptr));
        EXPECT_EQ("", Compile(CodeFileName(s)));
    }
}

// Two files including one generated header link: the header only declares.
TEST_F(ScaffoldCompiles, TwoFilesIncludingTheHeaderLink) {
    Settings s = C("shared");
    s.rows.push_back(Global(0, "flag"));
    s.rows.push_back(Global(3, "count"));
    s.rows.push_back(Function(3, "add", "int a, int b"));
    // Initialising one source makes the generator write Init_Interrupt(), which other.c calls, and
    // mainFunction supplies the main() needed to link a program.
    s.sources[kInt0].program = true;
    s.mainFunction = true;
    ASSERT_TRUE(WriteGenerated(dir.path() + "\\", s, GenerateC(s), nullptr));
    // The generated header is included twice, so it has to stand repetition within one file as
    // well. If it defined flag or count, the link below would meet them in both object files.
    std::ofstream(dir / "other.c") << "#include \"REG51.H\"\n#include \"shared.h\"\n#include \"shared.h\"\n"
                                   << "int twice(void) { flag = 1; count = 2; Init_Interrupt(); "
                                      "return add(count, count); }\n";
    ASSERT_EQ("", Compile("shared.c"));
    ASSERT_EQ("", Compile("other.c"));
    const kiv::test::ShellResult r = RunShell("cd '" + dir.path() + "' && sdcc shared.rel other.rel 2>&1");
    EXPECT_EQ(0, r.status) << r.output;
}

// ---- texts the generators write, by case ---------------------------------------------

TEST(ScaffoldAsmText, ControlListsAndNames) {
    // Each change starts from default settings for a file called t. present and absent hold
    // complete lines: std::find compares whole strings, so an absent entry does not catch a line
    // that differs by a single blank, and the order of the lines is not checked.
    struct Case {
        const char* what;
        std::function<void(Settings&)> change;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"an empty SET list writes no line", [](Settings& s) { s.includeSet = true; }, {}, {"$SET ()"}},
        {"SET without the INC writes nothing",
         [](Settings& s) {
             s.includeInc = false;
             s.includeSet = true;
             s.setText = "A";
         },
         {},
         {"$SET (A)"}},
        {"lists are upper-cased",
         [](Settings& s) { s.includeReSet = true, s.reSetText = "dbg"; },
         {"$RESET (DBG)"},
         {}},
        {"segment names upper-cased",
         [](Settings& s) {
             // The blanks around the name have to go as well, or the SEGMENT and RSEG lines would
             // not match.
             s.segments[kSegXData].push_back({" myseg ", ""});
         },
         {"MYSEG\tSEGMENT XDATA", "\tRSEG\tMYSEG", ";XDataName:\tDS\t1", "\tCSEG"},
         {}},
        {"a macro without parameters keeps its tab",
         [](Settings& s) {
             s.defineMacro = true;
             s.macros.push_back({"go", ""});
         },
         {"GO\tMACRO\t"},
         {}},
        {"macros off writes none",
         [](Settings& s) {
             s.macros.push_back({"go", ""});
         },
         {},
         {"GO\tMACRO\t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s = Asm("t");
        c.change(s);
        const auto code = GenerateAsm(s).code;
        for (const auto& line : c.present)
            EXPECT_NE(code.end(), std::find(code.begin(), code.end(), line)) << line;
        for (const auto& line : c.absent)
            EXPECT_EQ(code.end(), std::find(code.begin(), code.end(), line)) << line;
    }
}

TEST(ScaffoldCText, InitialisationStatements) {
    Settings s = C("t");
    // TIME0 and INT0 get opposite routine flags and opposite last values, so their IP and IE bits
    // go opposite ways. TIME0 is bit 1 and is set with 0x02; INT0 is bit 0 and is cleared with
    // 0xFE, which leaves the other seven bits alone.
    s.sources[kTime0] = {true, true, 0, 0};
    s.time0 = {1, 0, false};
    s.sources[kInt0] = {true, false, 0, 1};
    const auto code = GenerateC(s).code;
    for (const char* line : {"\tTMOD |= 0x01;", "\tIP |= 0x02;", "\tIE |= 0x02;", "\tIP &= 0xFE;",
                             "\tIE &= 0xFE;", "void TIME0_ROUTING() interrupt 1", "\tINIT_INT0();"})
        EXPECT_NE(code.end(), std::find(code.begin(), code.end(), line)) << line;
}

// ---- step rules ---------------------------------------------------------------------------

TEST(ScaffoldRules, BaudRate) {
    // The rates follow the 8051 formulas. Modes 1 and 3 divide the crystal by 384 × (256 −
    // reload), or by half that when doubled: FD is 253, so 11,059,200 / (384 × 3) = 9600. Mode 0
    // is the crystal / 12, and mode 2 doubled is the crystal / 32, so 22,118,400 gives 691,200.
    struct Case {
        const char* crystal;
        const char* reload;
        int mode;
        bool doubled;
        long long baud;
    } cases[] = {
        {"11.0592", "FD", 1, false, 9600},
        {"11.0592", "FD", 1, true, 19200},
        {"11.0592", "FF", 1, true, 57600},
        {"12", "FD", 0, false, 1000000},
        {"22.1184", "00", 2, true, 691200},
        {"11.0592", "FD", 3, false, 9600},
        {"", "FD", 1, false, 0},
        {"1.2.3", "FD", 1, false, 0},
        {"11.0592", "", 1, false, 113},
        {"24", "FFFF", 1, false, 62500},
    };
    // The last rows pin odd input. An empty reload counts as 0 and gives 11,059,200 / (384 × 256)
    // = 112.5, rounded to 113. FFFF gives the same as FF, 24,000,000 / 384 = 62,500. A crystal
    // that is empty or has two points yields 0.
    for (const Case& c : cases)
        EXPECT_EQ(c.baud, BaudRate(c.crystal, c.reload, c.mode, c.doubled))
            << c.crystal << " " << c.reload << " mode " << c.mode;
}

TEST(ScaffoldRules, SconAndSerialEnabling) {
    // The mode fills the top two bits, the second argument adds 0x10 and the third 0x20, so mode 3
    // with both is 0xC0 + 0x10 + 0x20 = 0xF0. A mode of -1, which a combo box without a selection
    // reports, counts as 0.
    EXPECT_EQ(0x50, SerialSCON(1, true, false));
    EXPECT_EQ(0xF0, SerialSCON(3, true, true));
    EXPECT_EQ(0x00, SerialSCON(-1, false, false));
    EXPECT_EQ(0x80, SerialSCON(2, false, false));

    // The first member overrides the rest: while it is false these controls stay off, although
    // mode 1 and the other flags would allow them.
    SerialEnabling off = SerialControls({false, 1, true, true});
    EXPECT_FALSE(off.modeList || off.crystalRadios || off.reloadEditable || off.baudMaker);
    SerialEnabling mode0 = SerialControls({true, 0, true, false});
    EXPECT_TRUE(mode0.modeList && mode0.crystalRadios);
    EXPECT_FALSE(mode0.baudDouble || mode0.baudMaker || mode0.reloadEditable);
    SerialEnabling mode1 = SerialControls({true, 1, true, true});
    EXPECT_TRUE(mode1.baudDouble && mode1.baudMaker && mode1.reloadEditable && mode1.crystalWhite);
    // Mode 2 takes its rate from the crystal and not from timer 1, so it has no use for the baud
    // maker. In mode 3 the reload value stays locked until the baud maker is on.
    EXPECT_FALSE(SerialControls({true, 2, true, false}).baudMaker);
    EXPECT_FALSE(SerialControls({true, 3, false, false}).reloadEditable);
}

TEST(ScaffoldRules, NamesAndLists) {
    for (const char* ok : {"main", "io_2", "_x", "A1"})
        EXPECT_TRUE(IsValidBaseName(ok)) << ok;
    for (const char* bad : {"", "../x", "a-b", "a.b", "a b", "x/y", "\xD6\xD0"})
        EXPECT_FALSE(IsValidBaseName(bad)) << bad;

    // The good lists pass with the flag false and the bad ones fail with it true, so the flag,
    // which lets a blank list through, cannot explain either result. A, R0 and MOV are well formed
    // but reserved in 8051 assembly.
    for (const char* ok : {"X", "X,Y", " X , Y ", "?X,_Y1"})
        EXPECT_TRUE(IsIdentifierList(ok, false)) << ok;
    for (const char* bad : {"X Y", "X,,Y", "X,", ",X", "1X", "X-Y", "A", "X,R0", "MOV"})
        EXPECT_FALSE(IsIdentifierList(bad, true)) << bad;
    EXPECT_TRUE(IsIdentifierList("  ", true));
    EXPECT_FALSE(IsIdentifierList("", false));

    // Assembly names are compared without regard to case, so prog1 clashes with PROG1 and VARS
    // with Vars, while PROG is free because a shared beginning is no match. Generated labels are
    // refused whatever the settings, as the check is given just the name and the other names.
    const std::vector<std::string> others = {"PROG1", "Vars"};
    struct Case {
        const char* name;
        NameProblem problem;
    } asmCases[] = {
        {"PROG", NameProblem::None},
        {"prog1", NameProblem::Duplicate},
        {"VARS", NameProblem::Duplicate},
        {"MY-SEG", NameProblem::Syntax},
        {"CODE", NameProblem::Reserved},
        {"mov", NameProblem::Reserved},
        {"?STACK", NameProblem::Generated},
        {"start", NameProblem::Generated},
        {"INIT_TIME1", NameProblem::Generated},
        {"SERIAL_ROUTING", NameProblem::Generated},
        {" ", NameProblem::Empty},
        {"?buf", NameProblem::None},
        {"dptr", NameProblem::Reserved},
    };
    for (const Case& c : asmCases)
        EXPECT_EQ(c.problem, CheckAsmName(c.name, others)) << c.name;

    // C names keep their case, so Count passes beside count. The last argument says whether the
    // wizard writes its own main(); only then is that name refused.
    const std::vector<std::string> scope = {"count"};
    Case cCases[] = {
        {"Count", NameProblem::None},          {"count", NameProblem::Duplicate},
        {"int", NameProblem::Reserved},        {"Init_Interrupt", NameProblem::Generated},
        {"1a", NameProblem::Syntax},           {"a?", NameProblem::Syntax},
        {"INIT_INT0", NameProblem::Generated},
    };
    for (const Case& c : cCases)
        EXPECT_EQ(c.problem, CheckCName(c.name, scope, false)) << c.name;
    EXPECT_EQ(NameProblem::Generated, CheckCName("main", {}, true));
    EXPECT_EQ(NameProblem::None, CheckCName("main", {}, false));
}

// Each refusal says why in words that fit it; the wizard's own texts stay
// for duplicates and invalid C names.
TEST(ScaffoldRules, RefusalTextsSayWhy) {
    struct Case {
        NameKind kind;
        NameProblem problem;
        const char* name;
        const char* text; // UTF-8, a part of the message
    } cases[] = {
        {NameKind::Segment, NameProblem::Syntax, "my-seg", "段名“my-seg”无效"},
        {NameKind::Segment, NameProblem::Generated, "START", "“START”是向导生成的程序中的标号，不能用作段名"},
        {NameKind::Segment, NameProblem::Reserved, "CODE", "“CODE”是汇编语言的保留字，不能用作段名"},
        {NameKind::Segment, NameProblem::Duplicate, "PROG", "段名重名，请检查"},
        {NameKind::Segment, NameProblem::Empty, "", "请输入段名"},
        {NameKind::Macro, NameProblem::Duplicate, "DELAY", "宏名已存在，请检查"},
        {NameKind::Macro, NameProblem::Generated, "LOOP", "不能用作宏名"},
        {NameKind::Function, NameProblem::Generated, "main", "不选“产生main()函数”"},
        {NameKind::Function, NameProblem::Syntax, "1a", "无效的函数名"},
        {NameKind::Function, NameProblem::Reserved, "int", "“int”是C语言的关键字"},
        {NameKind::Variable, NameProblem::Duplicate, "count", "变量重名，请检查"},
        {NameKind::Variable, NameProblem::Generated, "Init_Interrupt", "与向导生成的函数重名"},
        {NameKind::FileName, NameProblem::Syntax, "a-b", "文件名“a-b”无效"},
    };
    for (const Case& c : cases) {
        // The messages are GBK while the expected parts are UTF-8 literals, so the text is
        // converted before the search.
        const std::string text = kiv::GbkToUtf8(NameProblemText(c.kind, c.problem, c.name));
        EXPECT_NE(std::string::npos, text.find(c.text)) << text;
        // The phrase looked for is longer than 重名 alone, because the message about Init_Interrupt
        // rightly contains that word too.
        if (c.problem != NameProblem::Duplicate) {
            EXPECT_EQ(std::string::npos, text.find("重名，请检查")) << text;
        }
    }
    EXPECT_EQ("", NameProblemText(NameKind::Segment, NameProblem::None, "X"));
    EXPECT_NE(std::string::npos, kiv::GbkToUtf8(ListProblemText("SET", {})).find("SET 的参数无效"));
}

// step is the wizard page to return to, or -1 when all is well; field, list and row lead to the
// entry on it. Of two clashing segments the later is reported: PROG is in the code list and prog
// in the data list, so list is kSegData. A call returns one problem, so the test mends a fault
// before it counts on the next.
TEST(ScaffoldRules, WholeSettingsChecks) {
    Settings s = Asm("ok");
    EXPECT_EQ(-1, CheckAsmSettings(s).step);
    s.segments[kSegCode].push_back({"PROG", ""});
    s.segments[kSegData].push_back({"prog", ""});
    EXPECT_EQ(3, CheckAsmSettings(s).step); // the same name in two lists
    EXPECT_EQ(SettingsProblem::Segment, CheckAsmSettings(s).field);
    EXPECT_EQ(kSegData, CheckAsmSettings(s).list);
    EXPECT_EQ(0, CheckAsmSettings(s).row);
    s.segments[kSegData].clear();
    s.defineMacro = true;
    s.macros.push_back({"PROG", ""});
    EXPECT_EQ(3, CheckAsmSettings(s).step); // a macro and a segment
    s.macros = {{"M", "A B"}};
    EXPECT_EQ(2, CheckAsmSettings(s).step);
    s.macros = {{"M", "A, B"}}; // register names, not parameters
    EXPECT_EQ(2, CheckAsmSettings(s).step);
    s.macros = {{"M", "X, Y"}};
    s.includeSet = true;
    s.setText = "X Y";
    EXPECT_EQ(2, CheckAsmSettings(s).step);
    s.includeInc = false; // the list is not written then
    EXPECT_EQ(-1, CheckAsmSettings(s).step);
    s.baseName = "../x";
    EXPECT_EQ(0, CheckAsmSettings(s).step);

    Settings c = C("ok");
    c.rows.push_back(Global(0, "count"));
    c.rows.push_back(Function(3, "count", ""));
    EXPECT_EQ(-1, CheckCSettings(c).step);
    c.rows.push_back(Global(1, "count"));
    EXPECT_EQ(3, CheckCSettings(c).step);
    // Dropping the second global leaves main as the one new fault; otherwise the 3 below would not
    // show which row caused it.
    c.rows.pop_back();
    c.rows.push_back(Function(8, "main", ""));
    c.mainFunction = true;
    EXPECT_EQ(3, CheckCSettings(c).step);
}

// ---- writing ------------------------------------------------------------------------------

TEST(ScaffoldWriter, NamesFoldersAndLineEnds) {
    // A trailing backslash or slash becomes one slash, but a backslash inside the folder text
    // stays as it is. JoinLines also ends the last line with CR LF.
    EXPECT_EQ("/p/x/main.asm", JoinFolder("/p/x\\", "main.asm"));
    EXPECT_EQ("/p/a\\b/main.asm", JoinFolder("/p/a\\b\\", "main.asm"));
    EXPECT_EQ("/p/main.c", JoinFolder("/p/", "main.c"));
    EXPECT_EQ("a\r\n\r\n\tb\r\n", JoinLines({"a", "", "\tb"}));

    Settings s = C("  io ");
    s.includeH = false;
    EXPECT_EQ("io.c", CodeFileName(s));
    EXPECT_EQ("io.h", HeadFileName(s));
    EXPECT_EQ(1u, TargetPaths("/f\\", s).size());
    // Two paths come back although includeH is still false, since an assembly file goes by its own
    // header flag. The code file comes first, the order in which the plug-in reports the names
    // too.
    s.kind = 0;
    EXPECT_EQ((std::vector<std::string>{"/f/io.asm", "/f/io.inc"}), TargetPaths("/f\\", s));
}

TEST(ScaffoldWriter, WritesGbkWithCrLfAndAnEmptyHeader) {
    TempDir dir;
    Settings s = Asm("test");
    const Generated g = GenerateAsm(s);
    ASSERT_TRUE(WriteGenerated(dir.path() + "\\", s, g, nullptr));
    const std::string code = ReadFile(dir / "test.asm");
    EXPECT_EQ(JoinLines(g.code), code);
    EXPECT_NE(std::string::npos, code.find("$INCLUDE (test.inc)\r\n"));
    EXPECT_TRUE(fs::exists(dir / "test.inc"));
    // The default settings give no header lines, yet the file has to exist because test.asm
    // includes it.
    EXPECT_EQ(0u, fs::file_size(dir / "test.inc"));

    Settings c = C("g");
    c.mainFunction = true;
    ASSERT_TRUE(WriteGenerated(dir.path(), c, GenerateC(c), nullptr));
    // "//输入程序代码" in GBK.
    EXPECT_NE(std::string::npos,
              ReadFile(dir / "g.c").find("//\xCA\xE4\xC8\xEB\xB3\xCC\xD0\xF2\xB4\xFA\xC2\xEB\r\n"));
}

TEST(ScaffoldWriter, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    std::string error;
    Settings s = Asm("x");
    // The / is applied before the +, so the folder is "missing" with a backslash after it. The
    // writer has to report it and not create it.
    EXPECT_FALSE(WriteGenerated(dir / "missing" + "\\", s, GenerateAsm(s), &error));
    EXPECT_FALSE(error.empty());

    // The header's place is taken by a folder: the code file is new, nothing else changes.
    fs::create_directory(dir / "x.inc");
    // With a file in it the folder cannot be replaced by renaming a file over it, so the header
    // write is bound to fail. Reading that file again shows that the folder survived.
    std::ofstream(dir / "x.inc/keep") << "kept";
    EXPECT_FALSE(WriteGenerated(dir.path() + "\\", s, GenerateAsm(s), &error));
    EXPECT_EQ("kept", ReadFile(dir / "x.inc/keep"));
}
