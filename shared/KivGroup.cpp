/*
 * Holds a project as an ordered array of fixed-size entry records plus one project record, both
 * kept in a main and a temporary copy. The flag m_bTempModule picks the copy that lookups and
 * edits work on, while the Dump methods copy between the two whatever the flag says. Lookups turn
 * a path or code into an array index and that into a pointer; edits shift raw blocks of records
 * and grow the array first when needed. Growth and copying can move the array, so record pointers
 * must be fetched again afterwards.
 */
#include "shared/KivGroup.h"
#include "platform/core/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/core/Gbk.h"
#include "shared/PathHelpers.h"

namespace {

// The null test must come first: KivCopyText takes a string_view, and building one from a null
// pointer is undefined.
template <std::size_t N> bool StoreText(char (&field)[N], const char* text) {
    return text && KivCopyText(field, text);
}

// Whole paths compare exactly: on this file system "Main.h" and "main.h" are two files.
bool SamePath(const char* a, const char* b) {
    return a && b && kiv::SamePath(a, b);
}

} // namespace

// The getters and SetProjectFormat read p unchecked, so it must not be null. The path and name
// getters return pointers into the record, so a later setter changes the text they show.
int GetProjectFormat(const KivProject* p) {
    return p->nFormat;
}
void SetProjectFormat(KivProject* p, int format) {
    p->nFormat = format;
}
const char* GetProjectPath(const KivProject* p) {
    return p->szPath;
}
const char* GetProjectDebugPath(const KivProject* p) {
    return p->szDebugPath;
}
const char* GetProjectSysPath(const KivProject* p) {
    return p->szSysPath;
}
const char* GetProjectOutPutPath(const KivProject* p) {
    return p->szOutPutPath;
}
const char* GetProjectHeadPath(const KivProject* p) {
    return p->szHeadPath;
}
const char* GetProjectName(const KivProject* p) {
    return p->szName;
}
const char* GetProjectAlias(const KivProject* p) {
    return p->szAlias;
}
// The result is the record's own heap text, or null; it dies when the description is replaced.
const char* GetProjectDepict(const KivProject* p) {
    return p->pDepict;
}

// All four texts are built and measured before the first is stored, so a folder that is too long
// leaves the record as it was. The subfolders tighten the limit: 250 characters fit szPath alone,
// but not with "System" behind them.
bool SetProjectPath(KivProject* p, const char* folder) {
    if (!p || !folder) return false;
    const std::string base = kiv::misc::MemoryPath(folder);
    const std::string debug = kiv::misc::CombinePath(base, "Debug");
    const std::string sys = kiv::misc::CombinePath(base, "System");
    const std::string out = kiv::misc::CombinePath(base, "Output");
    for (const std::string* s : {&base, &debug, &sys, &out})
        if (s->size() >= sizeof p->szPath) return false;
    StoreText(p->szPath, base.c_str());
    StoreText(p->szDebugPath, debug.c_str());
    StoreText(p->szSysPath, sys.c_str());
    StoreText(p->szOutPutPath, out.c_str());
    return true;
}

bool SetProjectName(KivProject* p, const char* name) {
    return p && StoreText(p->szName, name);
}
bool SetProjectAlias(KivProject* p, const char* alias) {
    return p && StoreText(p->szAlias, alias);
}
bool SetProjectHeadPath(KivProject* p, const char* path) {
    return p && StoreText(p->szHeadPath, path);
}

// p must hold a valid record, because its present description is freed.
void SetProjectDepict(KivProject* p, const char* text, bool copy) {
    if (!p) return;
    char* old = p->pDepict;
    if (!text)
        p->pDepict = nullptr;
    else if (copy)
        p->pDepict = ::strdup(text);
    else
        p->pDepict = const_cast<char*>(text);
    // Freed last and only when the pointer changed, since text may be the current description
    // itself: it is then duplicated before the old block goes, or simply stays.
    if (old != p->pDepict) std::free(old);
}

