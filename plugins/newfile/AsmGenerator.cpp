/*
 * Turns one Settings object into the lines of an 8051 assembler module and of a matching include
 * file. GenerateAsm appends lines strictly in output order, because in assembler text each RSEG,
 * CSEG or ORG decides where the lines after it land. Segments are declared first, then come data
 * bodies, interrupt vectors, handlers, code bodies, initialisation routines and start-up code. The
 * labels of the five interrupt sources come from one table, which the vectors, the calls, the
 * include file and IsGeneratedAsmLabel share, so a label changed there changes everywhere.
 */
#include "plugins/newfile/AsmGenerator.h"

#include <string_view>

#include "plugin-common/ModuleFunction.h"
#include "platform/core/Gbk.h"

namespace kiv::scaffold {
namespace {

struct SourceRow {
    const char* vector;
    const char* routine;
    const char* init;
};
// The row index is also the index into Settings::sources and the bit number in IP and IE, so rows
// can't be reordered alone. Row 4, serial, gives vector 0023H, IP.4 and IE.4.
constexpr SourceRow kSources[kSourceCount] = {
    {"0003H", "INT0_ROUTING", "INIT_INT0"},     {"000BH", "TIME0_ROUTING", "INIT_TIME0"},
    {"0013H", "INT1_ROUTING", "INIT_INT1"},     {"001BH", "TIME1_ROUTING", "INIT_TIME1"},
    {"0023H", "SERIAL_ROUTING", "INIT_SERIAL"},
};

const std::string kLongSeparator = ";" + std::string(78, '=');
const std::string kShortSeparator = ";" + std::string(54, '=');
// The texts are spelled as GBK bytes, so the output doesn't depend on the encoding in which this
// source is saved.
constexpr const char* kMacroBody = ";\xCA\xE4\xC8\xEB\xBA\xEA\xCC\xE5";                // 输入宏体
constexpr const char* kCodeHere = ";\xCA\xE4\xC8\xEB\xB3\xCC\xD0\xF2\xB4\xFA\xC2\xEB"; // 输入程序代码

// Indents an instruction by a tab and drops the second tab when there is no operand: "RET" with ""
// gives tab, RET. Trimming touches just the ends, so the tab inside "AT\t0000H" survives.
std::string Line(std::string_view op, std::string_view arg) {
    std::string o = plugin::Trim(op), a = plugin::Trim(arg);
    return a.empty() ? "\t" + o : "\t" + o + "\t" + a;
}

std::string Name(const std::string& text) {
    return GbkUpperAscii(plugin::Trim(text));
}

// The three lines of a bit that follows a setting: SETB or CLR.
std::string BitLine(bool set, const std::string& bit) {
    return Line(set ? "SETB" : "CLR", bit);
}

// Appends the whole subroutine for source x, from label to RET. The start-up code reaches it with
// CALL, so RET has to stay last.
void InitLines(const Settings& s, int x, std::vector<std::string>& out) {
    const SourceSettings& src = s.sources[x];
    const std::string n = std::to_string(x);
    out.push_back(std::string(kSources[x].init) + ":");
    // Builds the four TMOD bits of one timer: mode in bits 0-1, counter select worth 4, gate worth
    // 8. Mode 2 as a gated counter is 2 + 4 + 8 = 14, or 0EH; Timer 1 needs it shifted left by
    // four, 0E0H.
    auto timerMode = [](const TimerSettings& t) {
        return t.model + (t.type == 1 ? 4 : 0) + (t.gate ? 8 : 0);
    };
    switch (x) {
    case kInt0:
    case kInt1:
        out.push_back(BitLine((x == kInt0 ? s.int0Trig : s.int1Trig) == 1, x == kInt0 ? "IT0" : "IT1"));
        break;
    case kTime0:
        // TMOD holds both timers. The ANL clears Timer 0's half and keeps Timer 1's, so the ORL
        // sets the new mode without leftovers of the old one.
        out.push_back(Line("ANL", "TMOD,#0F0H"));
        out.push_back(Line("ORL", "TMOD,#" + plugin::IntToHexText(timerMode(s.time0), 0, 2)));
        break;
    case kTime1:
        out.push_back(Line("ANL", "TMOD,#0FH"));
        out.push_back(Line("ORL", "TMOD,#" + plugin::IntToHexText(timerMode(s.time1) << 4, 0, 2)));
        break;
    case kSerial: {
        out.push_back(Line("MOV", "SCON,#" + plugin::IntToHexText(s.serialSCON & 0xFF, 2, 3) + "H"));
        // PCON can't be addressed by bit, so SMOD, its top bit, is set or cleared with a mask
        // instead of SETB or CLR.
        out.push_back(s.serialDoubleBaud ? Line("ORL PCON,#080H", "") : Line("ANL", "PCON,#07FH"));
        if (s.serialBaudMaker) {
            const std::string reload = plugin::Trim(s.serialLoadValue);
            // The leading 0 is needed because the assembler takes a number that starts with a
            // letter for a symbol: FD becomes #0FDH.
            out.push_back(Line("MOV", "TH1,#0" + reload + "H"));
            out.push_back(Line("MOV", "TL1,#0" + reload + "H"));
            // Timer 1 becomes the baud rate clock in mode 2, which reloads from TH1. This replaces
            // whatever mode Timer 1 had, so the order of the initialisation calls matters.
            out.push_back(Line("ANL", "TMOD,#0FH"));
            out.push_back(Line("ORL", "TMOD,#20H"));
            out.push_back(Line("SETB", "TR1"));
        }
        break;
    }
    default:
        break;
    }
    out.push_back(BitLine(src.priority != 1, "IP." + n));
    out.push_back(BitLine(src.routing, "IE." + n));
    out.push_back(Line("RET", ""));
    out.push_back("");
}

} // namespace

// Compares without regard to case, since GenerateAsm writes user names in upper case. The answer
// doesn't depend on which sources are switched on. A new fixed label in GenerateAsm has to be
// added to kFixed too.
bool IsGeneratedAsmLabel(std::string_view name) {
    static constexpr std::string_view kFixed[] = {"START", "LOOP", "?STACK"};
    for (std::string_view f : kFixed)
        if (GbkEqualNoCase(name, f)) return true;
    for (const SourceRow& r : kSources)
        if (GbkEqualNoCase(name, r.routine) || GbkEqualNoCase(name, r.init)) return true;
    return false;
}

Generated GenerateAsm(const Settings& s) {
    Generated g;
    auto& code = g.code;
    const std::string base = plugin::Trim(s.baseName);
    const std::string upperName = GbkUpperAscii(base);
    bool anyInit = false, anyRouting = false, anySeg = false;
    for (const SourceSettings& src : s.sources) {
        anyInit = anyInit || src.program;
        anyRouting = anyRouting || src.routing;
    }
    for (const auto& list : s.segments)
        anySeg = anySeg || !list.empty();
    const bool reset = s.mainCode;

    // Controls.
    if (s.includeInc) {
        code.push_back(kLongSeparator);
        // Has to come before the $INCLUDE of the header: with this symbol set, the header's $IF
        // takes the PUBLIC branch, while other modules get the EXTRN one.
        code.push_back("$SET (_" + upperName + "_)");
        const std::string set = Name(s.setText), reSet = Name(s.reSetText);
        // An empty list would be a syntax error: no line at all.
        if (s.includeSet && !set.empty()) code.push_back("$SET (" + set + ")");
        if (s.includeReSet && !reSet.empty()) code.push_back("$RESET (" + reSet + ")");
        if (s.includeSet || s.includeReSet) code.push_back(kLongSeparator);
    }
    // Includes.
    if (s.asmIncludeSFR) {
        // Drops the assembler's built-in register names, which would otherwise clash with those
        // the included register file defines.
        code.push_back("$NOMOD51");
        code.push_back("$INCLUDE (" + plugin::Trim(s.asmSFRName) + ")");
    }
    if (s.includeInc) code.push_back("$INCLUDE (" + HeadFileName(s) + ")");
    if (s.asmIncludeSFR || s.includeInc) code.push_back(kShortSeparator);
    // Macros.
    if (s.defineMacro)
        for (const MacroRow& m : s.macros) {
            code.push_back(Name(m.name) + "\tMACRO\t" + Name(m.parameters));
            code.push_back(kMacroBody);
            code.push_back("ENDM");
            code.push_back(kLongSeparator);
        }
    // Segment declarations.
    static constexpr struct {
        SegmentType type;
        const char* kind;
        const char* reservation;
    } kDataOrder[] = {{kSegBit, "BIT", ";BitName:"},
                      {kSegIData, "IDATA", ";IDataName:"},
                      {kSegData, "DATA", ";DataName:"},
                      {kSegXData, "XDATA", ";XDataName:"}};
    for (const auto& d : kDataOrder)
        for (const SegmentRow& r : s.segments[d.type])
            code.push_back(Name(r.name) + "\tSEGMENT " + d.kind);
    for (const SegmentRow& r : s.segments[kSegCode])
        code.push_back(Name(r.name) + "\tSEGMENT CODE");
    // The condition must match the one that writes the ?STACK body below, or RSEG would name an
    // undeclared segment.
    if (anyInit || reset) code.push_back("?STACK\tSEGMENT IDATA");
    if (anySeg || anyInit || reset) code.push_back(kLongSeparator);
    // Data segment bodies.
    bool inDataSegment = false;
    for (const auto& d : kDataOrder) {
        const auto& list = s.segments[d.type];
        for (const SegmentRow& r : list) {
            code.push_back(Line("RSEG", Name(r.name)));
            // The reservation text starts with a semicolon, so the line is an assembler comment, a
            // pattern for the user to fill in; it reserves nothing.
            code.push_back(d.reservation + (d.type == kSegBit ? Line("DBIT", "1") : Line("DS", "1")));
            inDataSegment = true;
        }
        if (!list.empty()) code.push_back("");
    }
    if (anyInit || reset) {
        code.push_back(Line("RSEG", "?STACK"));
        code.push_back(Line("DS", "1"));
        code.push_back(kLongSeparator);
        code.push_back(Line("CSEG", "AT\t0000H"));
        inDataSegment = false;
    } else if (s.segments[kSegCode].empty() && anySeg) {
        code.push_back(Line("CSEG", ""));
        inDataSegment = false;
    }
    if (reset) {
        code.push_back(Line("ORG", "0000H"));
        code.push_back(Line("JMP", "START"));
        code.push_back("");
    }
    // Vectors: they must land in the code space, never after a data segment's body.
    if (anyRouting && inDataSegment) code.push_back(Line("CSEG", ""));
    for (int x = 0; x < kSourceCount; ++x) {
        const SourceSettings& src = s.sources[x];
        if (!src.routing) continue;
        // Group 0 means no USING line; group 1 gives USING 0, group 2 USING 1.
        if (src.regGroup > 0) code.push_back(Line("USING", std::to_string(src.regGroup - 1)));
        code.push_back(Line("ORG", kSources[x].vector));
        // A jump takes at most three bytes, so it fits the eight-byte gap between vectors. The
        // handler bodies wait for the next loop, after the last vector, where they can grow
        // freely.
        code.push_back(Line("JMP", kSources[x].routine));
        code.push_back("");
    }
    for (int x = 0; x < kSourceCount; ++x) {
        if (!s.sources[x].routing) continue;
        code.push_back(std::string(kSources[x].routine) + ":");
        code.push_back(kCodeHere);
        code.push_back("\tRETI");
        code.push_back("");
    }
    // Code segment bodies.
    if (!s.segments[kSegCode].empty()) {
        for (const SegmentRow& r : s.segments[kSegCode]) {
            // The last segment selected here stays current, so the initialisation and start-up
            // code below goes into it.
            code.push_back(Line("RSEG", Name(r.name)));
            code.push_back(kCodeHere);
        }
        code.push_back("");
    }
    // Initialisation routines.
    for (int x = 0; x < kSourceCount; ++x)
        if (s.sources[x].program) InitLines(s, x, code);
    // Start-up code.
    if (reset) {
        code.push_back("START:");
        code.push_back(Line("MOV", "R0,#7FH"));
        code.push_back(Line("CLR", "A"));
        code.push_back(Line("MOV", "@R0,A"));
        // $-1 is the one-byte MOV before it, so the loop clears internal RAM from 7FH down to 01H
        // and ends when R0 reaches 0.
        code.push_back(Line("DJNZ", "R0,$-1"));
        // CALL raises SP before it stores, so starting one below ?STACK puts the first byte at
        // ?STACK itself. This has to precede the calls.
        code.push_back(Line("MOV", "SP,#?STACK-1"));
        for (int x = 0; x < kSourceCount; ++x)
            if (s.sources[x].program) code.push_back(Line("CALL", kSources[x].init));
        code.push_back("LOOP:");
        code.push_back(kCodeHere);
        code.push_back(Line("JMP", "LOOP"));
        code.push_back("");
    }
    code.push_back(Line("END", ""));

    // The header: what other modules may call.
    if (s.includeInc && (anyInit || anyRouting)) {
        auto& head = g.head;
        head.push_back("$IF _" + base + "_");
        // Writes the same label list for both branches, so they can't drift apart: PUBLIC
        // INIT_INT0 in one, EXTRN CODE(INIT_INT0) in the other.
        auto labels = [&](const char* prefix, const char* suffix) {
            for (int x = 0; x < kSourceCount; ++x) {
                if (s.sources[x].program) head.push_back(prefix + std::string(kSources[x].init) + suffix);
                if (s.sources[x].routing) head.push_back(prefix + std::string(kSources[x].routine) + suffix);
            }
        };
        labels("PUBLIC ", "");
        head.push_back("$ELSE");
        labels("EXTRN CODE(", ")");
        head.push_back("$ENDIF");
    }
    return g;
}

} // namespace kiv::scaffold
