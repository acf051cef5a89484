/*
 * Turns numeric scope, space and type codes into display names by using each code as a position in
 * a table. The order of the entries is therefore part of their meaning: inserting one in the
 * middle renames every code after it.
 */
#include "plugins/symbols/OperateTable.h"

#include "abi/DebugTypeNames.h"

#include <array>

namespace kiv::symscope {

namespace {

constexpr std::array<std::string_view, 3> kScopeKinds = {"local", "module", "public"};
constexpr std::array<std::string_view, 10> kSpaces = {"code",   "xdata", "data",  "idata", "bit",
                                                      "number", "const", "stack", "pdata", "file"};

// N comes from the table itself, so the limit follows its size: code 3 against the three scope
// kinds gives an empty view.
template <std::size_t N> std::string_view Lookup(const std::array<std::string_view, N>& table, int code) {
    return code >= 0 && std::size_t(code) < N ? table[std::size_t(code)] : std::string_view{};
}

} // namespace

std::string_view ScopeKindName(int kind) {
    return Lookup(kScopeKinds, kind);
}
std::string_view SpaceName(int space) {
    return Lookup(kSpaces, space);
}
std::string_view TypeName(int type) {
    return Lookup(kDebugTypeNames, type);
}
std::string_view TypeSuffix(int type) {
    return type == WATCH_TYPE_FUNCTION ? "()" : type == WATCH_TYPE_ARRAY ? "[]" : "";
}

} // namespace kiv::symscope
