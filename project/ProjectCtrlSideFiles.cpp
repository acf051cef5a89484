// The project's side files in its System folder: description (".txt"),
// open documents (".ofl"), bookmarks (".bmf"), breakpoints (".bpf") and
// watch expressions (".wf"), and the bookmark and breakpoint lists that the
// controller publishes to the editor and the panes.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "abi/MessageRecords.h"
#include "abi/Messages.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"
#include "platform/core/MessageBus.h"
#include "platform/core/MessagePump.h"
#include "project/ProjectCtrl.h"
#include "project/ProjectCtrlHost.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"
#include "shared/ValueConverters.h"

namespace {

// The trailing space is part of the prefix, so "LINE12" is no line key. KeyLine compares sizeof -
// 1 = 5 characters, leaving out the terminator; WriteLineSections builds its keys from the same
// constant.
constexpr char kLinePrefix[] = "LINE ";
// Panes 0 to 3 have a stored list, in the sections Watch0 to Watch3.
constexpr int kWatchPanes = 4;
// Bounds every index into the shared open-file table, on loading and on saving; it must not exceed
// the size of Items.
constexpr int kMaxOpenFiles = 512;

std::string WatchSection(int i) {
    return "Watch" + std::to_string(i);
}

// The line number of a "LINE n" key; false for any other key.
bool KeyLine(const std::string& key, int& line) {
    // On any false return line keeps its old value, so callers must test the result before using
    // it.
    if (key.compare(0, sizeof kLinePrefix - 1, kLinePrefix) != 0) return false;
    const std::string rest = key.substr(sizeof kLinePrefix - 1);
    // At least one digit must follow the prefix directly: "LINE -3" and "LINE  7" with two spaces
    // are refused.
    if (rest.empty() || rest[0] < '0' || rest[0] > '9') return false;
    long long value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value stays far below the limit of long long however many
        // digits the key has, and the cast to int below loses nothing.
        if (value > 0x7FFFFFFF) return false;
    }
    line = static_cast<int>(value);
    return true;
}

// Positions of the first n commas of value; false when it has fewer.
bool SplitFields(const std::string& value, int commas, std::vector<std::string>& fields, std::string& rest) {
    // With commas = 3, the value FALSE,0,0X0,"a,b" gives the fields FALSE, 0 and 0X0 and the rest
    // "a,b" with its quotes. Commas after the counted ones belong to the rest, which is why the
    // free text stands last in a stored value.
    fields.clear();
    std::size_t pos = 0;
    for (int i = 0; i < commas; ++i) {
        const std::size_t comma = value.find(',', pos);
        // On failure fields holds the parts found so far and rest is unchanged, so neither may be
        // used.
        if (comma == std::string::npos) return false;
        fields.push_back(value.substr(pos, comma - pos));
        pos = comma + 1;
    }
    rest = value.substr(pos);
    return true;
}

// Takes off one outer pair of quotes only. Quotes inside the text stay, and a lone quote character
// is returned as it is because it cannot be both ends of a pair.
std::string Unquote(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// Strips blanks and tabs at both ends; text made only of these gives an empty string.
std::string Trim(const std::string& text) {
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const std::size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// Both panes get the same message, and SendMessage returns only after they have handled it, so the
// lists must already be in their new state when this is called.
void SendToPanes(UINT message, WPARAM wParam) {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g || !g->pPaneTable) return;
    SendMessage(g->pPaneTable->hBookMarkWnd, message, wParam, 0);
    SendMessage(g->pPaneTable->hBreakPointWnd, message, wParam, 0);
}

} // namespace

// ------------------------------------------------------------------ names

