#pragma once
// The environment store: a versioned binary file holding the fields the
// environment keeps, never a record that holds pointers.
//
// Layout (little-endian):
//   "KIVENV\r\n"              8 bytes, magic
//   u32 version               kStoreVersion
//   u32 section count         n
//   n x {u32 id, u32 size}    the section directory: each record's size
//   u32 CRC-32                of every byte after this field
//   the n sections' bytes, in directory order
// A store is taken only as a whole: a wrong magic, version, section id or
// size, a missing or repeated section, trailing bytes or a checksum mismatch
// make it unusable.
#include <string>
#include <string_view>

#include "abi/GlobalData.h"

namespace kiv::env {

inline constexpr std::uint32_t kStoreVersion = 1;

// $XDG_CONFIG_HOME/kivora/environment.dat
std::string StorePath();

// The store's bytes for the kept fields of g. Null slots are stored as zero.
std::string SerializeStore(const GLOBALDATA& g);

// Copies a valid store into the kept fields of g; false, with g untouched,
// when data is not a valid store. Counts are clamped to their tables and
// every text field is NUL-terminated within its size.
bool ParseStore(std::string_view data, GLOBALDATA& g);

} // namespace kiv::env
