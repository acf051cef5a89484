// The project's files and groups: adding, creating, removing and moving
// entries, finding included headers, and questions about a file's place.
#include <cstring>

#include "abi/Messages.h"
#include "platform/core/FileLookup.h"
#include "platform/core/Gbk.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/core/MessageBus.h"
#include "project/NewFileWizardExport.h"
#include "project/ProjectCtrl.h"
#include "project/ProjectCtrlHost.h"
#include "project/ProjectCtrlMessages.h"
#include "shared/HostHelpers.h"
#include "shared/KivoraCfgCtrl.h"
#include "shared/PathHelpers.h"

namespace {

// Entries live in one flat list, m_Group, where a group's own entry is followed by its files. A
// new file passes TestFileOnlyInGroup, which refuses duplicates, and is then inserted behind the
// last file of its group; added files, wizard files and headers found in sources all take this
// path. Some methods take a file's position within its group and turn it into a list index, others
// take the list index itself, and the two must not be mixed. After changes,
// RefreshProjectFilesChanged brings the open-file table in line with the list, drops bookmarks and
// breakpoints that lost their file, and redraws the views.
constexpr unsigned char kGroups[] = {KIV_GROUP_SOURCE, KIV_GROUP_HEADER, KIV_GROUP_LIBRARY, KIV_GROUP_OUTPUT};
constexpr std::size_t kWizardBuffer = kNewFileWizardBuffer;

// Falls back to the fixed table when no configuration is set, so callers need no null check.
const CKivoraCfgCtrl& Languages(const CKivoraCfgCtrl* cfg) {
    return cfg ? *cfg : FixedLanguageTable();
}

// An included name is read in upper case; on a file system that tells case
// apart, each part of it is matched without regard to case against what the
// folder holds. The path as it lies on disk, or "" when nothing matches.
std::string FindIncludedFile(const std::string& folder, const std::string& name) {
    std::string path = kiv::misc::CombinePath(folder, name);
    // The exact spelling wins; a folder of that name ends the search with "" and is not retried
    // without regard to case.
    if (IsPathFileExists(path.c_str())) return IsPathDirectory(path.c_str()) ? std::string() : path;
    path = folder;
    std::size_t pos = 0;
    // For "INC/REG.H" the first round may turn INC into the folder's "inc", and the second looks
    // for REG.H inside it. After the last part pos is size + 1, which ends the loop.
    while (pos <= name.size()) {
        std::size_t end = name.find('/', pos);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(pos, end - pos);
        pos = end + 1;
        // A doubled slash gives an empty part, which is skipped; "." and ".." are appended as they
        // are, since they are not names to look up.
        if (part.empty() || part == "." || part == "..") {
            if (!part.empty()) path = kiv::misc::CombinePath(path, part);
            continue;
        }
        const std::optional<std::string> match = kiv::FindFileIgnoringCase(path, part);
        if (!match) return {};
        path = *match;
    }
    // Checked once more because the last part may have matched a folder, or the name may have had
    // no real part at all.
    return IsPathFileExists(path.c_str()) && !IsPathDirectory(path.c_str()) ? path : std::string();
}

// The group a file the new-file wizard names (a name, or a path with '/')
// goes to: by its extension, whichever group's command ran; a name without
// one goes to that group.
int NewFileGroup(const std::string& name, int group) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: in "my.dir/readme" the dot is at 2 and the
    // slash at 6, so the name has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return group;
    const std::string ext = name.substr(dot);
    // Everything else with an extension lands in the source group, ".lib" and ".txt" included.
    if (kiv::GbkEqualNoCase(ext, ".h") || kiv::GbkEqualNoCase(ext, ".inc")) return KIV_GROUP_HEADER;
    return KIV_GROUP_SOURCE;
}

// A path too long for the field leaves szPath empty, so callers test its first byte before
// inserting the entry.
KivItem FileEntry(unsigned char code, const std::string& path, int language) {
    KivItem item{};
    item.nCode = code;
    KivCopyText(item.szPath, path);
    item.nFileType = static_cast<std::uint8_t>(language);
    item.nImage = 5;
    item.nBuildState = 5;
    return item;
}

} // namespace

