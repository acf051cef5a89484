#pragma once
// The name tables the viewers share: scope kinds, memory spaces and types.
// A code beyond its table has no name ("") and is never used as an index.
#include <string_view>

namespace kiv::symscope {

std::string_view ScopeKindName(int kind); // 0 local, 1 module, 2 public
std::string_view SpaceName(int space);    // 0 code ... 9 file
std::string_view TypeName(int type);      // 0 null ... 41 address; 13-31 empty
// What follows a symbol's type name: "()" for a function, "[]" for an array,
// else nothing.
std::string_view TypeSuffix(int type);

} // namespace kiv::symscope
