#pragma once
// Where things are: the program folder, the user's folders, and the forms a
// path takes in memory ('/') and in the system's stored files ('\').
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// The program folder: $KIVORA_PROGRAM_DIR when set and not empty, else the
// folder of the running executable. No trailing '/'.
std::string ProgramDir();

// The user's folders, from the XDG variables with the usual fall-backs under
// $HOME. No trailing '/'.
std::string HomeDir();
std::string ConfigHome();      // $XDG_CONFIG_HOME or ~/.config
std::string DataHome();        // $XDG_DATA_HOME or ~/.local/share
std::string CacheHome();       // $XDG_CACHE_HOME or ~/.cache
std::string RuntimeDir();      // $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp
std::string KivoraConfigDir(); // ConfigHome()/kivora
// The user's desktop folder (XDG_DESKTOP_DIR of ConfigHome()/user-dirs.dirs,
// else ~/Desktop) as ExistingFolderFor gives it: the home folder when there
// is no desktop. A folder to start a file dialog in.
std::string DesktopDir();

// Creates a folder and its missing parents (mode 0777 less umask). True when
// the folder exists afterwards.
bool MakeFolders(const std::string& path);

// The folder to work in: configured (an absolute path), made with its missing
// parents when it does not exist yet; the home folder when configured is
// empty or relative or cannot be made.
std::string MakeWorkFolder(std::string_view configured);

// Where a file dialog starts for initial: initial when it is a folder, else
// its nearest parent that exists; the home folder for an empty or relative
// path, or when only the root is left. A dialog started in a missing folder
// would put its name into the file-name box.
std::string ExistingFolderFor(std::string_view initial);

// The Linux name of a file the system knows by a fixed Windows name: ".dll"
// becomes ".so" and ".exe" is dropped (extensions compared ignoring case);
// other names are unchanged. "Prefpanel.dll" -> "Prefpanel.so", "QAS.EXE" -> "QAS".
std::string MapFixedFileName(std::string_view name);

// Finds a file known by a fixed name in folder: the mapped name
// (MapFixedFileName) looked up ignoring case. Nothing when it is absent.
std::optional<std::string> FindFixedFile(const std::string& folder, std::string_view name);

// Stored form <-> memory form. Only single-byte separators are changed: a
// 0x5C that is the second byte of a GBK character stays.
std::string ToStoredPath(std::string_view path);   // '/' -> '\'
std::string FromStoredPath(std::string_view path); // '\' -> '/'

// The current working folder ("" when it cannot be read).
std::string CurrentDir();

// Lexical normalisation: collapses "//" and ".", resolves ".." against the
// parts before it (a leading ".." of a relative path stays, ".." at the root
// is the root), removes a trailing '/'. "" stays "".
std::string NormalizePath(std::string_view path);

// path made absolute against base (CurrentDir() when base is empty) and
// normalised. Symbolic links are not resolved.
std::string MakeAbsolute(std::string_view path, std::string_view base = {});

// Whole paths compare exactly after MakeAbsolute.
bool SamePath(std::string_view a, std::string_view b);

std::string JoinPath(std::string_view folder, std::string_view name);
std::string FileNameOf(std::string_view path); // after the last '/'
std::string FolderOf(std::string_view path);   // before the last '/' ("" if none, "/" for the root)

// The extension with its dot (".asm"), "" when the file name has none. A
// leading dot of the file name does not start an extension.
std::string ExtensionOf(std::string_view path);
// Compares the extension of path with ext (given with or without the dot)
// ignoring ASCII case.
bool HasExtension(std::string_view path, std::string_view ext);
// path with its extension replaced by ext (with the dot; "" removes it).
std::string ReplaceExtension(std::string_view path, std::string_view ext);

// A side file of the project whose System folder is systemFolder (".bpf",
// ".bmf", ".wf"): in that folder, named after the project folder that holds
// it. "" when systemFolder is empty or the project folder has no name (a
// System folder directly under "/"). Every reader and writer finds the file
// by this rule.
std::string ProjectSideFilePath(std::string_view systemFolder, std::string_view extension);

} // namespace kiv