// With the group's entry at 4 and three files at 5 to 7, the new one goes to 4 + 3 + 1 = 8. False
// when the group does not exist or the insertion fails.
bool CProjectCtrl::InsertAtGroupEnd(unsigned char groupCode, const KivItem& entry) {
    const int g = m_Group.GetItemIndex(groupCode);
    if (g < 0) return false;
    return m_Group.InsertItem(g + m_Group.GetItemChildCount(groupCode) + 1, &entry, 1) != 0;
}

// 1 means the file may be added. Sources and libraries are checked by name against both of their
// groups, so a file in one blocks its namesake in the other; any other group is checked by
// IsFullInGroup against itself alone. A null path is refused without a message.
int CProjectCtrl::TestFileOnlyInGroup(const char* path, int group, int show) {
    if (!path) return 0;
    bool refused = false;
    if (group == KIV_GROUP_SOURCE || group == KIV_GROUP_LIBRARY)
        refused =
            m_Group.IsNameInGroup(KIV_GROUP_SOURCE, path) || m_Group.IsNameInGroup(KIV_GROUP_LIBRARY, path);
    else
        refused = m_Group.IsFullInGroup(static_cast<unsigned char>(group), path) != 0;
    if (!refused) return 1;
    if (show) ProjectCtrlError(KIVPRJ_MSG_FILE_IN_PROJECT, path);
    return 0;
}

// The number in the low half of group goes into the code handed to the dialog: group 0x12 becomes
// 0xA2 for adding and 0xC2 for importing. AddFiles takes the same code apart again. The result is
// 1 whatever comes of the dialog.
int CProjectCtrl::GetAddFile(HWND owner, int group, int import) {
    if (group == -1) group = KIV_GROUP_SOURCE;
    const int number = group & 0x0F;
    GLOBALDATA* g = CustomGetGlobalData();
    const char* folder = g && g->pWorkPath ? g->pWorkPath->szDialogDir[import ? 1 : 0] : "";
    const std::string title = import ? "\xb5\xbc\xc8\xeb" : "\xcc\xed\xbc\xd3"; // 导入 / 添加
    std::vector<std::string> filters{Languages(m_pCfgCtrl).GetAllFileFilter()};
    RunAddFilesDialog(owner, folder, title, filters, (import ? 0xC0 : 0xA0) + number);
    return 1;
}

// The result is 1 even when nothing was added, so a caller that depends on a file has to look it
// up afterwards, as Translate does. Code 0xA2 leads to group 0x12.
int CProjectCtrl::AddFiles(unsigned char code, const std::vector<std::string>* files, bool remember) {
    if (!files || files->empty()) return 1;
    const auto group = static_cast<unsigned char>(0x10 | (code & 0x0F));
    const int g = m_Group.GetItemIndex(group);
    if (g < 0) return 1;
    int at = g + m_Group.GetItemChildCount(group) + 1;
    if (remember) {
        GLOBALDATA* gd = CustomGetGlobalData();
        // Stores the first file's folder in the slot GetAddFile opens from: 0 for adding, 1 for
        // importing.
        if (gd && gd->pWorkPath)
            KivCopyText(gd->pWorkPath->szDialogDir[(code & 0xF0) == 0xA0 ? 0 : 1],
                        kiv::FolderOf(kiv::misc::MemoryPath(files->front())));
    }
    for (const std::string& raw : *files) {
        const std::string path = kiv::misc::MemoryPath(raw);
        // A refused file shows its message and is skipped; the rest of the list still goes in.
        if (!TestFileOnlyInGroup(path.c_str(), group, 1)) continue;
        int language = 0;
        const int suits = Languages(m_pCfgCtrl).CheckFileLanValid(group, path.c_str(), language);
        KivItem item = FileEntry(code, path, language);
        if (item.szPath[0] == 0) continue; // too long for an entry
        // A file whose language does not suit the group is still added, but kept out of the build.
        item.bExcludeBuild = suits ? 0 : 1;
        // The position moves on only after a successful insertion, so the files keep the order of
        // the list without gaps.
        if (m_Group.InsertItem(at, &item, 1)) ++at;
    }
    return 1;
}