// The record is built in fresh and assigned only after the length checks, so a refusal changes
// nothing.
bool SetProjectPathDefault(KivProject* p, const char* projectFile) {
    if (!p || !projectFile) return false;
    const std::string file = kiv::misc::MemoryPath(projectFile);
    const std::string name = kiv::misc::FileTitle(file);
    const std::string folder = kiv::misc::WithoutExtension(file);
    if (name.size() >= sizeof p->szName) return false;
    KivProject fresh{};
    if (!SetProjectPath(&fresh, folder.c_str())) return false;
    StoreText(fresh.szName, name.c_str());
    StoreText(fresh.szAlias, name.c_str());
    fresh.nFormat = 0;
    std::free(p->pDepict);
    *p = fresh;
    // The assignment brought in a null pDepict. The empty text comes from the heap because it will
    // later be passed to free.
    p->pDepict = ::strdup("");
    return true;
}

// ---------------------------------------------------------------- CKivGroup

CKivGroup::CKivGroup() = default;

CKivGroup::~CKivGroup() {
    FreeAll();
}

// Pointers are nulled after freeing, so a repeated call does no harm.
void CKivGroup::FreeAll() {
    std::free(m_Main.pBuff);
    std::free(m_Temp.pBuff);
    m_Main = {};
    m_Temp = {};
    std::free(m_Project.pDepict);
    std::free(m_TempProject.pDepict);
    m_Project.pDepict = nullptr;
    m_TempProject.pDepict = nullptr;
}

// The target takes over the source's capacity, but only the used records are copied; calloc leaves
// the rest zero. The target is emptied first, so it must not be the source itself.
void CKivGroup::CopyInto(Copy& to, const Copy& from) {
    std::free(to.pBuff);
    to = {};
    if (from.pBuff && from.nBuffSize > 0) {
        to.pBuff =
            static_cast<KivItem*>(std::calloc(static_cast<std::size_t>(from.nBuffSize), sizeof(KivItem)));
        if (!to.pBuff) throw std::bad_alloc();
        std::memcpy(to.pBuff, from.pBuff, GetSize(from.nUsedCounts));
        to.nBuffSize = from.nBuffSize;
        to.nUsedCounts = from.nUsedCounts;
    }
}

// The plain assignment also copies the pDepict pointer, so a duplicate replaces it at once;
// otherwise both records would free the same block.
void CKivGroup::CopyProject(KivProject& to, const KivProject& from) {
    char* old = to.pDepict;
    to = from;
    to.pDepict = from.pDepict ? ::strdup(from.pDepict) : nullptr;
    std::free(old);
}

// The assignment frees what the members hold, which works here because their in-class initialisers
// have already made them empty.
CKivGroup::CKivGroup(const CKivGroup& other) {
    *this = other;
}

CKivGroup& CKivGroup::operator=(const CKivGroup& other) {
    // Without this test CopyInto would free the source array before reading it.
    if (this == &other) return *this;
    CopyInto(m_Main, other.m_Main);
    CopyInto(m_Temp, other.m_Temp);
    CopyProject(m_Project, other.m_Project);
    CopyProject(m_TempProject, other.m_TempProject);
    m_bTempModule = other.m_bTempModule;
    return *this;
}

// Existing records are dropped, not carried over. With capacity 0 no array remains, CleanDataBuff
// returns early and the project record stays as it was.
int CKivGroup::SetDataBuff(int capacity) {
    Copy& c = Active();
    std::free(c.pBuff);
    c = {};
    if (capacity > 0) {
        c.pBuff = static_cast<KivItem*>(std::calloc(static_cast<std::size_t>(capacity), sizeof(KivItem)));
        if (!c.pBuff) throw std::bad_alloc();
        c.nBuffSize = capacity;
    }
    CleanDataBuff();
    return 1;
}