static int SideFileName(const KivProject* project, const char* extension, char* out) {
    if (!out) return 0;
    // Cleared first, so a caller that ignores a 0 result still finds an empty name.
    out[0] = 0;
    const std::string path = kiv::ProjectSideFilePath(::GetProjectSysPath(project), extension);
    // A path of exactly KIV_PATH_BUFFER characters is refused too, as the copy below needs one
    // more byte for the terminator. A long path fails instead of being cut, which would name
    // another file.
    if (path.empty() || path.size() >= KIV_PATH_BUFFER) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int CProjectCtrl::GetProjectBookMarkFile(char* out) {
    return SideFileName(GetKivProject(), ".bmf", out);
}
int CProjectCtrl::GetProjectBreakPointFile(char* out) {
    return SideFileName(GetKivProject(), ".bpf", out);
}
int CProjectCtrl::GetProjectWatchFile(char* out) {
    return SideFileName(GetKivProject(), ".wf", out);
}

// Builds the description's name from the open-documents file of the same project by changing the
// extension to ".txt". The result is empty when there is no project file or either step fails, and
// both callers test for that.
static std::string DepictFile(const char* projectFile) {
    char ofl[256] = {};
    char txt[256] = {};
    if (!projectFile || !CustomGetProjectSyeOpenFile(ofl, projectFile)) return {};
    if (!PathRenameExtensionA(txt, ofl, ".txt")) return {};
    return txt;
}

// A section name of the side files: the path relative to the project
// folder when it lies there, else the full path; stored form.
static std::string SectionOf(const std::string& path, const std::string& folder, bool* inside = nullptr) {
    char rel[256] = {};
    // A negative result keeps the full path as the section name; any other result takes rel. Only
    // the result 1 counts as inside, the same test LoadOpenFileList uses when it reads the
    // sections back.
    const int r = PathRelativePathToEx(rel, path.c_str(), folder.c_str());
    if (inside) *inside = r == 1;
    return kiv::ToStoredPath(r < 0 ? path : std::string(rel));
}

// ------------------------------------------------------------ life cycle

int CProjectCtrl::LoadProjectFileList(const char* projectFile) {
    // Bookmarks and breakpoints are read before the open documents, so both lists are already
    // filled when LoadOpenFileList has the host open the files. The results are not checked: one
    // missing side file does not stop the others from loading.
    LoadBookMarkList(projectFile);
    LoadBreakPointList(projectFile);
    LoadOpenFileList(projectFile);
    LoadWatchList(projectFile);
    if (GLOBALDATA* g = CustomGetGlobalData(); g && g->pPaneTable) {
        // The pane table gets the addresses of the controller's own members, not copies. Later
        // loads refill the same objects, so the pointers stay valid for as long as this controller
        // exists.
        g->pPaneTable->pBookMarkList = &m_BookMarkList;
        g->pPaneTable->pBreakPointList = &m_BreakPointList;
    }
    RefreshDockFile();
    // Sent last, when the lists are both filled and published.
    SendToPanes(UM_UPDATE_VIEW, 0);
    return 1;
}

// Writes the four lists one after the other and returns 1 whatever each of them reports, so the
// result says nothing about the disk. The project must still be current, since the bookmark,
// breakpoint and watch files are named from GetKivProject() and not from projectFile.
int CProjectCtrl::SaveProjectFileList(const char* projectFile) {
    SaveOpenFileList(projectFile);
    SaveBookMarkList(projectFile);
    SaveBreakPointList(projectFile);
    SaveWatchList(projectFile);
    return 1;
}

// Empties the lists but leaves them published in the pane table, so the panes show empty lists
// after the update. Nothing is saved here: SaveProjectFileList has to run before this if the lists
// are to be kept.
int CProjectCtrl::CleanProjectFileList() {
    if (IProjectCtrlHost* host = GetProjectCtrlHost()) host->CloseAllDocuments();
    m_BookMarkList.ReleaseAllItems();
    m_BreakPointList.ReleaseAllItems();
    SendToPanes(UM_UPDATE_VIEW, 0);
    // The watch panes hold the closed project's expressions until emptied:
    // the next project's save would write them into its own list.
    CleanWatchList();
    return 1;
}

// ------------------------------------------------------------ description

int CProjectCtrl::LoadProjectDepict(const char* projectFile) {
    std::string text;
    const std::string file = DepictFile(projectFile);
    // A missing or unreadable file counts as an empty description, which still goes to the project
    // so that it replaces the text held before.
    if (file.empty() || !kiv::ReadWholeFile(file, text)) text.clear();
    SetProjectDepict(GetKivProject(), text.c_str(), true);
    return 1;
}

int CProjectCtrl::SaveProjectDepict(const char* projectFile) {
    const std::string file = DepictFile(projectFile);
    if (file.empty()) return 0;
    const char* text = ::GetProjectDepict(GetKivProject());
    // A cleared description is cleared on disk too.
    if (!text || !*text) return CustomDeleteFile(file.c_str(), 0);
    // The length leaves out the terminator, so the file holds just the text.
    return CustomWriteBuffLenToFile(file.c_str(), text, static_cast<int>(std::strlen(text)), 0) ? 1 : 0;
}

// ---------------------------------------------------------- open documents

int CProjectCtrl::LoadOpenFileList(const char* projectFile) {
    IProjectCtrlHost* host = GetProjectCtrlHost();
    // Documents are closed before any early return below, so they close even when the new project
    // has no list to open.
    if (host) host->CloseAllDocuments();
    GLOBALDATA* g = CustomGetGlobalData();
    char ofl[256] = {};
    if (!g || !g->pOpenFileList || !projectFile || !CustomGetProjectSyeOpenFile(ofl, projectFile)) return 1;
    kiv::PrivateProfile ini;
    // A project without this file simply opens no documents; that is no failure.
    if (!kiv::PrivateProfile::Load(ofl, ini)) return 1;
    const std::string folder = ProjectFolder();
    _OpenFileList& table = *g->pOpenFileList;
    int i = 0;
    for (const std::string& section : ini.Sections()) {
        // The limit counts accepted documents, not sections: i moves on only when a record is
        // complete, so skipped sections use up no slot.
        if (i >= kMaxOpenFiles) break;
        // Opening many documents can take long, so waiting messages are handled between them.
        // Handlers can therefore run while the table is only partly filled.
        kiv::PumpWaitingMessages();
        const std::string path = kiv::MakeAbsolute(kiv::misc::MemoryPath(section), folder);
        // Only documents of the project folder are reopened, as only those
        // are written: a damaged list must not open a device or a stranger's file.
        char rel[256] = {};
        if (PathRelativePathToEx(rel, path.c_str(), folder.c_str()) != 1) continue;
        _OpenFileItem& rec = table.Items[i];
        // Slots are reused, so fields that are not read from the file must not keep values from an
        // earlier document.
        std::memset(&rec, 0, sizeof rec);
        // When the path cannot be stored, the slot stays uncounted and the next section overwrites
        // it.
        if (!KivCopyText(rec.szPath, path)) continue;
        // A missing key or one that is no number gives 0, so damaged position values do not keep
        // the document from opening.
        auto number = [&](const char* key) {
            std::int32_t v = 0;
            const auto text = ini.Get(section, key);
            return text && StringtoLong(*text, v) ? v : 0;
        };
        rec.nVertHead = number("VertHead");
        rec.nHorzHead = number("HorzHead");
        rec.nCaretLine = number("CaretLine");
        rec.nCaretPos = number("CaretPos");
        // The count is raised before the document is opened, so code reached from OpenDocumentFile
        // already finds this record in the table.
        table.nCount = ++i;
        if (host) host->OpenDocumentFile(path.c_str());
    }
    return 1;
}

// Rewrites the stored list from the shared table. It returns 1 in every case, also when the table
// is busy and nothing was written.
int CProjectCtrl::SaveOpenFileList(const char* projectFile) {
    GLOBALDATA* g = CustomGetGlobalData();
    char ofl[256] = {};
    if (!g || !g->pOpenFileList || !projectFile || !CustomGetProjectSyeOpenFile(ofl, projectFile)) return 1;
    _OpenFileList& table = *g->pOpenFileList;
    // nBusy is a plain integer in the shared table; atomic_ref makes test and set one step, from 0
    // (idle) to 1 (held). Each way out after the exchange has to put 0 back, or later saves would
    // all be skipped.
    std::atomic_ref<std::int32_t> busy(table.nBusy);
    std::int32_t idle = 0;
    // Another writer holds the table: skip this write rather than wait on
    // the user-interface thread.
    if (!busy.compare_exchange_strong(idle, 1)) return 1;
    const std::string folder = ProjectFolder();
    // nCount comes from the shared table, so it is limited before it serves as a loop bound. A
    // negative count makes the loop run zero times.
    const int count = std::min<int>(table.nCount, kMaxOpenFiles);
    kiv::EditPrivateProfile(ofl, [&](kiv::PrivateProfile& ini) {
        // Starting from an empty file drops the documents that have been closed since the last
        // save.
        ini.DeleteAllSections();
        for (int i = 0; i < count; ++i) {
            const _OpenFileItem& rec = table.Items[i];
            if (!rec.bInProject) continue;
            bool inside = false;
            const std::string section = SectionOf(kiv::misc::MemoryPath(rec.szPath), folder, &inside);
            // Files outside the folder are left out because LoadOpenFileList would refuse them
            // anyway.
            if (!inside) continue;
            ini.Set(section, "VertHead", std::to_string(rec.nVertHead));
            ini.Set(section, "HorzHead", std::to_string(rec.nHorzHead));
            ini.Set(section, "CaretLine", std::to_string(rec.nCaretLine));
            ini.Set(section, "CaretPos", std::to_string(rec.nCaretPos));
        }
        return true;
    });
    // Released only after the edit is done, since the callback reads the table's records.
    busy.store(0);
    return 1;
}

// Rewrites a bookmark or breakpoint file: a section for each source file
// and a "LINE n" key for each of its items; the old sections go.
template <class Lists, class ValueOf>
static bool WriteLineSections(const char* file, const std::string& folder, const Lists& lists,
                              ValueOf valueOf) {
    // The folder may not exist before the first save.
    kiv::MakeFolders(kiv::FolderOf(file));
    return kiv::EditPrivateProfile(file, [&](kiv::PrivateProfile& ini) {
        // Without this, a file whose last bookmark or breakpoint was removed would get its old
        // items back on the next load.
        ini.DeleteAllSections();
        for (const auto* items : lists) {
            if (!items) continue;
            // Keys are set per item, so a list without items asks for no section. Two items on one
            // line would share the same key.
            const std::string section = SectionOf(items->m_strFileName, folder);
            for (const auto* item : items->m_Items) {
                if (!item) continue;
                ini.Set(section, kLinePrefix + std::to_string(item->nLine), valueOf(*item));
            }
        }
        return true;
    });
}

// Reads a bookmark or breakpoint file into list: for each section naming a
// source file of the project, an item for each "LINE n" key whose value holds
// commas fields before its text. listOf(path) is the list already kept for the
// file (null: a new one, added once read); make(fields) gives a new item or
// null to skip the key. Line and text are filled here.
template <class Items, class List, class ListOf, class Make>
static void ReadLineSections(const kiv::PrivateProfile& ini, const std::string& folder, CProjectCtrl& ctrl,
                             int commas, List& list, ListOf listOf, Make make) {
    std::vector<std::string> fields;
    std::string text;
    for (const std::string& section : ini.Sections()) {
        const std::string path = kiv::MakeAbsolute(kiv::misc::MemoryPath(section), folder);
        // Sections of files that have left the source group are passed over. Their items are then
        // missing from the list, so the next save drops them from the file.
        if (!ctrl.IsFileInSourceGroup(path.c_str())) continue;
        Items* items = listOf(path);
        const bool created = items == nullptr;
        // A list made here belongs to this function until list.Add below; one returned by listOf
        // is already owned by the kept lists and must not be added a second time.
        if (created) {
            items = new Items;
            items->m_strFileName = path;
        }
        for (const auto& [key, value] : ini.Entries(section)) {
            int line = 0;
            // A damaged key or value costs only this one item; the rest of the section is still
            // read.
            if (!KeyLine(key, line) || !SplitFields(value, commas, fields, text)) continue;
            auto* item = make(fields);
            if (!item) continue;
            // The item is completed before OrdAdd gets it, so its place can depend on the line.
            item->nLine = line;
            item->SetText(Unquote(text));
            // The list owns the item only when OrdAdd accepts it; a refused one has no other owner
            // and is freed here.
            if (!items->OrdAdd(item)) delete item;
        }
        // Added at the end of its section, so a listOf that searches the kept lists finds it for a
        // later section of the same file.
        if (created) list.Add(items);
    }
}

// --------------------------------------------------------------- bookmarks

int CProjectCtrl::LoadBookMarkList(const char*) {
    // The old items go before any early return, so bookmarks of an earlier project cannot remain
    // when the new one has no file.
    m_BookMarkList.ReleaseAllItems();
    char file[256] = {};
    if (!GetProjectBookMarkFile(file)) return 0;
    // With saving switched off the file is removed on loading as well, so old bookmarks do not
    // come back once the option is on again.
    if (!IsSaveBookMark()) {
        CustomDeleteFile(file, 0);
        return 1;
    }
    kiv::PrivateProfile ini;
    if (!kiv::PrivateProfile::Load(file, ini)) return 1;
    // Three fields stand before the text and none of them is used. listOf gives null each time, so
    // every accepted section makes a list of its own.
    ReadLineSections<CBookMarkItems>(
        ini, ProjectFolder(), *this, 3, m_BookMarkList, [](const std::string&) { return nullptr; },
        [](const std::vector<std::string>&) { return new CBookMarkItem; });
    return 1;
}

int CProjectCtrl::SaveBookMarkList(const char*) {
    char file[256] = {};
    if (!GetProjectBookMarkFile(file)) return 0;
    if (!IsSaveBookMark()) {
        CustomDeleteFile(file, 0);
        return 1;
    }
    const std::string folder = ProjectFolder();
    return WriteLineSections(
               file, folder, m_BookMarkList.m_Lists,
               [](const CBookMarkItem& item) { return std::string("FALSE,0,0X0,\"") + item.szText + "\""; })
               ? 1
               : 0;
}

// Skips files that are in the open-file table and keeps their bookmarks. For the others only the
// items go; the emptied list objects stay in m_Lists. Neither the file nor the pane is updated
// here.
void CProjectCtrl::RemoveAllBookMark() {
    GLOBALDATA* g = CustomGetGlobalData();
    const _OpenFileList* open = g ? g->pOpenFileList : nullptr;
    for (CBookMarkItems* items : m_BookMarkList.m_Lists)
        if (items && !IsFileInOpenFileList(open, items->m_strFileName.c_str())) items->ReleaseAllItems();
}

// ------------------------------------------------------------- breakpoints

CBreakPointItems* CProjectCtrl::IsFileInBreakPintItems(const char* path) {
    // Gives the first list whose file is the same path, or null. The list still belongs to
    // m_BreakPointList, so callers may change its items but must not delete it.
    if (!path) return nullptr;
    for (CBreakPointItems* items : m_BreakPointList.m_Lists)
        if (items && kiv::SamePath(items->m_strFileName, path)) return items;
    return nullptr;
}

// Works like LoadBookMarkList with one more field, the kind. The pane is not told here;
// LoadProjectFileList does that after all lists are read.
int CProjectCtrl::LoadBreakPointList(const char*) {
    m_BreakPointList.ReleaseAllItems();
    char file[256] = {};
    if (!GetProjectBreakPointFile(file)) return 0;
    if (!IsSaveBreakPointer()) {
        CustomDeleteFile(file, 0);
        return 1;
    }
    kiv::PrivateProfile ini;
    if (!kiv::PrivateProfile::Load(file, ini)) return 1;
    // A file named by two sections keeps one list.
    ReadLineSections<CBreakPointItems>(
        ini, ProjectFolder(), *this, 4, m_BreakPointList,
        [this](const std::string& path) { return IsFileInBreakPintItems(path.c_str()); },
        [](const std::vector<std::string>& fields) -> CBreakPointItem* {
            std::int32_t kind = 0;
            // The kind is the fourth field, just before the text. A breakpoint without a readable
            // kind is skipped instead of getting a default one.
            const std::string kindText = Trim(fields[3]);
            if (kindText.empty() || !StringtoLong(kindText, kind)) return nullptr;
            auto* item = new CBreakPointItem;
            item->nKind = kind;
            return item;
        });
    return 1;
}

// Returns 1 when the file was written or when saving is off, and 0 when the name cannot be formed
// or the write fails. The argument is not used, so RemoveBreakPnt can pass null.
int CProjectCtrl::SaveBreakPointList(const char*) {
    char file[256] = {};
    if (!GetProjectBreakPointFile(file)) return 0;
    if (!IsSaveBreakPointer()) {
        CustomDeleteFile(file, 0);
        return 1;
    }
    const std::string folder = ProjectFolder();
    return WriteLineSections(file, folder, m_BreakPointList.m_Lists,
                             [](const CBreakPointItem& item) {
                                 // Three fixed fields, the kind in binary radix, then the quoted
                                 // text: four commas before the text, as LoadBreakPointList
                                 // expects. It reads the kind with StringtoLong, so the two number
                                 // forms have to agree.
                                 return "FALSE,0,0X0," + LongtoString(item.nKind, KIV_RADIX_BIN) + ",\"" +
                                        item.szText + "\"";
                             })
               ? 1
               : 0;
}

// wParam picks the action: 0 removes all breakpoints, 1 removes the one at the record's line, 2
// changes that one's kind. For 1 and 2 lParam is the address of a _BreakPntItem that must stay
// valid during the call. Other values, or a null record, change no item, but the refresh and the
// save at the end still run.
void CProjectCtrl::RemoveBreakPnt(unsigned int wParam, long lParam) {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g) return;
    const auto* rec = reinterpret_cast<const _BreakPntItem*>(lParam);
    const HWND frame = GetMainFrameWindow();
    const _OpenFileList* open = g->pOpenFileList;
    std::string path;
    if ((wParam == 1 || wParam == 2) && rec) {
        char name[257] = {};
        // The whole field is copied by its size, so the name need not be terminated in the record;
        // the zeroed buffer supplies the end.
        std::memcpy(name, rec->szFile, sizeof rec->szFile);
        path = kiv::MakeAbsolute(kiv::misc::MemoryPath(name), ProjectFolder());
    }
    if (wParam == 0) {
        for (CBreakPointItems* items : m_BreakPointList.m_Lists)
            if (items && !IsFileInOpenFileList(open, items->m_strFileName.c_str())) items->ReleaseAllItems();
        // The lists of files that are not open are emptied above; the main frame gets the same
        // request for the open ones.
        SendMessage(frame, UM_REMOVE_BREAK_POINT_FROM_MANAGER, 0, 0);
    } else if ((wParam == 1 || wParam == 2) && rec) {
        // For an open file the frame gets the request with the caller's own record, and the kept
        // list is not touched here. Only a file that is not open has its item changed directly
        // below.
        if (IsFileInOpenFileList(open, path.c_str())) {
            SendMessage(frame, UM_REMOVE_BREAK_POINT_FROM_MANAGER, wParam, static_cast<LPARAM>(lParam));
        } else if (CBreakPointItems* items = IsFileInBreakPintItems(path.c_str())) {
            for (int i = 0; i < items->GetSize(); ++i) {
                CBreakPointItem* item = items->GetAt(i);
                if (!item || item->nLine != rec->nLine) continue;
                if (wParam == 1)
                    items->DeleteAt(i);
                else
                    item->nKind = rec->nGroup;
                // Only the first item on the line is handled. Leaving at once also matters after
                // DeleteAt, since item no longer counts as valid then.
                break;
            }
        }
    }
    if (g->pPaneTable) SendMessage(g->pPaneTable->hBreakPointWnd, UM_UPDATE_VIEW, 0, 0);
    // Saved at once so that the file matches the list, but only while a project is open, as the
    // file name comes from the project.
    if (m_nProjectState != kStateClosed) SaveBreakPointList(nullptr);
}