int CProjectCtrl::AddGivenFile(HWND owner, const char* path) {
    // The message carries the address of this member list, so the path of an earlier call has to
    // go first. With a null path the list goes out empty, which AddFiles treats as nothing to do.
    m_AddFiles.clear();
    if (path) m_AddFiles.emplace_back(path);
    SendMessage(owner, UM_ADD_FILE, 0xA1, reinterpret_cast<LPARAM>(&m_AddFiles));
    return 1;
}

int CProjectCtrl::RefreshProjectFiles() {
    const int format = GetProjectFormat();
    if (format == 0) return m_KeilProjectCtrl.RefreshKeilProjectFiles();
    return format == 1 ? 1 : 0;
}

// child is a position within the group and is translated into a list index; the overload below
// takes the list index directly.
int CProjectCtrl::RemoveFile(int group, int child, int) {
    return m_Group.DeleteItem(m_Group.GetAbsoulteIndex(static_cast<unsigned char>(group), child), 1);
}

int CProjectCtrl::RemoveFile(int index) {
    return m_Group.DeleteItem(index, 1);
}

// Both positions count within the group. A group or file that is not found gives a negative index
// and the result 0.
int CProjectCtrl::ExchangeFile(int group, int from, int to) {
    const auto code = static_cast<unsigned char>(group);
    const int source = m_Group.GetAbsoulteIndex(code, from);
    // -1 moves the file to the front: after the group's own entry.
    const int target = to == -1 ? m_Group.GetItemIndex(code) : m_Group.GetAbsoulteIndex(code, to);
    if (source < 0 || target < 0) return 0;
    return m_Group.MovItem(source, target);
}

int CProjectCtrl::ExchangeFile(int from, int to) {
    return m_Group.MovItem(from, to);
}

// The low half of nCode is the group number and the high half is kept: an entry 0xA1 moved onto
// one numbered 2 becomes 0xA2. Entries with number 4 are refused as a target. The code changes
// before the move, so the entry already carries its new group when MovItem runs.
int CProjectCtrl::ExchangeFileIgnoreGroup(int from, int to) {
    KivItem* target = m_Group.GetItem(to);
    KivItem* moving = m_Group.GetItem(from);
    if (!target || !moving || (target->nCode & 0x0F) == 4) return 0;
    moving->nCode = static_cast<unsigned char>((moving->nCode & 0xF0) | (target->nCode & 0x0F));
    return m_Group.MovItem(from, to);
}

