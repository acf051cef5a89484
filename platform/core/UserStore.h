#pragma once
// Files the system keeps beside the program and writes while it runs (the
// known-projects list, "drive.ini", the staged driver, the drivers the driver
// manager installs, "Kivora.cfg"). The program folder may be read-only and is
// shared by every user, so each user has a store of their own: reads look
// there first and in the program folder second, writes go there. Plug-ins
// are loaded only from the program folder, except the staged driver: the
// program's own copy of the configured driver, taken from the installed
// drivers (below) or else from the program folder.
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// DataHome()/kivora. No trailing '/'.
std::string UserStoreDir();

// The file called name (looked up ignoring case) in the user's store, else
// in the program folder; nothing when neither has it.
std::optional<std::string> FindStoredFile(std::string_view name);

// The path to read name from: FindStoredFile, else where the user's copy
// would be (a file that does not exist yet).
std::string StoredFileToRead(std::string_view name);

// The path to write name to: the user's copy, with the store's folder made
// first. When the user has no copy yet, the program folder's (when there is
// one and it can be read) is copied there first, so whatever a write keeps of
// the old file it keeps of that one. "" (with *error) when the folder cannot
// be made or the copy cannot be written; the program folder's file is never
// changed.
std::string StoredFileToWrite(std::string_view name, std::string* error = nullptr);

// The folder the driver manager installs drivers into (UserStoreDir()/drivers):
// the files an install file lists, copied there and nowhere else.
std::string InstalledDriversDir();

// Makes InstalledDriversDir() (and the store) when missing, and takes away
// any right of other users to change either, so that FindInstalledDriverFile
// accepts what is copied there. False when it cannot be made so.
bool MakeInstalledDriversDir();

// The file called name ("TQ38UX.dll" and ".so" alike, case ignored) of an
// installed driver, to be loaded or read as part of it: only a regular file
// of this user that no other user may change, in folders (the store and its
// drivers folder) of this user that no other user may change. Nothing
// otherwise.
std::optional<std::string> FindInstalledDriverFile(std::string_view name);

} // namespace kiv