// ----------------------------------------------------------------- watches
//
// Each expression is stored as a quoted value under a numbered key, so that
// expressions holding '=', starting with ';' or '[', or differing only in
// case survive. Files of the older form, with the expression as the key and
// an empty value, still load.

int CProjectCtrl::LoadWatchList(const char*) {
    char file[256] = {};
    if (!GetProjectWatchFile(file)) return 1;
    kiv::PrivateProfile ini;
    // Without a readable file an empty profile is used, so each pane is still sent a list, just an
    // empty one.
    if (!kiv::PrivateProfile::Load(file, ini)) ini = kiv::PrivateProfile();
    for (int i = 0; i < kWatchPanes; ++i) {
        std::vector<std::string> expressions;
        for (const auto& [key, value] : ini.Entries(WatchSection(i))) {
            const std::string& expression = value.empty() ? key : value;
            if (!expression.empty()) expressions.push_back(expression);
        }
        // The pane gets the address of a local vector. That works because SendMessage waits for
        // the handler; a posted message would arrive after the vector is gone. lParam 0 hands a
        // list to the pane, 1 in SaveWatchList asks for one.
        SendMessage(CustomGetWatchHandle(i), UM_WATCH_LIST, reinterpret_cast<WPARAM>(&expressions), 0);
    }
    return 1;
}