// 0 is returned only when the wizard's library or export is missing. A name refused by the
// project, or no name at all, gives 1.
int CProjectCtrl::NewFile(int group) {
    const kiv::ModuleHandle module = kiv::LoadModule(kNewFileWizardLibrary);
    auto create = module ? kiv::FindExportAs<CreateNewFileFn>(module, kNewFileWizardExport) : nullptr;
    if (!create) {
        if (module) kiv::FreeModule(module);
        ProjectCtrlError(KIVPRJ_MSG_LIBRARY_MISSING, kNewFileWizardLibrary);
        return 0;
    }
    const std::string folder = ProjectFolder();
    char buffer[kWizardBuffer] = {};
    // The wizard's buffer holds 256 bytes: a folder that does not fit with
    // its separator is never handed over.
    if (folder.size() + 2 > kWizardBuffer) {
        kiv::FreeModule(module);
        return 1;
    }
    // A folder of 254 bytes just fits: it fills 0 to 253, the separator takes 254 and the zero
    // from the initialisation stays at 255.
    std::memcpy(buffer, folder.c_str(), folder.size());
    buffer[folder.size()] = '\\';
    // The wizard asks before it writes anything whether the project takes a
    // file of that name, so that a refused name leaves nothing on the disk.
    struct Asked {
        CProjectCtrl* ctrl;
        int group;
    } asked{this, group};
    // The lambda captures nothing so that it converts to a plain function pointer; the controller
    // and the group reach it through the context pointer instead.
    const NewFileCheckFn check = [](void* context, const char* path) -> std::int32_t {
        const auto* a = static_cast<const Asked*>(context);
        if (!path) return 0;
        const std::string file = kiv::misc::MemoryPath(path);
        return a->ctrl->TestFileOnlyInGroup(file.c_str(), NewFileGroup(file, a->group), 1);
    };
    auto setCheck = kiv::FindExportAs<SetNewFileCheckFn>(module, kNewFileWizardCheckExport);
    {
        // The inner block ends the call guard before the library is freed.
        kiv::ModuleCall call(module);
        if (call.ok()) {
            if (setCheck) setCheck(check, &asked);
            create(CustomGetGlobalData(), buffer, group - KIV_GROUP_SOURCE);
            // The check is taken back at once because asked lives on this stack frame and must not
            // be reached after the call.
            if (setCheck) setCheck(nullptr, nullptr);
        }
    }
    kiv::FreeModule(module);
    // The wizard writes into this buffer, so the last byte is forced to zero before it is read as
    // text.
    buffer[kWizardBuffer - 1] = 0;

    const std::size_t firstLen = strnlen(buffer, kWizardBuffer);
    if (firstLen == 0) return 1;
    std::string second;
    // A second name follows the first one's zero byte: with "main.c" the first length is 6, so the
    // second name starts at 7 and may take up to 249 bytes.
    if (firstLen + 1 < kWizardBuffer)
        second.assign(buffer + firstLen + 1, strnlen(buffer + firstLen + 1, kWizardBuffer - firstLen - 1));

    // The wizard may make a source with its header whichever group's command
    // ran: each name goes to the group its extension belongs to.
    auto groupOf = [group](const std::string& name) { return NewFileGroup(name, group); };
    const int firstGroup = groupOf(std::string(buffer, firstLen));
    const std::string path =
        kiv::misc::CombinePath(folder, kiv::misc::MemoryPath(std::string(buffer, firstLen)));
    // Tested again here because the check export is optional: a wizard without it has not asked.
    if (!TestFileOnlyInGroup(path.c_str(), firstGroup, 1)) return 1;

    int language = 0;
    // Only the language is wanted here; unlike in AddFiles, an unsuitable one does not exclude the
    // file from the build.
    Languages(m_pCfgCtrl).CheckFileLanValid(firstGroup, path.c_str(), language);
    KivItem entry{};
    InitKeilAsmCtrl(&entry, GetKeilProjectItem()->GetAsmCtrl());
    InitKeilC51Ctrl(&entry, GetKeilProjectItem()->GetC51Ctrl());
    // A path too long for the entry ends the call without an entry and without opening the file.
    if (!KivCopyText(entry.szPath, path)) return 1;
    entry.nFileType = static_cast<std::uint8_t>(language);
    entry.nCode = static_cast<unsigned char>(firstGroup + 0x10);
    entry.nImage = 5;
    entry.nBuildState = 5;
    InsertAtGroupEnd(static_cast<unsigned char>(firstGroup), entry);
    if (IProjectCtrlHost* host = GetProjectCtrlHost()) host->OpenDocumentFile(path.c_str());

    if (!second.empty()) {
        const int secondGroup = groupOf(second);
        const std::string header = kiv::misc::CombinePath(folder, kiv::misc::MemoryPath(second));
        // Only a file the wizard really wrote gets an entry.
        if (IsPathFileExists(header.c_str()) && !IsPathDirectory(header.c_str()) &&
            TestFileOnlyInGroup(header.c_str(), secondGroup, 1)) {
            // The second file starts from the first one's entry, so it takes over its language and
            // build settings; path and code are replaced.
            KivItem copy = entry;
            if (KivCopyText(copy.szPath, header)) {
                copy.nCode = static_cast<unsigned char>(secondGroup + 0x10);
                InsertAtGroupEnd(static_cast<unsigned char>(secondGroup), copy);
            }
        }
    }
    return 1;
}

