/*
 * Computes the serial port values, decides which serial controls are enabled, and checks the names
 * and lists the user typed. CheckAsmSettings and CheckCSettings walk a whole settings record in
 * step order and stop at the first problem, returning its position with a finished message. They
 * rely on the single-name checks, which in turn ask the two generators which names they write
 * themselves. No function here keeps state between calls.
 */
#include "plugins/newfile/StepRules.h"

#include <cmath>
#include <cstdlib>

#include "plugin-common/ModuleDefine.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/newfile/AsmGenerator.h"
#include "plugins/newfile/CGenerator.h"
#include "platform/core/Gbk.h"

namespace kiv::scaffold {
namespace {

// Register names the assembler reserves beside its words.
bool IsAsmReserved(const std::string& upper) {
    // The comparison is exact, so the caller must pass the name in upper case.
    static constexpr std::string_view kRegisters[] = {"A",   "B",   "C",   "AB",  "DPTR", "PC", "R0",  "R1",
                                                      "R2",  "R3",  "R4",  "R5",  "R6",   "R7", "AR0", "AR1",
                                                      "AR2", "AR3", "AR4", "AR5", "AR6",  "AR7"};
    for (std::string_view r : kRegisters)
        if (upper == r) return true;
    return plugin::IsAsmWord(upper);
}

} // namespace

// Mode bit 1 goes to SCON bit 7 and mode bit 0 to bit 6. Mode 1 with reception on and
// multiprocessor off gives 0x40 + 0x10 = 0x50.
int SerialSCON(int mode, bool receive, bool multiprocessor) {
    int v = 0;
    if (mode < 0 || mode > 3) mode = 0;
    v = (mode & 2) ? plugin::SetBit(v, 7) : plugin::ClearBit(v, 7);
    v = (mode & 1) ? plugin::SetBit(v, 6) : plugin::ClearBit(v, 6);
    v = multiprocessor ? plugin::SetBit(v, 5) : plugin::ClearBit(v, 5);
    v = receive ? plugin::SetBit(v, 4) : plugin::ClearBit(v, 4);
    return v;
}

// For 11.0592 MHz, reload FD, mode 1 and no doubling: 11059200 / 12 = 921600, divided by 256 - 253
// = 3 gives 307200, and divided by 32 gives 9600. Rounding at the end absorbs the small error of
// the float crystal value.
long long BaudRate(std::string_view crystalMHz, std::string_view reload, int mode, bool doubled) {
    float f = 0;
    if (plugin::IsFloatText(crystalMHz)) f = std::strtof(plugin::Trim(crystalMHz).c_str(), nullptr);
    const int r = plugin::Trim(reload).empty() ? 0 : plugin::HexStrToInt(reload);
    const double hz = double(f) * 1000000.0;
    double baud = 0;
    switch (mode) {
    case 0:
        baud = hz / 12;
        break;
    case 1:
    case 3:
        // 256 - r is never 0 for a byte; a larger text wraps to a byte first.
        baud = hz / 12 / (256 - (r & 0xFF)) / (doubled ? 16 : 32);
        break;
    case 2:
        // Mode 2 ignores the reload and depends on the crystal alone: 12 MHz gives 187500, or
        // 375000 when doubled.
        baud = hz / (doubled ? 32 : 64);
        break;
    default:
        break;
    }
    return std::llround(baud);
}

const char* CrystalText(int tag) {
    static constexpr const char* kTexts[] = {"11.0592", "22.1184", "12", "24"};
    // Any other tag returns null, so the caller must test the result before using it as text.
    return tag >= 0 && tag < 4 ? kTexts[tag] : nullptr;
}

// Without serial initialisation everything stays disabled. The reload box needs both a mode that
// uses timer 1 and the checked baud option, so a check left over from mode 1 does not open it in
// mode 2.
SerialEnabling SerialControls(const SerialState& st) {
    SerialEnabling e;
    if (!st.init) return e;
    e.modeList = true;
    e.receive = e.multiprocessor = e.baudDouble = st.mode != 0;
    e.crystalRadios = true;
    e.crystalWhite = st.otherCrystal;
    e.baudMaker = st.mode == 1 || st.mode == 3;
    e.reloadEditable = e.baudMaker && st.baudMaker;
    return e;
}

// Explicit ASCII ranges keep the answer independent of the locale and refuse the high bytes of GBK
// text.
bool IsNameChar(char c, bool allowQuestionMark) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (allowQuestionMark && c == '?');
}