int CKivGroup::CleanDataBuff() {
    Copy& c = Active();
    if (!c.pBuff) return 0;
    // Clears the whole capacity, not just the used records, so free slots are blank too.
    std::memset(c.pBuff, 0, GetSize(c.nBuffSize));
    c.nUsedCounts = 0;
    CleanProject();
    return 1;
}

void CKivGroup::CleanProject() {
    KivProject& p = ActiveProject();
    std::free(p.pDepict);
    p = KivProject{};
}

// Only the count drops; the record bytes stay, so the next slot from GetItem() still shows old
// content.
void CKivGroup::CleanUsedCounts() {
    Active().nUsedCounts = 0;
}
KivProject* CKivGroup::GetKivProject() {
    return &ActiveProject();
}
long CKivGroup::GetUsedCounts() const {
    return Active().nUsedCounts;
}
KivItem* CKivGroup::GetBuff() {
    return Active().pBuff;
}
int CKivGroup::GetCapacity() const {
    return Active().nBuffSize;
}

// Never grows the array, so GetItem() must have made room before. With capacity 16 and 15 used,
// adding 3 gives 16.
void CKivGroup::CountAdd(int n) {
    Copy& c = Active();
    c.nUsedCounts = std::clamp(c.nUsedCounts + n, 0, c.nBuffSize);
}

void CKivGroup::CountDelete(int n) {
    Copy& c = Active();
    c.nUsedCounts = std::clamp(c.nUsedCounts - n, 0, c.nBuffSize);
}

// Grows the active array to hold total records (at least doubling).
bool CKivGroup::Reserve(int total) {
    // Capacity 16 grows to 32 for a total of 17 and to 40 for a total of 40; an empty array starts
    // at 16. The sum is done in long long so that doubling cannot overflow.
    Copy& c = Active();
    if (total < 0) return false;
    if (total <= c.nBuffSize) return true;
    long long grown = std::max<long long>(total, 2LL * c.nBuffSize);
    grown = std::max<long long>(grown, 16);
    if (grown > std::numeric_limits<int>::max() / 2) return false;
    auto* p = static_cast<KivItem*>(std::realloc(c.pBuff, GetSize(static_cast<int>(grown))));
    if (!p) throw std::bad_alloc();
    // realloc leaves the added part undefined; zeroing it keeps new slots blank.
    std::memset(p + c.nBuffSize, 0, GetSize(static_cast<int>(grown) - c.nBuffSize));
    c.pBuff = p;
    c.nBuffSize = static_cast<int>(grown);
    return true;
}

// Measured against the used count, not the capacity: a slot from GetItem() is out of range until
// CountAdd counts it.
bool CKivGroup::IsIndexOutRange(int i) const {
    return i < 0 || i >= Active().nUsedCounts;
}

// Makes the temporary copy active with main's capacity but no records and a blank project.
// DumpBuffToTemp has to come after this call, which would otherwise discard what it copied.
void CKivGroup::SetTempModule() {
    m_bTempModule = 1;
    std::free(m_Temp.pBuff);
    m_Temp = {};
    if (m_Main.nBuffSize > 0) {
        m_Temp.pBuff =
            static_cast<KivItem*>(std::calloc(static_cast<std::size_t>(m_Main.nBuffSize), sizeof(KivItem)));
        if (!m_Temp.pBuff) throw std::bad_alloc();
        m_Temp.nBuffSize = m_Main.nBuffSize;
    }
    std::free(m_TempProject.pDepict);
    m_TempProject = KivProject{};
}

// Makes the main copy active again and drops the temporary one. Edits worth keeping must go
// through DumpTempToBuff first.
void CKivGroup::CleanTempModule() {
    m_bTempModule = 0;
    std::free(m_Temp.pBuff);
    m_Temp = {};
    std::free(m_TempProject.pDepict);
    m_TempProject = KivProject{};
}

int CKivGroup::DumpBuffToTemp() {
    CopyInto(m_Temp, m_Main);
    CopyProject(m_TempProject, m_Project);
    return 1;
}

