#pragma once
// Files the system keeps beside the program and writes while it runs (the
// known-projects list, "drive.ini", the staged driver). The program folder
// may be read-only and is shared by every user, so each user has a store of
// their own: reads look there first and in the program folder second, writes
// go there. Plug-ins are still loaded only from the program folder.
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

} // namespace kiv