// A leading digit is allowed, unlike in an identifier.
bool IsValidBaseName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!IsNameChar(c, false)) return false;
    return true;
}

// For "foo, bar" the first field ends at the comma at index 3, and the next search starts at 4.
// The blank before bar is trimmed away. "foo," is refused because the field after its comma is
// empty.
bool IsIdentifierList(std::string_view text, bool allowEmpty) {
    const std::string all = plugin::Trim(text);
    if (all.empty()) return allowEmpty;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = all.find(',', start);
        // Without a further comma the length is computed from npos and is huge; substr cuts it at
        // the end of the text.
        const std::string field = plugin::Trim(std::string_view(all).substr(start, comma - start));
        if (field.empty() || !plugin::IsAsmIdentifier(field)) return false;
        if (IsAsmReserved(GbkUpperAscii(field))) return false;
        for (char c : field)
            if (c == ' ' || c == '\t') return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The checks run from the most basic to the most specific, and the first failure is the answer.
// Reserved words and generated labels are looked up in upper case, so dptr is refused like DPTR.
NameProblem CheckAsmName(std::string_view name, const std::vector<std::string>& others) {
    const std::string n = plugin::Trim(name);
    if (n.empty()) return NameProblem::Empty;
    if (!plugin::IsAsmIdentifier(n)) return NameProblem::Syntax;
    const std::string upper = GbkUpperAscii(n);
    if (IsAsmReserved(upper)) return NameProblem::Reserved;
    if (IsGeneratedAsmLabel(upper)) return NameProblem::Generated;
    // The name under test must not be in the list itself, or it would be reported as its own
    // duplicate.
    for (const std::string& o : others)
        if (GbkEqualNoCase(plugin::Trim(o), n)) return NameProblem::Duplicate;
    return NameProblem::None;
}

// Case matters here, so Count and count may stand side by side, while the assembler check treats
// them as one name.
NameProblem CheckCName(std::string_view name, const std::vector<std::string>& others, bool mainFunction) {
    const std::string n = plugin::Trim(name);
    if (n.empty()) return NameProblem::Empty;
    if (!plugin::IsCIdentifier(n)) return NameProblem::Syntax;
    if (plugin::IsCWord(n)) return NameProblem::Reserved;
    if (IsGeneratedCName(n, mainFunction)) return NameProblem::Generated;
    for (const std::string& o : others)
        if (plugin::Trim(o) == n) return NameProblem::Duplicate;
    return NameProblem::None;
}

std::string NameProblemText(NameKind kind, NameProblem problem, std::string_view name) {
    // Indexed by the NameKind value, so the order must match that enum.
    static constexpr const char* kWhat[] = {"文件名", "宏名", "段名", "函数名", "变量名"};
    const std::string what = kWhat[int(kind)];
    // The name arrives in GBK but the message is assembled in UTF-8. It is converted here, and the
    // finished text goes back to GBK once at the end.
    const std::string quoted = "“" + GbkToUtf8(plugin::Trim(name)) + "”";
    const bool assembly = kind == NameKind::Macro || kind == NameKind::Segment;
    std::string text;
    switch (problem) {
    case NameProblem::None:
        return {};
    case NameProblem::Empty:
        text = "请输入" + what;
        break;
    case NameProblem::Syntax:
        if (kind == NameKind::Function) return Utf8ToGbk("无效的函数名");
        if (kind == NameKind::Variable) return Utf8ToGbk("无效的变量名");
        text = what + quoted + "无效：" +
               (kind == NameKind::FileName ? "只能由字母、数字和下划线组成"
                                           : "只能由字母、数字、下划线和问号组成，且不能以数字开头");
        break;
    case NameProblem::Reserved:
        text = quoted + (assembly ? "是汇编语言的保留字" : "是C语言的关键字") + "，不能用作" + what;
        break;
    case NameProblem::Generated:
        if (assembly)
            text = quoted + "是向导生成的程序中的标号，不能用作" + what;
        else if (plugin::Trim(name) == "main")
            text = what + quoted + "与向导产生的main()函数重名，请换一个名字，或不选“产生main()函数”";
        else
            text = what + quoted + "与向导生成的函数重名，请换一个名字";
        break;
    case NameProblem::Duplicate:
        switch (kind) {
        case NameKind::Macro:
            text = "宏名已存在，请检查";
            break;
        case NameKind::Segment:
            text = "段名重名，请检查";
            break;
        case NameKind::Function:
            text = "函数重名，请检查";
            break;
        default:
            text = "变量重名，请检查";
        }
        break;
    }
    return Utf8ToGbk(text);
}

// An empty macro name selects the wording for a SET or RESET control; otherwise the macro is named
// and control is ignored.
std::string ListProblemText(std::string_view control, std::string_view macro) {
    const std::string whose =
        macro.empty() ? "汇编控制 " + std::string(control) + " 的参数" : "宏“" + GbkToUtf8(macro) + "”的参数";
    return Utf8ToGbk(whose + "无效：应为以逗号分隔的名字，且不能是汇编语言的保留字");
}

// Options that are switched off are skipped, so leftover text in them cannot block the wizard. The
// SET and RESET lists are checked only when the header is wanted as well.
SettingsProblem CheckAsmSettings(const Settings& s) {
    using P = SettingsProblem;
    const std::string base = plugin::Trim(s.baseName);
    if (!IsValidBaseName(base))
        return {0, P::FileName, -1, -1,
                NameProblemText(NameKind::FileName, base.empty() ? NameProblem::Empty : NameProblem::Syntax,
                                base)};
    if (s.includeInc && s.includeSet && !IsIdentifierList(s.setText, true))
        return {2, P::SetList, -1, -1, ListProblemText("SET", {})};
    if (s.includeInc && s.includeReSet && !IsIdentifierList(s.reSetText, true))
        return {2, P::ReSetList, -1, -1, ListProblemText("RESET", {})};
    // One list serves the macros and all segment sheets, so a segment may not repeat a macro's
    // name or one from another sheet. The later entry is the one reported. With macros off, their
    // names do not count.
    std::vector<std::string> names;
    if (s.defineMacro)
        for (std::size_t k = 0; k < s.macros.size(); ++k) {
            const MacroRow& m = s.macros[k];
            const NameProblem problem = CheckAsmName(m.name, names);
            if (problem != NameProblem::None)
                return {2, P::Macro, -1, int(k), NameProblemText(NameKind::Macro, problem, m.name)};
            if (!IsIdentifierList(m.parameters, true))
                return {2, P::Macro, -1, int(k), ListProblemText({}, plugin::Trim(m.name))};
            // Added only after the row has passed, so each name is compared just with those before
            // it.
            names.push_back(m.name);
        }
    for (int t = 0; t < kSegmentTypes; ++t)
        for (std::size_t k = 0; k < s.segments[t].size(); ++k) {
            const SegmentRow& r = s.segments[t][k];
            const NameProblem problem = CheckAsmName(r.name, names);
            if (problem != NameProblem::None)
                return {3, P::Segment, t, int(k), NameProblemText(NameKind::Segment, problem, r.name)};
            names.push_back(r.name);
        }
    return {};
}

// A problem's list is the index under the root and its row is the local variable, or -1 for the
// entry itself. A bad second local in the first function gives list 0 and row 1.
SettingsProblem CheckCSettings(const Settings& s) {
    using P = SettingsProblem;
    const std::string base = plugin::Trim(s.baseName);
    if (!IsValidBaseName(base))
        return {0, P::FileName, -1, -1,
                NameProblemText(NameKind::FileName, base.empty() ? NameProblem::Empty : NameProblem::Syntax,
                                base)};
    std::vector<std::string> functions, globals;
    for (std::size_t k = 0; k < s.rows.size(); ++k) {
        const CRow& row = s.rows[k];
        auto& same = row.function ? functions : globals;
        const NameProblem problem = CheckCName(row.name, same, s.mainFunction);
        if (problem != NameProblem::None)
            return {
                3, P::CRow, int(k), -1,
                NameProblemText(row.function ? NameKind::Function : NameKind::Variable, problem, row.name)};
        same.push_back(plugin::Trim(row.name));
        // Starts empty for each row, so two functions may both have a local named i.
        std::vector<std::string> locals;
        for (std::size_t j = 0; j < row.locals.size(); ++j) {
            const CVariableRow& v = row.locals[j];
            // Locals are compared only with earlier locals of the same row, but generated names
            // are refused for them too.
            const NameProblem local = CheckCName(v.name, locals, s.mainFunction);
            if (local != NameProblem::None)
                return {3, P::CRow, int(k), int(j), NameProblemText(NameKind::Variable, local, v.name)};
            locals.push_back(plugin::Trim(v.name));
        }
    }
    return {};
}

} // namespace kiv::scaffold
