#pragma once
// What the new-file wizard's steps publish, gathered in one record so the
// generators and the file writer run without any window. Texts are GBK bytes.
#include <array>
#include <string>
#include <vector>

namespace kiv::scaffold {

// The five interrupt sources in table order.
enum Source { kInt0 = 0, kTime0 = 1, kInt1 = 2, kTime1 = 3, kSerial = 4, kSourceCount = 5 };

struct SourceSettings {
    bool program = false; // initialisation routine
    bool routing = false; // service routine
    int regGroup = 0;     // 0 "default", 1..4 register banks 0..3
    int priority = 1;     // 0 high, 1 low
};

struct TimerSettings {
    int model = 0; // mode 0..3
    int type = 0;  // 0 timer, 1 counter
    bool gate = true;
};

// Segment kinds in the order of the segment step's sheets.
enum SegmentType { kSegCode = 0, kSegData = 1, kSegIData = 2, kSegXData = 3, kSegBit = 4, kSegmentTypes = 5 };

struct SegmentRow {
    std::string name;
    std::string parameter; // kept by the step, not written
};

struct MacroRow {
    std::string name;
    std::string parameters;
};

struct CVariableRow {
    int type = 0; // index into kVariableTypes
    std::string name;
};

struct CRow {
    bool function = false;
    int type = 0; // index into kFunctionTypes (functions) or kVariableTypes (variables)
    std::string name;
    std::string parameters;           // functions only, as typed
    std::vector<CVariableRow> locals; // functions only, in tree order
};

inline constexpr std::array<const char*, 9> kFunctionTypes = {
    "bit", "char", "unsigned char", "int", "unsigned int", "long", "unsigned long", "float", "void"};
inline constexpr std::array<const char*, 8> kVariableTypes = {
    "bit", "char", "unsigned char", "int", "unsigned int", "long", "unsigned long", "float"};
inline constexpr int kStdHeaderCount = 9;
inline constexpr std::array<const char*, kStdHeaderCount> kStdHeaders = {
    "stdio.h", "math.h", "ctype.h", "string.h", "stdlib.h", "absacc.h", "intrins.h", "stdarg.h", "setjmp.h"};

struct Settings {
    // Step 0.
    int kind = 0;         // 0 assembly, otherwise C
    std::string baseName; // trimmed

    // Step 1.
    std::array<SourceSettings, kSourceCount> sources{};
    int int0Trig = 0; // 0 level, 1 falling edge
    int int1Trig = 0;
    TimerSettings time0{};
    TimerSettings time1{};
    int serialSCON = 0;
    bool serialDoubleBaud = false;
    std::string serialLoadValue = "FF";
    bool serialBaudMaker = false; // "定时器1为波特率发生器" checked

    // Step 2, assembly.
    bool asmIncludeSFR = false;
    std::string asmSFRName = "REG51.INC";
    bool includeInc = true;
    bool mainCode = false;
    bool includeSet = false;
    std::string setText;
    bool includeReSet = false;
    std::string reSetText;
    bool defineMacro = false;
    std::vector<MacroRow> macros;

    // Step 3, assembly.
    std::array<std::vector<SegmentRow>, kSegmentTypes> segments{};

    // Step 2, C.
    bool cIncludeSFR = true;
    std::string cSFRName = "REG51.H";
    bool includeH = true;
    std::array<bool, kStdHeaderCount> stdHeaders{};

    // Step 3, C: the rows under the tree's root in tree order.
    std::vector<CRow> rows;
    bool mainFunction = false;
};

// Names of the two files for the kind in the settings.
std::string CodeFileName(const Settings& s);
std::string HeadFileName(const Settings& s);
// The header is wanted: assembly with the same-name INC, C with the same-name H.
bool HeaderWanted(const Settings& s);

// The two texts, one entry per line, without line ends.
struct Generated {
    std::vector<std::string> code;
    std::vector<std::string> head;
};

} // namespace kiv::scaffold
