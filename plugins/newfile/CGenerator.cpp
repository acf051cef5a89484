/*
 * Turns one settings record into the lines of a C source and, when the header is wanted, of its
 * matching header. GenerateC appends to the source in a fixed order: includes, service routines,
 * per-source init routines, declarations, user functions, Init_Interrupt, then main. A constant
 * table, indexed by the same Source values as the settings array, ties each interrupt source to
 * its routine names, interrupt number and register bit. User names go in trimmed but unchecked
 * here; StepRules holds the checks, which ask IsGeneratedCName about clashes with names written
 * here.
 */
#include "plugins/newfile/CGenerator.h"

#include "plugin-common/ModuleFunction.h"
#include "platform/core/Gbk.h"

namespace kiv::scaffold {
namespace {

// One interrupt source. The mask is its bit in both IE and IP, so one value serves the enable and
// the priority statements.
struct SourceRow {
    const char* routine;
    int interrupt;
    const char* init;
    int mask;
};
// Rows must stay in Source order, because kSources[x] and s.sources[x] are read with the same x.
// Index 4, kSerial, gives interrupt 4 and mask 0x10.
constexpr SourceRow kSources[kSourceCount] = {
    {"INT0_ROUTING", 0, "INIT_INT0", 0x01},     {"TIME0_ROUTING", 1, "INIT_TIME0", 0x02},
    {"INT1_ROUTING", 2, "INIT_INT1", 0x04},     {"TIME1_ROUTING", 3, "INIT_TIME1", 0x08},
    {"SERIAL_ROUTING", 4, "INIT_SERIAL", 0x10},
};
// Written as escaped GBK bytes to match the settings texts, whatever encoding this source is
// stored in.
constexpr const char* kCodeHere = "//\xCA\xE4\xC8\xEB\xB3\xCC\xD0\xF2\xB4\xFA\xC2\xEB"; // 输入程序代码

std::string Include(const std::string& name) {
    return "#include \"" + name + "\"";
}

// Keeps only the low byte, so the negative int from ~mask is usable: ~0x02 becomes FD. Callers
// write the "0x" themselves.
std::string Hex2(int value) {
    return plugin::IntToHexText(value & 0xFF, 2, 2);
}

// Appends the body of one init routine, and the caller writes the braces. Device registers come
// first, then the source's IP and IE bits.
void InitStatements(const Settings& s, int x, std::vector<std::string>& out) {
    const SourceSettings& src = s.sources[x];
    const int mask = kSources[x].mask;
    // Builds one timer's four TMOD bits: mode in bits 0 and 1, counter in bit 2, gate in bit 3.
    // Mode 1 as a gated counter gives 1 + 4 + 8 = 13, or 0xD.
    auto timerMode = [](const TimerSettings& t) {
        return t.model + (t.type == 1 ? 4 : 0) + (t.gate ? 8 : 0);
    };
    switch (x) {
    case kInt0:
    case kInt1: {
        const int trig = x == kInt0 ? s.int0Trig : s.int1Trig;
        out.push_back(std::string("\t") + (x == kInt0 ? "IT0" : "IT1") + (trig == 1 ? " = 1;" : " = 0;"));
        break;
    }
    case kTime0:
        // TMOD is shared: timer 0 owns the low half and timer 1 the high half. Each routine clears
        // only its own half before the OR, so the other timer's mode survives.
        out.push_back("\tTMOD &= 0xF0;");
        out.push_back("\tTMOD |= " + plugin::IntToHexText(timerMode(s.time0), 1, 2) + ";");
        break;
    case kTime1:
        out.push_back("\tTMOD &= 0x0F;");
        out.push_back("\tTMOD |= " + plugin::IntToHexText(timerMode(s.time1) << 4, 1, 2) + ";");
        break;
    case kSerial: {
        out.push_back("\tSCON = 0x" + Hex2(s.serialSCON) + ";");
        out.push_back(s.serialDoubleBaud ? "\tPCON |= 0x80;" : "\tPCON &= 0x7F;");
        // Timer 1 runs in auto-reload mode 2 here, so TH1 and TL1 start with the same value.
        // Init_Interrupt calls INIT_TIME1 before INIT_SERIAL, so when both exist this mode
        // replaces the one set there.
        if (s.serialBaudMaker) {
            const std::string reload = plugin::Trim(s.serialLoadValue);
            out.push_back("\tTH1 = 0x" + reload + ";");
            out.push_back("\tTL1 = 0x" + reload + ";");
            out.push_back("\tTMOD &= 0x0F;");
            out.push_back("\tTMOD |= 0x20;");
            out.push_back("\tTR1 = 1;");
        }
        break;
    }
    default:
        break;
    }
    // Priority 1 is low and clears the bit; another value sets it. For INT1, mask 0x04, low
    // priority gives IP &= 0xFB.
    out.push_back(src.priority == 1 ? "\tIP &= 0x" + Hex2(~mask) + ";" : "\tIP |= 0x" + Hex2(mask) + ";");
    // The interrupt is enabled only if its service routine is generated too; otherwise it would
    // fire with no handler behind it.
    out.push_back(src.routing ? "\tIE |= 0x" + Hex2(mask) + ";" : "\tIE &= 0x" + Hex2(~mask) + ";");
}

} // namespace

// Compares with case, as C does. Routine names stay taken even when their source is switched off.
bool IsGeneratedCName(std::string_view name, bool mainFunction) {
    if (name == "Init_Interrupt" || (mainFunction && name == "main")) return true;
    for (const SourceRow& r : kSources)
        if (name == r.routine || name == r.init) return true;
    return false;
}

std::string FunctionPrototype(const CRow& row) {
    // An index outside the table falls back to 8, "void", the last entry.
    const int t = row.type >= 0 && row.type < int(kFunctionTypes.size()) ? row.type : 8;
    return std::string(kFunctionTypes[t]) + " " + plugin::Trim(row.name) + "(" + row.parameters + ");";
}

std::string VariableDeclaration(int type, const std::string& name) {
    const int t = type >= 0 && type < int(kVariableTypes.size()) ? type : 0;
    return std::string(kVariableTypes[t]) + " " + plugin::Trim(name) + ";";
}

// Returns lines without line ends, which JoinLines adds later. The head stays empty unless
// includeH is set.
Generated GenerateC(const Settings& s) {
    Generated g;
    auto& code = g.code;
    bool anyInit = false;
    for (const SourceSettings& src : s.sources)
        anyInit = anyInit || src.program;

    if (s.cIncludeSFR) code.push_back(Include(plugin::Trim(s.cSFRName)));
    for (int k = 0; k < kStdHeaderCount; ++k)
        if (s.stdHeaders[k]) code.push_back(Include(kStdHeaders[k]));
    if (s.includeH) code.push_back(Include(HeadFileName(s)));

    for (int x = 0; x < kSourceCount; ++x) {
        const SourceSettings& src = s.sources[x];
        if (!src.routing) continue;
        std::string line = std::string("void ") + kSources[x].routine + "() interrupt " +
                           std::to_string(kSources[x].interrupt);
        // Group 0 leaves the register bank unstated, and 1 to 4 mean banks 0 to 3, so group 3
        // writes " using 2".
        if (src.regGroup != 0) line += " using " + std::to_string(src.regGroup - 1);
        code.push_back(line);
        code.push_back("{");
        code.push_back(kCodeHere);
        code.push_back("}");
        code.push_back("");
    }
    for (int x = 0; x < kSourceCount; ++x) {
        if (!s.sources[x].program) continue;
        code.push_back(std::string("void ") + kSources[x].init + "()");
        code.push_back("{");
        InitStatements(s, x, code);
        code.push_back("}");
        code.push_back("");
    }
    // Declarations. With the header on it declares everything; the globals
    // are still defined here, once, so that every file may include it.
    for (const CRow& row : s.rows) {
        if (row.function && s.includeH) continue;
        code.push_back(row.function ? FunctionPrototype(row) : VariableDeclaration(row.type, row.name));
        code.push_back("");
    }
    if (anyInit && !s.includeH) {
        code.push_back("void Init_Interrupt();");
        code.push_back("");
    }
    for (const CRow& row : s.rows) {
        if (!row.function) continue;
        std::string head = FunctionPrototype(row);
        // Drops the prototype's closing semicolon so the same text can head the definition.
        head.pop_back();
        code.push_back(head);
        code.push_back("{");
        for (const CVariableRow& v : row.locals)
            code.push_back("\t" + VariableDeclaration(v.type, v.name));
        code.push_back(kCodeHere);
        code.push_back("}");
        code.push_back("");
    }
    if (anyInit) {
        code.push_back("void Init_Interrupt()");
        code.push_back("{");
        for (int x = 0; x < kSourceCount; ++x)
            if (s.sources[x].program) code.push_back(std::string("\t") + kSources[x].init + "();");
        code.push_back("}");
        code.push_back("");
    }
    if (s.mainFunction) {
        code.push_back("void main()");
        code.push_back("{");
        if (anyInit) code.push_back("\tInit_Interrupt();");
        code.push_back(kCodeHere);
        code.push_back("}");
        code.push_back("");
    }

    if (s.includeH) {
        auto& head = g.head;
        // A base name of led1 gives _LED1_H_. Names accepted by IsValidBaseName contain only
        // characters that a macro name may have.
        const std::string guard = "_" + GbkUpperAscii(plugin::Trim(s.baseName)) + "_H_";
        head.push_back("#ifndef " + guard);
        head.push_back("#define " + guard);
        head.push_back("");
        for (const CRow& row : s.rows) {
            head.push_back(row.function ? FunctionPrototype(row)
                                        : "extern " + VariableDeclaration(row.type, row.name));
            head.push_back("");
        }
        if (anyInit) {
            head.push_back("void Init_Interrupt();");
            head.push_back("");
        }
        head.push_back("#endif");
    }
    return g;
}

} // namespace kiv::scaffold
