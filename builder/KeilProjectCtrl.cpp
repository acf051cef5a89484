/*
 * Ties one project's tool data to the shared build engine and turns requests into file, build and
 * process work. Loading, translating and building first fetch the host's global data, and calls
 * that run the engine first point it at this object's item, because another project may have used
 * it since. Conversion, image writing and user commands draw their default names and options from
 * the same item. Pending file operations are codes in the group's entries, which
 * RefreshKeilProjectFiles walks and settles. Conversion and image results go to the message pane
 * as text lines.
 */
#include "builder/KeilProjectCtrl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "abi/Messages.h"
#include "builder/KeilBuildCtrl.h"
#include "builder/KeilImageFiles.h"
#include "builder/KeilOmfConvert.h"
#include "builder/KeilProjectFileIni.h"
#include "builder/KeilStrings.h"
#include "platform/core/BatchInterpreter.h"
#include "platform/core/FileSystem.h"
#include "platform/core/MessageBus.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"
#include "shared/ValueConverters.h"

namespace {

// One pointer for all project objects, null until SetConfigCtrl is called; loading and saving hand
// it to the project file reader.
CKivoraCfgCtrl* g_pCfgCtrl = nullptr;

// Starts argv in folder without a shell and without waiting: the child starts
// the program from a grandchild of its own and ends at once, so nothing is
// left to reap. stdin and output are /dev/null; no descriptor of ours leaks.
void StartDetached(std::vector<std::string> args, const std::string& folderIn) {
    if (args.empty()) return;
    // The child gets every name in the system's spelling.
    const std::optional<std::string> folder = kiv::ToSystemName(folderIn);
    if (!folder) return;
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before execvp.
    // Converting the names before the fork also lets a bad name end the call with no process
    // started.
    for (std::string& a : args) {
        std::optional<std::string> system = kiv::ToSystemName(a);
        if (!system) return;
        a = std::move(*system);
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        // The child exits right after this second fork, so the grandchild is orphaned and the
        // system reaps it.
        if (fork() == 0) {
            // A session of its own keeps the program clear of this process's terminal signals.
            setsid();
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            // _exit skips the exit handlers and stdio buffers inherited from the parent, which
            // would otherwise run or be flushed a second time.
            if (!folder->empty() && chdir(folder->c_str()) != 0) _exit(127);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    // The child ends at once, so this wait is short; it is repeated only when a signal interrupts
    // it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

CKivoraCfgCtrl* GetKeilConfigCtrl() {
    return g_pCfgCtrl;
}

CKeilProjectCtrl::CKeilProjectCtrl() {
    KeilBuildEngine().SetProjectItem(&m_Item);
}

CKeilProjectCtrl::~CKeilProjectCtrl() {
    // The engine may already serve another project's item, which must stay in place; only a
    // pointer to this dying item is cleared.
    if (KeilBuildEngine().GetProjectItem() == &m_Item) KeilBuildEngine().SetProjectItem(nullptr);
}

CKeilProjectCtrl::CKeilProjectCtrl(const CKeilProjectCtrl& other) : m_Item(other.m_Item) {}

CKeilProjectCtrl& CKeilProjectCtrl::operator=(const CKeilProjectCtrl& other) {
    if (this != &other) m_Item = other.m_Item;
    return *this;
}

void CKeilProjectCtrl::FetchGlobalData() {
    SetKeilGlobalData(CustomGetGlobalData());
}

void CKeilProjectCtrl::InitData() {
    m_Item.InitCtrl();
}

int CKeilProjectCtrl::LoadKeilProject(const char* projectFile) {
    FetchGlobalData();
    // Defaults come first, so options of a previously loaded project do not linger, even when
    // Create fails below.
    InitData();
    CKeilProjectFileIni ini;
    ini.SetConfigCtrl(g_pCfgCtrl);
    if (!ini.Create(projectFile, KIV_INI_KEEP)) return 0;
    ini.Load(&m_Item);
    return 1;
}

int CKeilProjectCtrl::SaveKeilProject(const char* projectFile) {
    CKeilProjectFileIni ini;
    ini.SetConfigCtrl(g_pCfgCtrl);
    // A failed write is reported: the caller keeps the project changed.
    if (!ini.Create(projectFile, KIV_INI_KEEP)) return 0;
    return ini.Save(&m_Item);
}

int CKeilProjectCtrl::SaveKeilProject(const char* projectFile, kiv::PrivateProfile& ini) {
    CKeilProjectFileIni file;
    file.SetConfigCtrl(g_pCfgCtrl);
    if (!file.Create(projectFile, KIV_INI_KEEP)) return 0;
    return file.Compose(&m_Item, ini);
}

int CKeilProjectCtrl::Translate(const char* file, HWND notify) {
    FetchGlobalData();
    GLOBALDATA* g = GetKeilGlobalData();
    m_Item.SetCompileCtrl(g ? g->pCompileInfo : nullptr);
    // The engine keeps a single item pointer, so it is set again before each use.
    KeilBuildEngine().SetProjectItem(&m_Item);
    return KeilBuildEngine().Translate(file, notify);
}

int CKeilProjectCtrl::Build(int rebuild, HWND notify) {
    // The command is started but not waited for, so it may still be running when the build begins.
    DoUserExeCommandBefore();
    FetchGlobalData();
    GLOBALDATA* g = GetKeilGlobalData();
    m_Item.SetCompileCtrl(g ? g->pCompileInfo : nullptr);
    KeilBuildEngine().SetProjectItem(&m_Item);
    const int result = KeilBuildEngine().Build(rebuild, notify);
    // Only a result of exactly 1 starts the second command; any other value skips it.
    if (result == 1) DoUserExeCommandAfter();
    return result;
}

int CKeilProjectCtrl::Clean() {
    KeilBuildEngine().SetProjectItem(&m_Item);
    KeilBuildEngine().Clean();
    return 1;
}

int CKeilProjectCtrl::CheckSrcFileGroup() {
    KeilBuildEngine().SetProjectItem(&m_Item);
    return KeilBuildEngine().RefreshBuildStates(m_Item.GetKivGroup());
}

unsigned long CKeilProjectCtrl::Convert(const char* omfFile, unsigned char*& table) {
    table = nullptr;
    const std::string file = omfFile && *omfFile ? std::string(omfFile) : m_Item.GetProjectOmfFile();
    SendMessageReport(0, 52054, file.c_str());
    unsigned long length = 0;
    {
        CKeilOmfConvert converter(file.c_str(), m_Item.GetKivGroup());
        length = converter.Convert(table);
    }
    if (!length) table = nullptr;
    SendMessageReport(1, length ? 52056 : 52055, nullptr);
    return length;
}

int CKeilProjectCtrl::ProduceKeilOutPutFile(const char* omfFile) {
    const std::string file = omfFile && *omfFile ? std::string(omfFile) : m_Item.GetProjectOmfFile();
    SendMessageReport(0, 52057, nullptr);
    CKeilOutPutCtrl* out = m_Item.GetOutPutCtrl();
    int last = 0;
    if (out->HexFile) {
        const std::string hex = m_Item.GetProjectOutPutHexFile();
        CKeilHexFile writer;
        last = writer.Write(file.c_str(), hex.c_str());
        SendMessageReport(1, last == 0 ? 52059 : 52058, hex.c_str());
    }
    if (out->BinFile) {
        std::string text = out->BinFileFill;
        std::uint32_t value = 0xFF;
        // A failed parse may have changed value, so the fallback is set again.
        if (text.empty() || !IsConstantData(text, value, KIV_RADIX_DEC)) value = 0xFF;
        const std::string bin = m_Item.GetProjectOutPutBinFile();
        CKeilBinFile writer;
        // Only the low byte fills the image: a value of 300 (12CH) gives 2CH.
        last = writer.Write(file.c_str(), bin.c_str(), int(value & 0xFF));
        SendMessageReport(1, last == 0 ? 52059 : 52058, bin.c_str());
    }
    // With neither image selected, last is still 0, so the copy step runs and the call succeeds.
    if (last != 0) return 0;
    m_Item.CopyOutPutBinToOutputPath();
    return 1;
}

void CKeilProjectCtrl::SetConfigCtrl(CKivoraCfgCtrl* cfg) {
    g_pCfgCtrl = cfg;
}

// ------------------------------------------------------------------ pending file operations

int CKeilProjectCtrl::RefreshKeilProjectFiles() {
    CKivGroup* group = m_Item.GetKivGroup();
    if (!group) return 0;
    // A step that fails does not hold back the entries after it: they were
    // chosen together, and one left pending would be saved as it stands (a
    // file never created, or never copied into the project folder).
    int result = 1;
    for (int i = 0; i < group->GetUsedCounts(); ++i) {
        KivItem* item = group->GetItem(i);
        // Codes above 0xA0 are pending: the high digit picks the operation and the low digit is
        // the entry kind. Settled entries have lower codes and are passed over.
        if (!item || item->nCode <= 0xA0) continue;
        if (!DoOperate(item)) {
            result = 0;
            continue;
        }
        // DoOperate has already turned the code into its settled form, so this compares the new
        // value, not the pending one.
        if (item->nCode == KIV_FILE_SOURCE && !DoSoueceCtrl(item)) result = 0;
    }
    return result;
}

int CKeilProjectCtrl::DoOperate(KivItem* item) {
    int ok = 1;
    switch (item->nCode >> 4) {
    case 0xA:
        ok = DoOperateAdd(item);
        break;
    case 0xB:
        ok = DoOperateNew(item);
        break;
    case 0xC:
        ok = DoOperateCopy(item);
        break;
    case 0xD:
        ok = DoOperateRemove(item);
        break;
    default:
        break;
    }
    if (!ok) return 0;
    // 0xB1 becomes 0x21: the operation is cleared and the kind kept. A failed operation returns
    // earlier, so its code stays pending and the next refresh tries it again.
    item->nCode = static_cast<std::uint8_t>(0x20 | (item->nCode & 0x0F));
    item->bModified = 1;
    return 1;
}

int CKeilProjectCtrl::DoOperateAdd(KivItem* item) {
    // The file becomes writable for its owner (the "normal" attributes).
    const std::string path = kiv::misc::MemoryPath(item->szPath);
    struct stat st;
    // Only the owner's write bit is added. A missing file or a failed change is ignored, and the
    // operation still counts as done.
    if (kiv::SysStat(path, &st) == 0) kiv::SysChmod(path, st.st_mode | S_IWUSR);
    return 1;
}

int CKeilProjectCtrl::DoOperateNew(KivItem* item) {
    return CustomCreatFile(item->szPath) ? 1 : 0;
}

int CKeilProjectCtrl::DoOperateCopy(KivItem* item) {
    char target[256] = {};
    if (!GetNewPathFile(target, item->szPath, m_Item.GetProjectPath())) return 0;
    if (!CustomCopyFile(item->szPath, target)) return 0;
    // The entry takes the new path only after the copy succeeded, so a failure leaves it pointing
    // at the original. The whole 256-byte buffer is copied, so szPath must be at least that large.
    std::memcpy(item->szPath, target, sizeof target);
    return DoOperateAdd(item);
}

int CKeilProjectCtrl::DoOperateRemove(KivItem*) {
    // Nothing on disk is touched; DoOperate just settles the entry's code.
    return 1;
}

int CKeilProjectCtrl::DoSoueceCtrl(KivItem* item) {
    // The file type selects which of the project's option sets initialises the entry: 1 assembler,
    // 2 C51. Any other type returns 0, which makes the whole refresh report failure.
    if (item->nFileType == 1)
        InitKeilAsmCtrl(item, m_Item.GetAsmCtrl());
    else if (item->nFileType == 2)
        InitKeilC51Ctrl(item, m_Item.GetC51Ctrl());
    else
        return 0;
    return 1;
}

// ------------------------------------------------------------------ temporary editing

int CKeilProjectCtrl::SetTempModule() {
    m_Item.SetTempModule();
    return 1;
}
int CKeilProjectCtrl::CleanTempModule() {
    m_Item.CleanTempModule();
    return 1;
}
int CKeilProjectCtrl::DumpProjectToTemp() {
    m_Item.DumpProjectToTemp();
    return 1;
}
int CKeilProjectCtrl::DumpTempToProject() {
    m_Item.DumpTempToProject();
    return 1;
}
void CKeilProjectCtrl::SetTempTempModule(int on) {
    m_Item.SetTempTempModule(on);
}

// ------------------------------------------------------------------ user commands

int CKeilProjectCtrl::DoUserExeCommandBefore() {
    CKeilOutPutCtrl* out = m_Item.GetOutPutCtrl();
    if (out && out->OutPutBeforExeCheck && !out->OutPutBeforExe.empty()) {
        // DoExeCommand takes a writable buffer, so it gets a copy and the stored option stays
        // untouched.
        std::string text = out->OutPutBeforExe;
        DoExeCommand(text.data());
    }
    return 1;
}

int CKeilProjectCtrl::DoUserExeCommandAfter() {
    CKeilOutPutCtrl* out = m_Item.GetOutPutCtrl();
    if (out && out->OutPutAfterExeCheck && !out->OutPutAfterExe.empty()) {
        std::string text = out->OutPutAfterExe;
        DoExeCommand(text.data());
    }
    return 1;
}

int CKeilProjectCtrl::DoExeCommand(char* commandLine) {
    if (!commandLine || !*commandLine) return 1;
    std::vector<std::string> args = kiv::BatchInterpreter::SplitArguments(commandLine);
    // Only the program name goes through path conversion; the arguments are passed on as they were
    // split.
    if (!args.empty()) args[0] = kiv::misc::MemoryPath(args[0]);
    StartDetached(args, kiv::misc::MemoryPath(m_Item.GetProjectPath()));
    return 1;
}

void CKeilProjectCtrl::SendMessageReport(int level, UINT stringId, const char* argument) {
    RegisterKivKeilStrings();
    const char* format = KivKeilString(stringId);
    const char* arg = argument ? argument : "";
    // The first snprintf only measures. A result of 5 allocates 6 bytes for text and terminator,
    // and the resize then drops the terminator. An empty or failed format gives an empty line.
    const int n = std::snprintf(nullptr, 0, format, arg);
    std::string text(n > 0 ? std::size_t(n) + 1 : 1, '\0');
    if (n > 0) {
        std::snprintf(text.data(), text.size(), format, arg);
        text.resize(std::size_t(n));
    } else {
        text.clear();
    }
    _MessageLineItem line{};
    SetMessageLineText(line, text);
    line.bHasLocation = 0;
    line.nLevel = std::int32_t(CustomGetMessageLayer() + level);
    // line lives on the stack, which works because SendMessage returns only after the pane has
    // handled it; a posted message would outlive it. Without a pane the text is dropped.
    if (HWND pane = CustomGetMessageHandle())
        ::SendMessage(pane, UM_ADD_MESSAGE_LINE, 0, reinterpret_cast<LPARAM>(&line));
}
