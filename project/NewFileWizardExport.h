#pragma once
// The new-file wizard's one export, as the project library calls it by name
// from the Scaffold plug-in.
//
// CreateNewFile (parameter block, buffer, kind): kind 0 asks for an assembler
// or C source (with an optional header), 1 for a header. On entry the buffer
// (kNewFileWizardBuffer bytes) holds the project folder and a backslash; the
// wizard clears it, and on return it holds the new file's name relative to
// the project folder ("" when cancelled), a zero byte, and for kind 0 the
// name of the header made with it (possibly ""), zero-terminated. The wizard
// never writes past the buffer.
#include <cstddef>
#include <cstdint>

#include "abi/GlobalData.h"

inline constexpr std::size_t kNewFileWizardBuffer = 256;
inline constexpr char kNewFileWizardLibrary[] = "Scaffold.dll";
inline constexpr char kNewFileWizardExport[] = "CreateNewFile";

using CreateNewFileFn = void (*)(GLOBALDATA* g, char* buffer, std::int32_t kind);
