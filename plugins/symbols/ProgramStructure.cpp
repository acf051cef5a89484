/*
 * Works out where scopes belong in the program tree and formats the text of scope and variable
 * rows. The depth that PlaceScopes assigns is passed to the line builders, which narrow the name
 * column by two characters per level. Both builders read their 16-bit addresses from fixed byte
 * offsets in the symbol records, so they depend on the exact layout of those records.
 */
#include "plugins/symbols/ProgramStructure.h"

#include "platform/core/Gbk.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/symbols/OperateTable.h"
#include "plugins/symbols/VariableTexts.h"

#include <cstdio>
#include <cstring>

namespace kiv::symscope {

namespace {

std::string Address(unsigned value, int hexDisplay) {
    char text[16];
    std::snprintf(text, sizeof text, hexDisplay == 1 ? "0x%04X" : "%04XH", value);
    return text;
}

// Over 20 characters: the first 17 (never half a two-byte character) and "...".
std::string ShortName(std::string name) {
    // Sizes are in bytes, so ten two-byte characters still fit. If byte 17 falls inside a
    // character that starts at 16, the result is 16 bytes plus the dots.
    if (name.size() > 20) {
        std::size_t cut = 17;
        if (!IsGbkCharBoundary(name, cut)) cut = GbkCharStart(name, cut);
        name = name.substr(0, cut) + "...";
    }
    return name;
}

} // namespace

// Levels 1, 2, 3, 2, 4 give parents -1, 0, 1, 0, 3 and depths 1, 2, 3, 2, 3: the last scope skips
// a level and is placed just one below its predecessor.
std::vector<ScopePlace> PlaceScopes(const std::vector<int>& levels) {
    std::vector<ScopePlace> out;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const int level = levels[k];
        ScopePlace place;
        if (k > 0 && level > 1) {
            const int previous = int(k) - 1;
            if (out[std::size_t(previous)].depth < level - 1) {
                place = {previous, out[std::size_t(previous)].depth + 1};
            } else {
                // Up the path from the previous scope to the row one level up.
                int row = previous;
                // Depths fall by one per step down to 1, and the wanted depth lies between 1 and
                // the previous scope's, so the climb meets it.
                while (row >= 0 && out[std::size_t(row)].depth != level - 1)
                    row = out[std::size_t(row)].parent;
                if (row >= 0) place = {row, out[std::size_t(row)].depth + 1};
            }
        }
        out.push_back(place);
    }
    return out;
}

std::string ScopeLineText(const SymScopeRecord& scope, int depth, int hexDisplay) {
    std::string name =
        kiv::plugin::Trim(std::string(scope.szName, strnlen(scope.szName, sizeof scope.szName)));
    if (name.empty()) name = "[ do ]";
    std::string line = kiv::plugin::PadStringRight(' ', name, 32 - 2 * depth);
    // The width reaches 0 at depth 16; if padding leaves nothing, the whole name is used instead.
    if (line.empty()) line = name;
    std::uint16_t low, high;
    // The addresses start at odd offsets, 1 and 3, where a direct 16-bit read could be misaligned;
    // memcpy has no such requirement.
    std::memcpy(&low, reinterpret_cast<const char*>(&scope) + 1, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&scope) + 3, sizeof high);
    return line + "range scope (" + Address(low, hexDisplay) + " - " + Address(high, hexDisplay) + ")";
}

std::string VariableLineText(const SymVariableRecord& v, int parentDepth, int hexDisplay) {
    const std::string name = ShortName(FieldText(v.szName));
    std::string line = kiv::plugin::PadStringRight(' ', name, 30 - 2 * parentDepth);
    if (line.empty()) line = kiv::plugin::Trim(name);
    line += std::string(TypeName(v.nType));
    line += TypeSuffix(v.nType);
    std::uint16_t address;
    // The address occupies bytes 67 and 68 of the record, again an odd offset.
    std::memcpy(&address, reinterpret_cast<const char*>(&v) + 67, sizeof address);
    const std::string space(SpaceName(v.nSpace));
    char text[16];
    std::snprintf(text, sizeof text, hexDisplay == 1 ? "(0x%04X)" : "(%04XH)", unsigned(address));
    return line + " " + space + text;
}

} // namespace kiv::symscope