// Collects the expressions of all panes first and edits the file afterwards, so no message is sent
// while the profile is being rewritten.
int CProjectCtrl::SaveWatchList(const char*) {
    char file[256] = {};
    if (!GetProjectWatchFile(file)) return 1;
    std::vector<std::string> panes[kWatchPanes];
    for (int i = 0; i < kWatchPanes; ++i)
        SendMessage(CustomGetWatchHandle(i), UM_WATCH_LIST, reinterpret_cast<WPARAM>(&panes[i]), 1);
    kiv::MakeFolders(kiv::FolderOf(file));
    kiv::EditPrivateProfile(file, [&](kiv::PrivateProfile& ini) {
        ini.DeleteAllSections();
        for (int i = 0; i < kWatchPanes; ++i) {
            std::vector<std::string> written;
            int n = 0;
            for (const std::string& e : panes[i]) {
                // One entry takes one line of the file, so an expression with a line break could
                // not be read back.
                if (e.empty() || e.find_first_of("\r\n") != std::string::npos) continue;
                bool seen = false;
                // The comparison is exact, so expressions that differ only in case are both kept.
                // written starts afresh for each pane, so two panes may hold the same expression.
                for (const std::string& w : written)
                    seen = seen || w == e;
                if (seen) continue;
                written.push_back(e);
                // Only written expressions are numbered: a, a, an empty one and b become 1="a" and
                // 2="b".
                ini.Set(WatchSection(i), std::to_string(++n), "\"" + e + "\"");
            }
        }
        return true;
    });
    return 1;
}

// Sends each pane an empty list with the load message, the same thing LoadWatchList does when
// there is no file to read.
int CProjectCtrl::LoadEmptyWatchList() {
    for (int i = 0; i < kWatchPanes; ++i) {
        std::vector<std::string> none;
        SendMessage(CustomGetWatchHandle(i), UM_WATCH_LIST, reinterpret_cast<WPARAM>(&none), 0);
    }
    return 1;
}

// Uses the clean message instead of an empty list, and also reaches index 4, one beyond the panes
// that LoadWatchList and SaveWatchList handle. Nothing is written to disk.
int CProjectCtrl::CleanWatchList() {
    for (int i = 0; i < 5; ++i)
        SendMessage(CustomGetWatchHandle(i), UM_CLEAN_WATCH_LIST, 0, 0);
    return 1;
}
