#pragma once
// The exports of the new-file wizard plug-in (Scaffold), as the project
// library calls them by name.
//
// CreateNewFile (parameter block, buffer, kind): kind 0 starts the wizard on
// an assembly file, any other value on a C file (the user may change it). On
// entry the buffer (kNewFileWizardBuffer bytes) holds the project folder and
// a backslash; the wizard clears it, and on return it holds the new source's
// name relative to the folder ("" when cancelled), a zero byte, and the name
// of the header written with it ("" when none was written), zero-terminated.
// The wizard never writes past the buffer.
#include <cstddef>
#include <cstdint>

#include "abi/GlobalData.h"

inline constexpr std::size_t kNewFileWizardBuffer = 256;
inline constexpr char kNewFileWizardLibrary[] = "Scaffold.dll";
inline constexpr char kNewFileWizardExport[] = "CreateNewFile";

using CreateNewFileFn = void (*)(GLOBALDATA* g, char* buffer, std::int32_t kind);

// SetNewFileCheck (check, context), called before CreateNewFile: the wizard
// asks check (context, path) about each file it is about to write (the full
// path, GBK) before it writes any, and writes none while one is refused.
// check returns 1 when the project takes a file of that name, else 0, having
// told the user why. A null check (after CreateNewFile) clears it. A caller
// that does not set one gets the wizard's files unasked.
using NewFileCheckFn = std::int32_t (*)(void* context, const char* path);
using SetNewFileCheckFn = void (*)(NewFileCheckFn check, void* context);
inline constexpr char kNewFileWizardCheckExport[] = "SetNewFileCheck";
// GetFileVersion (file name, out): out (256 bytes) receives the file's version text.
using GetFileVersionFn = void (*)(const char* fileName, char* out);
// GetFileCompany: does nothing.
using GetFileCompanyFn = void (*)(std::int32_t, std::int32_t);