void CProjectCtrl::AutoSearchHeadFile() {
    // Paths and languages are copied out before anything is inserted, so the new header entries
    // cannot disturb the loop. Since only this list is read, headers included by other headers are
    // not followed.
    std::vector<std::pair<std::string, int>> sources;
    const int n = m_Group.GetItemChildCount(KIV_GROUP_SOURCE);
    for (int k = 0; k < n; ++k)
        if (const KivItem* item = m_Group.GetItem(KIV_GROUP_SOURCE, k))
            sources.emplace_back(item->szPath, item->nFileType);

    static constexpr char kOpen[] = "\"'<(";
    static constexpr char kClose[] = "\"'>)";
    for (const auto& [source, language] : sources) {
        CustomBuff buff = CustomReadFileToBuff(source.c_str());
        if (!buff) continue;
        std::string text(reinterpret_cast<const char*>(buff.get()));
        // Folding to upper case lets one search find the word in any spelling. The names are
        // folded with it, which is why FindIncludedFile has to match without regard to case.
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        std::vector<std::string> names;
        std::size_t pos = 0;
        while ((pos = text.find("INCLUDE", pos)) != std::string::npos) {
            const std::size_t found = pos;
            // The mark must stand directly before the word, with nothing but blanks and tabs ahead
            // of it on the line: "  #INCLUDE" counts, "//#INCLUDE" does not.
            bool counted = found > 0 && (text[found - 1] == '$' || text[found - 1] == '#');
            if (counted) {
                std::size_t b = found - 1;
                while (b > 0 && text[b - 1] != '\n') {
                    --b;
                    if (text[b] != ' ' && text[b] != '\t') {
                        counted = false;
                        break;
                    }
                }
            }
            if (counted) {
                std::size_t p = found + 7;
                while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
                    ++p;
                // The zero test is needed because strchr would also find the terminator of kOpen
                // and give an index past the brackets.
                const char* opener = p < text.size() && text[p] ? std::strchr(kOpen, text[p]) : nullptr;
                if (opener) {
                    // Both strings list the pairs in the same order, so '<' at index 2 is closed
                    // by '>' at index 2.
                    const char closer = kClose[opener - kOpen];
                    std::size_t e = p + 1;
                    while (e < text.size() && text[e] != closer && text[e] != '\r' && text[e] != '\n')
                        ++e;
                    // A name not closed on its own line is dropped.
                    if (e < text.size() && text[e] == closer) {
                        std::string name = text.substr(p + 1, std::min<std::size_t>(e - p - 1, 255));
                        if (!name.empty()) names.push_back(name);
                    }
                }
            }
            // The search goes on at the next line, so a line gives at most one name; a last line
            // without a line feed ends it.
            const std::size_t lf = text.find('\n', found);
            if (lf == std::string::npos) break;
            pos = lf + 1;
        }
        const std::string folder = kiv::FolderOf(source);
        for (const std::string& name : names) {
            // Names are looked for relative to the source's own folder; one not found there is
            // passed over in silence.
            const std::string path = FindIncludedFile(folder, kiv::misc::MemoryPath(name));
            if (path.empty()) continue;
            // No message here, because several sources often include the same header.
            if (!TestFileOnlyInGroup(path.c_str(), KIV_GROUP_HEADER, 0)) continue;
            KivItem entry = FileEntry(KIV_FILE_HEADER, path, language);
            if (entry.szPath[0]) InsertAtGroupEnd(KIV_GROUP_HEADER, entry);
        }
    }
}

int CProjectCtrl::IsFileInSourceGroup(const char* path) {
    return path && m_Group.IsFullInGroup(KIV_GROUP_SOURCE, path) ? 1 : 0;
}

int CProjectCtrl::IsFileInProject(const char* path) {
    int group = 0;
    return IsFileInProject(path, group) >= 0 ? 1 : 0;
}

// Returns the position within the group, not the list index, and sets group to the first group in
// kGroups order that holds the file. On -1 group keeps its old value.
int CProjectCtrl::IsFileInProject(const char* path, int& group) {
    if (!path) return -1;
    for (unsigned char g : kGroups) {
        const int k = m_Group.GetIndexFullInGroup(g, path);
        if (k >= 0) {
            group = g;
            return k;
        }
    }
    return -1;
}

int CProjectCtrl::GetLanguageInSourceGroup(const char* path) {
    const KivItem* item = path ? m_Group.GetItem(path, KIV_GROUP_SOURCE) : nullptr;
    return item ? item->nFileType : -1;
}

// Gives 0 for a file the project does not hold, whereas GetLanguageInSourceGroup gives -1; callers
// that must tell the two apart need a lookup of their own.
int CProjectCtrl::GetLanguageInProject(const char* path) {
    if (!path) return 0;
    for (unsigned char g : kGroups)
        if (const KivItem* item = m_Group.GetItem(path, g)) return item->nFileType;
    return 0;
}