// Without a temporary array nothing is copied, not even the project record.
int CKivGroup::DumpTempToBuff() {
    if (!m_Temp.pBuff) return 0;
    CopyInto(m_Main, m_Temp);
    CopyProject(m_Project, m_TempProject);
    return 1;
}

int CKivGroup::AddItem(const KivItem* items, int n) {
    if (n < 0 || (n > 0 && !items)) return 0;
    return InsertItem(Active().nUsedCounts, items, n);
}

int CKivGroup::InsertItem(int index, const KivItem* items, int n) {
    Copy& before = Active();
    // An index equal to the used count is allowed and appends; AddItem relies on this.
    if (n < 0 || (n > 0 && !items) || index < 0 || index > before.nUsedCounts) return 0;
    if (before.nUsedCounts > std::numeric_limits<int>::max() - n) return 0;
    // The records may lie in this very array: keep a copy across the growth.
    std::unique_ptr<KivItem[]> copy(new KivItem[static_cast<std::size_t>(n > 0 ? n : 1)]);
    if (n > 0) std::memcpy(copy.get(), items, GetSize(n));
    if (!Reserve(before.nUsedCounts + n)) return 0;
    Copy& c = Active();
    // Opens the gap from the old end: with 5 used, index 2 and n 1, records 2..4 move to 3..5. The
    // ranges overlap, hence memmove.
    std::memmove(c.pBuff + index + n, c.pBuff + index, GetSize(c.nUsedCounts - index));
    if (n > 0) std::memcpy(c.pBuff + index, copy.get(), GetSize(n));
    c.nUsedCounts += n;
    return 1;
}

int CKivGroup::DeleteItem(int index, int n) {
    Copy& c = Active();
    // Written as a subtraction so that index + n cannot overflow. With 5 used and n 2, the last
    // valid index is 3.
    if (index < 0 || n < 0 || index > c.nUsedCounts - n) return 0;
    std::memmove(c.pBuff + index, c.pBuff + index + n, GetSize(c.nUsedCounts - index - n));
    c.nUsedCounts -= n;
    // Blanks the vacated tail, so that GetItem() does not hand out a deleted record's content.
    std::memset(c.pBuff + c.nUsedCounts, 0, GetSize(n));
    return 1;
}

// Moves record from to directly behind record to; to = -1 moves it to the front.
int CKivGroup::MovItem(int from, int to) {
    if (from == to + 1) return 1;
    if (IsIndexOutRange(from)) return 0;
    const KivItem moving = Active().pBuff[from];
    if (!InsertItem(to + 1, &moving, 1)) return 0;
    // The insertion shifts the original only when it lay behind the new place. From 4 to 1: the
    // copy goes to 2 and the original, now at 5, is deleted. From 1 to 3: the copy goes to 4 and
    // the original is still at 1.
    return DeleteItem(to < from ? from + 1 : from, 1);
}

int CKivGroup::GetItemGroupId(int i) const {
    return IsIndexOutRange(i) ? -1 : Active().pBuff[i].nCode;
}
int CKivGroup::GetItemImage(int i) const {
    return IsIndexOutRange(i) ? -1 : Active().pBuff[i].nImage;
}
int CKivGroup::GetItemLanguage(int i) const {
    return IsIndexOutRange(i) ? -1 : Active().pBuff[i].nFileType;
}
const char* CKivGroup::GetItemPathFile(int i) const {
    return IsIndexOutRange(i) ? nullptr : Active().pBuff[i].szPath;
}

// The slot is not counted yet, so a second call before CountAdd returns the same one.
KivItem* CKivGroup::GetItem() {
    const int used = Active().nUsedCounts;
    if (used == std::numeric_limits<int>::max() || !Reserve(used + 1)) return nullptr;
    return Active().pBuff + used;
}

KivItem* CKivGroup::GetItem(int i) {
    return IsIndexOutRange(i) ? nullptr : Active().pBuff + i;
}

