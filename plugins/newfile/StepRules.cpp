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
    static constexpr std::string_view kRegisters[] = {"A",   "B",   "C",   "AB",  "DPTR", "PC", "R0",  "R1",
                                                      "R2",  "R3",  "R4",  "R5",  "R6",   "R7", "AR0", "AR1",
                                                      "AR2", "AR3", "AR4", "AR5", "AR6",  "AR7"};
    for (std::string_view r : kRegisters)
        if (upper == r) return true;
    return plugin::IsAsmWord(upper);
}

} // namespace

int SerialSCON(int mode, bool receive, bool multiprocessor) {
    int v = 0;
    if (mode < 0 || mode > 3) mode = 0;
    v = (mode & 2) ? plugin::SetBit(v, 7) : plugin::ClearBit(v, 7);
    v = (mode & 1) ? plugin::SetBit(v, 6) : plugin::ClearBit(v, 6);
    v = multiprocessor ? plugin::SetBit(v, 5) : plugin::ClearBit(v, 5);
    v = receive ? plugin::SetBit(v, 4) : plugin::ClearBit(v, 4);
    return v;
}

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
        baud = hz / (doubled ? 32 : 64);
        break;
    default:
        break;
    }
    return std::llround(baud);
}

const char* CrystalText(int tag) {
    static constexpr const char* kTexts[] = {"11.0592", "22.1184", "12", "24"};
    return tag >= 0 && tag < 4 ? kTexts[tag] : nullptr;
}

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

bool IsNameChar(char c, bool allowQuestionMark) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (allowQuestionMark && c == '?');
}

bool IsValidBaseName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!IsNameChar(c, false)) return false;
    return true;
}

bool IsIdentifierList(std::string_view text, bool allowEmpty) {
    const std::string all = plugin::Trim(text);
    if (all.empty()) return allowEmpty;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = all.find(',', start);
        const std::string field = plugin::Trim(std::string_view(all).substr(start, comma - start));
        if (field.empty() || !plugin::IsAsmIdentifier(field)) return false;
        if (IsAsmReserved(GbkUpperAscii(field))) return false;
        for (char c : field)
            if (c == ' ' || c == '\t') return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

NameProblem CheckAsmName(std::string_view name, const std::vector<std::string>& others) {
    const std::string n = plugin::Trim(name);
    if (n.empty()) return NameProblem::Empty;
    if (!plugin::IsAsmIdentifier(n)) return NameProblem::Syntax;
    const std::string upper = GbkUpperAscii(n);
    if (IsAsmReserved(upper) || IsGeneratedAsmLabel(upper)) return NameProblem::Reserved;
    for (const std::string& o : others)
        if (GbkEqualNoCase(plugin::Trim(o), n)) return NameProblem::Duplicate;
    return NameProblem::None;
}

NameProblem CheckCName(std::string_view name, const std::vector<std::string>& others, bool mainFunction) {
    const std::string n = plugin::Trim(name);
    if (n.empty()) return NameProblem::Empty;
    if (!plugin::IsCIdentifier(n)) return NameProblem::Syntax;
    if (plugin::IsCWord(n) || IsGeneratedCName(n, mainFunction)) return NameProblem::Reserved;
    for (const std::string& o : others)
        if (plugin::Trim(o) == n) return NameProblem::Duplicate;
    return NameProblem::None;
}

SettingsProblem CheckAsmSettings(const Settings& s) {
    if (!IsValidBaseName(plugin::Trim(s.baseName))) return {0, "name"};
    if (s.includeInc && s.includeSet && !IsIdentifierList(s.setText, true)) return {2, "set"};
    if (s.includeInc && s.includeReSet && !IsIdentifierList(s.reSetText, true)) return {2, "reset"};
    std::vector<std::string> names;
    if (s.defineMacro)
        for (const MacroRow& m : s.macros) {
            if (CheckAsmName(m.name, names) != NameProblem::None) return {2, m.name};
            if (!IsIdentifierList(m.parameters, true)) return {2, m.parameters};
            names.push_back(m.name);
        }
    for (const auto& list : s.segments)
        for (const SegmentRow& r : list) {
            if (CheckAsmName(r.name, names) != NameProblem::None) return {3, r.name};
            names.push_back(r.name);
        }
    return {};
}

SettingsProblem CheckCSettings(const Settings& s) {
    if (!IsValidBaseName(plugin::Trim(s.baseName))) return {0, "name"};
    std::vector<std::string> functions, globals;
    for (const CRow& row : s.rows) {
        auto& same = row.function ? functions : globals;
        if (CheckCName(row.name, same, s.mainFunction) != NameProblem::None) return {3, row.name};
        same.push_back(plugin::Trim(row.name));
        std::vector<std::string> locals;
        for (const CVariableRow& v : row.locals) {
            if (CheckCName(v.name, locals, s.mainFunction) != NameProblem::None) return {3, v.name};
            locals.push_back(plugin::Trim(v.name));
        }
    }
    return {};
}

} // namespace kiv::scaffold