// The type sits in the low part and the build flag above it: type 3 gives 0x20003 when built and
// 0x10003 when excluded. A file outside the source group gives -1.
void CProjectCtrl::GetEdirFileAttr(const char* path, long* attr) {
    if (!attr) return;
    const KivItem* item = path ? m_Group.GetItem(path, KIV_GROUP_SOURCE) : nullptr;
    if (!item) {
        *attr = -1;
        return;
    }
    *attr = (item->bExcludeBuild ? 0x10000L : 0x20000L) + item->nFileType;
}

// With a null list this only counts. Otherwise the paths are appended, so whatever the list
// already held stays.
int CProjectCtrl::GetAllSourceFiles(std::vector<std::string>* out) {
    const int n = m_Group.GetItemChildCount(KIV_GROUP_SOURCE);
    if (!out) return n;
    for (int k = 0; k < n; ++k)
        if (const KivItem* item = m_Group.GetItem(KIV_GROUP_SOURCE, k)) out->emplace_back(item->szPath);
    return n;
}

int CProjectCtrl::IsFileInOpenFileList(const _OpenFileList* table, const char* path) {
    if (!table || !path) return 0;
    // The stored count is capped at 512 before it is used as an index.
    const int count = std::min<int>(table->nCount, 512);
    for (int i = 0; i < count; ++i) {
        const _OpenFileItem& rec = table->Items[i];
        if (kiv::GbkEqualNoCase(kiv::FieldText(rec.szPath), path)) return 1;
    }
    return 0;
}

bool CProjectCtrl::IsFileOpen(const _OpenFileList* table, const char* path) {
    return IsFileInOpenFileList(table, path) != 0;
}

int CProjectCtrl::RefreshProjectFilesChanged() {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g) return 0;
    if (_OpenFileList* table = g->pOpenFileList) {
        const int count = std::min<int>(table->nCount, 512);
        for (int i = 0; i < count; ++i) {
            _OpenFileItem& rec = table->Items[i];
            // The length is bounded by the field, so a path that fills it without a closing zero
            // is still read correctly.
            const std::string path(rec.szPath, strnlen(rec.szPath, sizeof rec.szPath));
            int group = 0;
            const int k = IsFileInProject(path.c_str(), group);
            if (k < 0) {
                rec.bInProject = 0;
                continue;
            }
            const KivItem* item = m_Group.GetItem(static_cast<unsigned char>(group), k);
            // The flag is 1 for source entries alone; a header of the project gets 0 here but
            // still has its language set.
            rec.bInProject = item && item->nCode == KIV_FILE_SOURCE ? 1 : 0;
            if (item) rec.nLanguage = item->nFileType;
        }
    }
    // Runs before the panes are told to update, so they redraw from lists already cleared of lost
    // files.
    RefreshDockFile();
    if (g->pPaneTable) {
        SendMessage(g->pPaneTable->hBookMarkWnd, UM_UPDATE_VIEW, 0, 0);
        SendMessage(g->pPaneTable->hBreakPointWnd, UM_UPDATE_VIEW, 0, 0);
    }
    SendMessage(GetMainFrameWindow(), UM_EDIT_REFRESH_VIEW, 0, 0);
    return 1;
}

void CProjectCtrl::RefreshDockFile() {
    GLOBALDATA* g = CustomGetGlobalData();
    const _OpenFileList* open = g ? g->pOpenFileList : nullptr;
    // Runs backwards so that a deletion does not shift entries still to be visited. A bookmark
    // stays while its file is open or in the source group; without an open-file table only the
    // group counts.
    for (int i = m_BookMarkList.GetSize() - 1; i >= 0; --i) {
        const CBookMarkItems* items = m_BookMarkList.GetAt(i);
        const char* file = items ? items->m_strFileName.c_str() : "";
        if (!IsFileInOpenFileList(open, file) && !IsFileInSourceGroup(file)) m_BookMarkList.DeleteAt(i);
    }
    for (int i = m_BreakPointList.GetSize() - 1; i >= 0; --i) {
        const CBreakPointItems* items = m_BreakPointList.GetAt(i);
        // Stricter than for bookmarks: a breakpoint goes as soon as its file leaves the source
        // group, even if the file is still open.
        if (!items || !IsFileInSourceGroup(items->m_strFileName.c_str())) m_BreakPointList.DeleteAt(i);
    }
}