KivItem* CKivGroup::GetItem(const char* path) {
    return GetItem(GetItemIndex(path));
}

// The first match wins and a null path finds nothing. Where a path stands in several groups, the
// lookups that take a group tell them apart.
int CKivGroup::GetItemIndex(const char* path) const {
    const Copy& c = Active();
    for (int i = 0; i < c.nUsedCounts; ++i)
        if (SamePath(c.pBuff[i].szPath, path)) return i;
    return -1;
}

int CKivGroup::GetItemIndex(unsigned char code) const {
    const Copy& c = Active();
    for (int i = 0; i < c.nUsedCounts; ++i)
        if (c.pBuff[i].nCode == code) return i;
    return -1;
}

// Relies on the array order: for the codes 0x11, 0x21, 0x21, 0x12 the group 0x11 has 2 children,
// as 0x12 ends the run.
int CKivGroup::GetItemChildCount(unsigned char group) const {
    const int g = GetItemIndex(group);
    if (g < 0) return 0;
    const Copy& c = Active();
    int count = 0;
    for (int i = g + 1; i < c.nUsedCounts; ++i) {
        const std::uint8_t code = c.pBuff[i].nCode;
        // Another group (or the root) ends the run even when its nibble matches.
        if ((code >> 4) <= 1 || (code & 0x0F) != (group & 0x0F)) break;
        ++count;
    }
    return count;
}

// Child numbers start at 0: with the group at 1, child 2 is at 4. Only the end of the array is
// checked, so callers keep child below GetItemChildCount, or the index lands in the next group.
int CKivGroup::GetAbsoulteIndex(unsigned char group, int child) const {
    const int g = GetItemIndex(group);
    if (g < 0 || child < 0) return -1;
    const long long index = static_cast<long long>(g) + child + 1;
    return index < Active().nUsedCounts ? static_cast<int>(index) : -1;
}

KivItem* CKivGroup::GetItem(unsigned char group, int child) {
    return GetItem(GetAbsoulteIndex(group, child));
}

// Returns the child number within the group, not an array index; GetAbsoulteIndex converts it.
int CKivGroup::GetIndexFullInGroup(unsigned char group, const char* path) const {
    const int g = GetItemIndex(group);
    if (g < 0 || !path) return -1;
    const int n = GetItemChildCount(group);
    for (int k = 0; k < n; ++k)
        if (SamePath(Active().pBuff[g + 1 + k].szPath, path)) return k;
    return -1;
}

int CKivGroup::IsFullInGroup(unsigned char group, const char* path) const {
    return GetIndexFullInGroup(group, path) >= 0 ? 1 : 0;
}

KivItem* CKivGroup::GetItem(const char* path, unsigned char group) {
    const int k = GetIndexFullInGroup(group, path);
    return k < 0 ? nullptr : GetItem(GetAbsoulteIndex(group, k));
}

// Unlike GetIndexFullInGroup, this returns an array index and compares titles without regard to
// case, so "/a/Main.c" is found by "main.asm".
int CKivGroup::GetItemInGroup(unsigned char group, const char* name) const {
    const int g = GetItemIndex(group);
    if (g < 0 || !name) return -1;
    const std::string wanted = kiv::misc::FileTitle(kiv::misc::MemoryPath(name));
    const int n = GetItemChildCount(group);
    for (int k = 0; k < n; ++k) {
        const std::string title =
            kiv::misc::FileTitle(kiv::misc::MemoryPath(Active().pBuff[g + 1 + k].szPath));
        if (kiv::GbkEqualNoCase(title, wanted)) return g + 1 + k;
    }
    return -1;
}

KivItem* CKivGroup::GetItemNameInGroup(unsigned char group, const char* name) {
    return GetItem(GetItemInGroup(group, name));
}

int CKivGroup::IsNameInGroup(unsigned char group, const char* name) const {
    return GetItemInGroup(group, name) >= 0 ? 1 : 0;
}
