/*
 * Exports a project into one archive and imports it again, with a temporary bundle file as the
 * step between. OutputProject writes a header and one record per file into the bundle, has the
 * archiver library pack it and deletes it. InputProject has the library unpack an archive into a
 * bundle, and SeparateFile parses the records, checks names and targets and then writes the files.
 * ConnectFile and FindFile depend on SetExportProject having been called, because stored names are
 * built relative to that project. An import notes in m_Made what it creates, so that
 * RemoveUnpacked can take it away again after a failure.
 */
#include "project/ProjectArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "outside/tuckbox/Tuckbox.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"
#include "platform/core/UserInteraction.h"
#include "platform/core/WindowTypes.h"
#include "project/ProjectCtrl.h"
#include "shared/HostHelpers.h"
#include "shared/KivoraCfgCtrl.h"
#include "shared/PathHelpers.h"

namespace {

// The texts are GBK bytes; InsertArgument puts the file name or list in the place of %1.
constexpr kiv::StringEntry kStrings[] = {
    // 项目名不能为空。
    {52005, "\xcf\xee\xc4\xbf\xc3\xfb\xb2\xbb\xc4\xdc\xce\xaa\xbf\xd5\xa1\xa3"},
    // 项目名不得存在"-,*,?"等字符，请重新输入项目名!
    {52006, "\xcf\xee\xc4\xbf\xc3\xfb\xb2\xbb\xb5\xc3\xb4\xe6\xd4\xda\x22\x2d\x2c\x2a\x2c\x3f\x22\xb5\xc8\xd7"
            "\xd6\xb7\xfb"
            "\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xca\xe4\xc8\xeb\xcf\xee\xc4\xbf\xc3\xfb\x21"},
    // 您输入项目文件已经存在，需要重新建立新的项目？
    {52044, "\xc4\xfa\xca\xe4\xc8\xeb\xcf\xee\xc4\xbf\xce\xc4\xbc\xfe\xd2\xd1\xbe\xad\xb4\xe6\xd4\xda\xa3\xac"
            "\xd0\xe8\xd2\xaa\xd6\xd8\xd0\xc2\xbd\xa8\xc1\xa2\xd0\xc2\xb5\xc4\xcf\xee\xc4\xbf\xa3\xbf"},
    // 存在与项目相同的路径名，项目路径无法创建！
    {52045, "\xb4\xe6\xd4\xda\xd3\xeb\xcf\xee\xc4\xbf\xcf\xe0\xcd\xac\xb5\xc4\xc2\xb7\xbe\xb6\xc3\xfb\xa3\xac"
            "\xcf\xee\xc4\xbf\xc2\xb7\xbe\xb6\xce\xde\xb7\xa8\xb4\xb4\xbd\xa8\xa3\xa1"},
    // 导出文件已经存在，是否覆盖？
    {52049, "\xb5\xbc\xb3\xf6\xce\xc4\xbc\xfe\xd2\xd1\xbe\xad\xb4\xe6\xd4\xda\xa3\xac\xca\xc7\xb7\xf1\xb8\xb2"
            "\xb8\xc7\xa3\xbf"},
    // "%1"文件不存在。
    {52060, "\x22\x25\x31\x22\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda\xa1\xa3"},
    // 文件 %1 无法读取，导出已取消。
    {52080, "\xce\xc4\xbc\xfe\x20\x25\x31\x20\xce\xde\xb7\xa8\xb6\xc1\xc8\xa1\xa3\xac\xb5\xbc\xb3\xf6\xd2\xd1"
            "\xc8\xa1"
            "\xcf\xfb\xa1\xa3"},
    // 文件名 %1 太长，无法放入导出文件。
    {52081, "\xce\xc4\xbc\xfe\xc3\xfb\x20\x25\x31\x20\xcc\xab\xb3\xa4\xa3\xac\xce\xde\xb7\xa8\xb7\xc5\xc8\xeb"
            "\xb5\xbc"
            "\xb3\xf6\xce\xc4\xbc\xfe\xa1\xa3"},
    // 导入文件 %1 已损坏或含有非法的文件名，导入已取消。
    {52082,
     "\xb5\xbc\xc8\xeb\xce\xc4\xbc\xfe\x20\x25\x31\x20\xd2\xd1\xcb\xf0\xbb\xb5\xbb\xf2\xba\xac\xd3\xd0\xb7"
     "\xc7"
     "\xb7\xa8\xb5\xc4\xce\xc4\xbc\xfe\xc3\xfb\xa3\xac\xb5\xbc\xc8\xeb\xd2\xd1\xc8\xa1\xcf\xfb\xa1\xa3"},
    // 以下链接指向项目文件夹以外，没有导出：
    {52084,
     "\xd2\xd4\xcf\xc2\xc1\xb4\xbd\xd3\xd6\xb8\xcf\xf2\xcf\xee\xc4\xbf\xce\xc4\xbc\xfe\xbc\xd0\xd2\xd4\xcd"
     "\xe2\xa3\xac\xc3\xbb\xd3\xd0\xb5\xbc\xb3\xf6\xa3\xba\n%1"},
    // 压缩程序处理文件 %1 失败。
    {52083, "\xd1\xb9\xcb\xf5\xb3\xcc\xd0\xf2\xb4\xa6\xc0\xed\xce\xc4\xbc\xfe\x20\x25\x31\x20\xca\xa7\xb0\xdc"
            "\xa1\xa3"},
    // 导入文件 %1 解压后太大（超过 512 MB，或压缩比异常），导入已取消。
    {52085, "\xb5\xbc\xc8\xeb\xce\xc4\xbc\xfe %1 \xbd\xe2\xd1\xb9\xba\xf3\xcc\xab\xb4\xf3\xa3\xa8\xb3\xac"
            "\xb9\xfd 512 MB\xa3\xac\xbb\xf2\xd1\xb9\xcb\xf5\xb1\xc8\xd2\xec\xb3\xa3\xa3\xa9\xa3\xac\xb5\xbc"
            "\xc8\xeb\xd2\xd1\xc8\xa1\xcf\xfb\xa1\xa3"},
    // 导入文件 %1 中没有项目文件，不是导出的项目，导入已取消。
    {52086, "\xb5\xbc\xc8\xeb\xce\xc4\xbc\xfe %1 \xd6\xd0\xc3\xbb\xd3\xd0\xcf\xee\xc4\xbf\xce\xc4\xbc\xfe"
            "\xa3\xac\xb2\xbb\xca\xc7\xb5\xbc\xb3\xf6\xb5\xc4\xcf\xee\xc4\xbf\xa3\xac\xb5\xbc\xc8\xeb\xd2"
            "\xd1\xc8\xa1\xcf\xfb\xa1\xa3"},
    // 项目太大（超过 512 MB，或压缩比异常），无法导出到 %1。
    {52087, "\xcf\xee\xc4\xbf\xcc\xab\xb4\xf3\xa3\xa8\xb3\xac\xb9\xfd 512 MB\xa3\xac\xbb\xf2\xd1\xb9"
            "\xcb\xf5\xb1\xc8\xd2\xec\xb3\xa3\xa3\xa9\xa3\xac\xce\xde\xb7\xa8\xb5\xbc\xb3\xf6\xb5\xbd %1"
            "\xa1\xa3"},
    // 导入文件中的项目文件 %1 太大，导入已取消。
    {52088, "\xb5\xbc\xc8\xeb\xce\xc4\xbc\xfe\xd6\xd0\xb5\xc4\xcf\xee\xc4\xbf\xce\xc4\xbc\xfe %1 \xcc"
            "\xab\xb4\xf3\xa3\xac\xb5\xbc\xc8\xeb\xd2\xd1\xc8\xa1\xcf\xfb\xa1\xa3"},
    // 文件 %1以经存在，是否覆盖?
    {54001, "\xce\xc4\xbc\xfe\x20\x25\x31\xd2\xd4\xbe\xad\xb4\xe6\xd4\xda\xa3\xac\xca\xc7\xb7\xf1\xb8\xb2\xb8"
            "\xc7\x3f"},
};
// Registers the table when the module is loaded. The name must equal the one KivProjectString asks
// for.
const kiv::StringTableRegistration kRegistration("KivProject", kStrings);

const char kErrorCaption[] = "\xB4\xED\xCE\xF3";    // 错误
const char kWarningCaption[] = "\xBE\xAF\xB8\xE6";  // 警告
const char kQuestionCaption[] = "\xD1\xAF\xCE\xCA"; // 询问
const char kImportTitle[] = "\xB5\xBC\xC8\xEB"
                            "\xCF\xEE\xC4\xBF\xCE\xC4\xBC\xFE"; // 导入 + 项目文件
const char kArchiverLibrary[] = "Tuckbox.dll";
// IsSystemFile puts the project's name in front of these: for a project Demo it looks for
// System/Demo.dsk and so on.
const char* const kSideExtensions[] = {".dsk", ".ofl", ".bmf", ".bpf", ".txt", ".wf"};
constexpr std::size_t kMaxPath = 255;
constexpr std::size_t kLeftOutShown = 20; // links named in the message

// Seeded once per process. A repeated file name does no harm, because CreateExclusive refuses one
// that is taken.
std::mt19937& Random() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

// Identifies a file independently of its path, so links and different spellings compare equal.
std::pair<unsigned long, unsigned long> FileId(const struct stat& st) {
    return {static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)};
}

// Creates path exclusively (mode 0600): false when it exists or cannot be made.
bool CreateExclusive(const std::string& path) {
    // O_EXCL makes the test and the creation one step and also refuses an existing symbolic link.
    // InputProject reads errno after a failure, so no other call may come between the open and the
    // return.
    const int fd = kiv::SysOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool AppendBytes(const std::string& path, const std::string& bytes) {
    // There is no O_CREAT: the bundle must have been made by CreateExclusive before, and an empty
    // path fails here.
    const int fd = kiv::SysOpen(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is repeated, and a partial one continues from the bytes already
        // written.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a write error only on closing, so a failed close counts as a failed
    // append.
    if (close(fd) != 0) ok = false;
    return ok;
}

// Loads the archiver and runs one of its exports; a missing library or
// export shows 52060 with the library's file name.
template <class Fn>
int CallArchiver(const char* exportName, const char* first, const char* second, bool* missing) {
    *missing = false;
    const kiv::ModuleHandle module = kiv::LoadModule(kArchiverLibrary);
    Fn fn = module ? kiv::FindExportAs<Fn>(module, exportName) : nullptr;
    // The result 0 alone does not tell a missing library from a failed run; through *missing the
    // caller knows that a message has already been shown.
    if (!fn) {
        if (module) kiv::FreeModule(module);
        *missing = true;
        ProjectErrorMessage(KIVPROJECT_MSG_FILE_MISSING, kiv::MapFixedFileName(kArchiverLibrary));
        return 0;
    }
    int result;
    {
        // The inner block ends the guard's life before FreeModule is called on the same module.
        kiv::ModuleCall call(module);
        result = call.ok() ? fn(first, second) : 0;
    }
    kiv::FreeModule(module);
    return result;
}

// Makes the folders of rel below root, refusing to pass through a symbolic
// link or anything that is not a folder; each folder made is appended to
// *made.
bool MakeFoldersBelow(const std::string& root, const std::string& rel, std::vector<std::string>* made) {
    // Takes one path part at a time. When it fails, *made still lists the folders created so far,
    // and the caller has to remove them.
    std::string path = root;
    std::size_t pos = 0;
    while (pos < rel.size()) {
        std::size_t slash = rel.find('/', pos);
        if (slash == std::string::npos) slash = rel.size();
        const std::string part = rel.substr(pos, slash - pos);
        pos = slash + 1;
        // Skips what a doubled slash, a trailing slash or "./" leaves behind.
        if (part.empty() || part == ".") continue;
        if (part == "..") return false; // never above root
        path = kiv::JoinPath(path, part);
        struct stat st;
        // lstat looks at the entry itself, so a link to a folder is not taken for a folder.
        if (kiv::SysLstat(path, &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // A folder that appeared since the lstat is accepted but not noted, so a later clean-up
        // leaves it alone.
        if (kiv::SysMkdir(path, 0777) == 0)
            made->push_back(path);
        else if (errno != EEXIST)
            return false;
    }
    return true;
}

// A project name that names one file: not empty, not "." or "..", without
// a folder separator or a NUL byte.
bool PlainFileName(const std::string& name) {
    // The backslash is refused as well, since stored names use it as their folder separator.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// True when writing rel below root passes through no symbolic link: every
// existing folder on the way is a real folder and an existing target is a
// regular file.
bool SafeTarget(const std::string& root, const std::string& rel) {
    std::string path = root;
    std::size_t pos = 0;
    while (pos < rel.size()) {
        std::size_t slash = rel.find('/', pos);
        if (slash == std::string::npos) slash = rel.size();
        // The last part must be a regular file, the parts before it folders. With a trailing slash
        // no part counts as last: "Demo/" demands that Demo is a folder, "Demo" that it is a file.
        // SeparateFile adds the slash when it checks folders.
        const bool last = slash == rel.size();
        if (rel.compare(pos, slash - pos, "..") == 0) return false; // never above root
        path = kiv::JoinPath(path, rel.substr(pos, slash - pos));
        pos = slash + 1;
        struct stat st;
        // Below a missing entry nothing can exist, so the remaining parts need no test.
        if (kiv::SysLstat(path, &st) != 0) return true; // the rest is created fresh
        if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

} // namespace

std::string KivProjectString(unsigned id) {
    return kiv::LoadString("KivProject", id);
}

void ProjectErrorMessage(unsigned id, const std::string& arg) {
    const std::string text = kiv::InsertArgument(KivProjectString(id), arg);
    kiv::Interaction().MessageBox(nullptr, text, kErrorCaption, MB_OK | MB_ICONERROR);
}

int ProjectQuestionMessage(unsigned id, const std::string& arg) {
    const std::string text = kiv::InsertArgument(KivProjectString(id), arg);
    return kiv::Interaction().MessageBox(nullptr, text, kQuestionCaption, MB_OKCANCEL | MB_ICONQUESTION);
}

// ------------------------------------------------------------ export dialog

unsigned ProjectNameProblem(const std::string& name) {
    if (name.empty()) return KIVPROJECT_MSG_PROJECT_NAME_EMPTY;
    // Bytes from 0x80 up are let through for Chinese names. The cast to unsigned char is needed
    // because isalnum must not be given a negative value.
    const bool valid = name.size() < 256 && std::all_of(name.begin(), name.end(), [](char c) {
                           const auto u = static_cast<unsigned char>(c);
                           return u >= 0x80 || std::isalnum(u) || u == '_';
                       });
    return valid ? 0u : unsigned(KIVPROJECT_MSG_PROJECT_NAME_CHARS);
}

CProjectOutputDialog::CProjectOutputDialog(const char* projectFile, const char* folder)
    : m_strName(kiv::misc::FileTitle(projectFile ? projectFile : "")), m_strFolder(folder ? folder : "") {
    // Presets the archive beside the project under the same name; OnOK replaces it with the folder
    // and name chosen. A path that does not fit with its zero is not copied.
    const std::string archive =
        kiv::ReplaceExtension(kiv::misc::MemoryPath(projectFile ? projectFile : ""), ".kzf");
    if (archive.size() < sizeof m_szArchive) std::memcpy(m_szArchive, archive.c_str(), archive.size() + 1);
}

void CProjectOutputDialog::OnBrowse() {
    const std::string chosen = kiv::Interaction().ChooseFolder(nullptr, {}, m_strFolder);
    // An empty answer means that nothing was chosen, and the previous folder stays.
    if (!chosen.empty()) m_strFolder = chosen;
}

// Returns true only when m_szArchive holds the checked path. After a refusal m_nFocus names the
// control to return to.
bool CProjectOutputDialog::OnOK() {
    m_nFocus = 0;
    if (m_strName.empty()) {
        ProjectErrorMessage(KIVPROJECT_MSG_PROJECT_NAME_EMPTY);
        m_nFocus = IDC_NAME;
        return false;
    }
    if (ProjectNameProblem(m_strName) != 0) {
        ProjectErrorMessage(KIVPROJECT_MSG_PROJECT_NAME_CHARS);
        m_nFocus = IDC_NAME;
        return false;
    }
    // The length can be judged only once folder and name are joined; a short name in a deep folder
    // may still be refused.
    const std::string archive = kiv::misc::CombinePath(m_strFolder, m_strName + ".kzf");
    if (archive.size() >= sizeof m_szArchive || archive.size() > kMaxPath) {
        ProjectErrorMessage(KIVPROJECT_MSG_NAME_TOO_LONG, archive);
        m_nFocus = IDC_NAME;
        return false;
    }
    // An existing archive is replaced only once the new one is complete.
    if (IsPathFileExists(archive.c_str()) && ProjectQuestionMessage(KIVPROJECT_MSG_EXPORT_EXISTS) != IDOK) {
        m_nFocus = IDC_NAME;
        return false;
    }
    // The copy leaves out the terminating zero, which the cleared buffer supplies.
    std::memset(m_szArchive, 0, sizeof m_szArchive);
    std::memcpy(m_szArchive, archive.c_str(), archive.size());
    return true;
}

// ------------------------------------------------------------ bundle records

bool ParseBundle(std::istream& in, std::uint64_t size, std::vector<BundleRecord>& records,
                 std::string* error) {
    // Reads names and lengths and seeks past the contents, so memory use does not depend on the
    // size of the files. A failure empties the list, and a caller never sees part of a bundle.
    records.clear();
    auto fail = [&](const char* why) {
        if (error) *error = why;
        records.clear();
        return false;
    };
    if (size < kBundleHeaderSize) return fail("no header");
    std::uint64_t pos = kBundleHeaderSize;
    // A length byte allows names of up to 255 bytes, and the four bytes of the contents length
    // follow in the same read.
    char head[256 + 4];
    while (pos < size) {
        in.seekg(static_cast<std::streamoff>(pos));
        if (!in.read(head, 1)) return fail("cannot read the bundle");
        const std::size_t n = static_cast<unsigned char>(head[0]);
        // Written as a subtraction from size, so that it cannot overflow; pos is below size here,
        // which keeps the left side from wrapping.
        if (size - pos - 1 < n + 4) return fail("record runs past the end");
        if (!in.read(head, static_cast<std::streamsize>(n + 4))) return fail("cannot read the bundle");
        BundleRecord r;
        r.name.assign(head, n);
        const auto* len = reinterpret_cast<const unsigned char*>(head + n);
        // Low byte first, put together from unsigned bytes so that values from 0x80 up are not
        // sign-extended. The bytes 2C 01 00 00 give 300.
        r.length = std::uint32_t(len[0]) | std::uint32_t(len[1]) << 8 | std::uint32_t(len[2]) << 16 |
                   std::uint32_t(len[3]) << 24;
        // One length byte, n name bytes and four length bytes come before the contents. With n =
        // 10 and 100 bytes of contents the contents start at pos + 15 and the next record at pos +
        // 115.
        const std::uint64_t start = pos + 5 + n;
        // The test for n has shown that start is not beyond size, so this difference cannot wrap
        // either.
        if (size - start < r.length) return fail("contents run past the end");
        r.offset = start;
        pos = start + r.length;

        // The name: a relative path that stays inside the destination.
        if (r.name.empty() || r.name.find('\0') != std::string::npos) return fail("empty name or NUL byte");
        std::string path = kiv::FromStoredPath(r.name);
        if (path[0] == '/') return fail("absolute name");
        if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
            return fail("name with a drive");
        std::string clean;
        std::size_t p = 0;
        // Rebuilds the name from its parts, so "./Demo//Main.asm" becomes "Demo/Main.asm". A ".."
        // part is refused instead of being resolved. After the last part p is one beyond the size,
        // which ends the loop.
        while (p <= path.size()) {
            std::size_t slash = path.find('/', p);
            if (slash == std::string::npos) slash = path.size();
            const std::string part = path.substr(p, slash - p);
            p = slash + 1;
            if (part == "..") return fail("name with \"..\"");
            if (part.empty() || part == ".") continue;
            clean += clean.empty() ? part : "/" + part;
        }
        // Reached by names such as "./", which consist of nothing but skipped parts.
        if (clean.empty()) return fail("empty name");
        r.path = clean;
        records.push_back(std::move(r));
    }
    return true;
}

bool ParseBundle(const std::string& image, std::vector<BundleRecord>& records, std::string* error) {
    std::istringstream in(image);
    return ParseBundle(in, image.size(), records, error);
}

// ------------------------------------------------------------ archive

CProjectArchive::CProjectArchive(GLOBALDATA* g, IProjectArchiveHost& host) : m_g(g), m_Host(host) {}

// Tells whether path is one of the files in the project's System folder that carry the project's
// own name. ConnectFile has to rename these when the archive gets another name.
int CProjectArchive::IsSystemFile(const char* path) const {
    if (!path || m_strProjectFile.empty()) return 0;
    const std::string project = kiv::misc::MemoryPath(m_strProjectFile);
    const std::string system = kiv::JoinPath(kiv::misc::WithoutExtension(project), "System");
    if (!IsPathDirectory(system.c_str())) return 0;
    const std::string name = kiv::misc::FileTitle(project);
    // Both sides are made absolute, so a relative path still compares equal; ASCII case is
    // ignored.
    const std::string file = kiv::MakeAbsolute(kiv::misc::MemoryPath(path));
    for (const char* ext : kSideExtensions)
        if (kiv::GbkEqualNoCase(file, kiv::MakeAbsolute(kiv::JoinPath(system, name + ext)))) return 1;
    return 0;
}

// Appends one file to the bundle as a record: a length byte, the stored name, four length bytes
// and the contents. Mode 0 stores the project file as ".\A.kpf" and mode 1 a text as ".\A.txt",
// where A is the archive's title; other modes store a file below the project folder as ".\A\" and
// its relative path. Returns 0 after showing a message.
int CProjectArchive::ConnectFile(const char* file, const char* bundle, const char* archive, int mode) {
    const std::string path = kiv::misc::MemoryPath(file ? file : "");
    const std::string archivePath = kiv::misc::MemoryPath(archive ? archive : "");
    const std::string archiveName = kiv::misc::FileTitle(archivePath);
    // Set in advance, so that each early return leaves the name of the file at fault; success
    // clears it at the end.
    m_strFailedFile = path;
    std::string name;
    if (mode == 0) {
        name = ".\\" + archiveName + ".kpf";
    } else if (mode == 1) {
        name = ".\\" + archiveName + ".txt";
    } else {
        // Exporting project Old as New turns System/Old.dsk into System/New.dsk, so that the file
        // fits the project's new name after an import.
        std::string source = path;
        if (IsSystemFile(path.c_str()))
            source = kiv::JoinPath(kiv::FolderOf(path), archiveName + kiv::ExtensionOf(path));
        const std::string projectFolder =
            kiv::misc::WithoutExtension(kiv::misc::MemoryPath(m_strProjectFile));
        const std::string rel = kiv::misc::RelativePath(source, projectFolder);
        // RelativePath gives "./" in front for a file below the project folder; anything else has
        // no place in the bundle and ends the export.
        if (rel.size() < 2 || rel.compare(0, 2, "./") != 0) {
            ProjectErrorMessage(KIVPROJECT_MSG_FILE_UNREADABLE, path);
            return 0;
        }
        name = kiv::ToStoredPath(".\\" + archiveName + "\\" + rel.substr(2));
    }
    // The length is stored in a single byte.
    if (name.size() > 255) {
        ProjectErrorMessage(KIVPROJECT_MSG_NAME_TOO_LONG, path);
        return 0;
    }
    std::string contents;
    // The contents length has four bytes in the record, so larger files are refused along with
    // unreadable ones.
    if (!kiv::ReadWholeFile(path, contents) || contents.size() > 0xFFFFFFFFu) {
        ProjectErrorMessage(KIVPROJECT_MSG_FILE_UNREADABLE, path);
        return 0;
    }
    std::string record;
    record.reserve(5 + name.size() + contents.size());
    record += static_cast<char>(name.size());
    record += name;
    const auto length = static_cast<std::uint32_t>(contents.size());
    // Low byte first, the order ParseBundle reads.
    for (int i = 0; i < 4; ++i)
        record += static_cast<char>((length >> (8 * i)) & 0xFF);
    record += contents;
    if (!AppendBytes(bundle ? bundle : "", record)) {
        m_strFailedFile = bundle ? bundle : "";
        ProjectErrorMessage(KIVPROJECT_MSG_ARCHIVER_FAILED, m_strFailedFile);
        return 0;
    }
    m_strFailedFile.clear();
    return 1;
}

// Adds the files below folder, depth first. A false result ends the whole export, so entries that
// may be left out are passed over with continue instead.
bool CProjectArchive::WalkFolder(const std::string& folder, const std::string& bundle,
                                 const std::string& archive,
                                 std::vector<std::pair<unsigned long, unsigned long>>& seen) {
    struct stat st;
    if (kiv::SysStat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    // A folder reached a second time through a link is skipped, which also ends link loops.
    if (std::find(seen.begin(), seen.end(), FileId(st)) != seen.end()) return true;
    seen.push_back(FileId(st));
    std::vector<kiv::FolderEntry> entries;
    std::vector<std::string> unheld;
    if (!kiv::ListFolder(folder, entries, &unheld) || !unheld.empty()) {
        // A name GBK cannot hold cannot go into the archive: the export
        // fails naming it rather than leave the file out.
        m_strFailedFile = unheld.empty() ? folder : kiv::JoinPath(folder, kiv::Utf8ToGbk(unheld.front()));
        ProjectErrorMessage(KIVPROJECT_MSG_FILE_UNREADABLE, m_strFailedFile);
        return false;
    }
    std::vector<std::string> names;
    for (kiv::FolderEntry& e : entries)
        names.push_back(std::move(e.name));
    // Sorting makes the order of records independent of the order the file system lists them in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = kiv::JoinPath(folder, name);
        struct stat es;
        if (kiv::SysLstat(path, &es) != 0) continue;
        // Must be noted now, because the SysStat below overwrites es with the data of the link's
        // target.
        const bool link = S_ISLNK(es.st_mode);
        if (kiv::SysStat(path, &es) != 0) continue; // a dangling link
        // A link is followed only when it stays inside the project folder.
        if (link && !LeadsInside(path)) {
            // Remembered for the warning OutputProject shows after a successful export.
            m_LeftOut.push_back(path);
            continue;
        }
        if (S_ISDIR(es.st_mode)) {
            if (!WalkFolder(path, bundle, archive, seen)) return false;
            continue;
        }
        if (!S_ISREG(es.st_mode)) continue;
        // The archive or the bundle may lie inside the project folder; without this test the
        // export would pack its own output.
        if (std::find(m_Skip.begin(), m_Skip.end(), FileId(es)) != m_Skip.end()) continue;
        if (!ConnectFile(path.c_str(), bundle.c_str(), archive.c_str(), -1)) return false;
    }
    return true;
}

bool CProjectArchive::LeadsInside(const std::string& link) const {
    // Both paths are resolved before the comparison, so a project folder that is itself reached
    // through a link still works.
    const std::optional<std::string> target = kiv::SysRealPath(link);
    if (m_strRealRoot.empty() || !target) return false;
    const std::string& t = *target;
    // The slash after the prefix matters: with the root /w/Demo the target /w/Demo2/a begins with
    // the same text but lies outside.
    return t == m_strRealRoot ||
           (t.size() > m_strRealRoot.size() && t.compare(0, m_strRealRoot.size(), m_strRealRoot) == 0 &&
            t[m_strRealRoot.size()] == '/');
}

// Resets the lists of the previous export, then walks the folder. A folder that does not exist
// counts as success with no files, so a project consisting of its project file alone can be
// exported.
int CProjectArchive::FindFile(const char* folder, const char* bundle, const char* archive) {
    m_Skip.clear();
    m_LeftOut.clear();
    // If the folder cannot be resolved the root stays empty, and LeadsInside then rejects every
    // link.
    m_strRealRoot = folder ? kiv::SysRealPath(kiv::misc::MemoryPath(folder)).value_or("") : "";
    for (const char* p : {bundle, archive}) {
        struct stat st;
        // Noted by identity rather than by name. An archive that does not exist yet has none and
        // needs no entry.
        if (p && kiv::SysStat(p, &st) == 0) m_Skip.push_back(FileId(st));
    }
    std::vector<std::pair<unsigned long, unsigned long>> seen;
    return WalkFolder(kiv::misc::MemoryPath(folder ? folder : ""), bundle ? bundle : "",
                      archive ? archive : "", seen)
               ? 1
               : 0;
}

int CProjectArchive::OutputProject(const char* projectFile) {
    const std::string open = m_Host.OpenProjectFile();
    // A null argument exports the open project; with none open the path is empty and nothing
    // happens.
    const std::string project = kiv::misc::MemoryPath(projectFile ? projectFile : open);
    if (project.empty()) return 0;
    const std::string workDir = WorkFolder();
    CProjectOutputDialog dialog(project.c_str(), workDir.c_str());
    if (m_Host.RunExportDialog(dialog) != IDOK) return 0;
    const std::string archive = dialog.GetArchivePath();
    if (archive.empty()) return 0;

    // A fresh bundle beside the archive: its path without the extension and
    // six random hexadecimal digits, created exclusively.
    const std::string stem = kiv::misc::WithoutExtension(archive);
    std::string bundle;
    // Another try is needed only when a name is taken. If every try fails, for instance because
    // the folder cannot be written to, the loop ends after 64 rounds.
    for (int attempt = 0; attempt < 64 && bundle.empty(); ++attempt) {
        char digits[8];
        for (int i = 0; i < 6; ++i)
            digits[i] = "0123456789ABCDEF"[Random()() % 16];
        digits[6] = 0;
        const std::string candidate = stem + digits;
        // The digits make every candidate equally long, so another try would not help.
        if (candidate.size() > kMaxPath) break;
        if (CreateExclusive(candidate)) bundle = candidate;
    }
    if (bundle.empty()) {
        ProjectErrorMessage(KIVPROJECT_MSG_ARCHIVER_FAILED, stem);
        return 0;
    }

    // Intermediate build files are removed only from the open project, and
    // only when it is the one being exported.
    if (!open.empty() && kiv::SamePath(open, project)) m_Host.Clean();

    // The header is filled with random characters from 32 to 127, then the bundle's name goes to
    // its start, at most 256 bytes, and the signature to offset 256. The name must not run
    // further, or it would reach into the signature's place.
    std::string header(kBundleHeaderSize, ' ');
    for (char& c : header)
        c = static_cast<char>(Random()() % 96 + 32);
    const std::string own = kiv::FileNameOf(bundle);
    std::memcpy(header.data(), own.data(), std::min<std::size_t>(own.size(), 256));
    std::memcpy(header.data() + 256, kBundleSignature, sizeof kBundleSignature - 1);

    // IsSystemFile and ConnectFile work from this path, so it has to be set before the first
    // record is written.
    SetExportProject(project);
    // Each step runs only if the ones before it succeeded, and each shows its own message, so a
    // failure is reported once.
    bool ok = AppendBytes(bundle, header);
    if (!ok) ProjectErrorMessage(KIVPROJECT_MSG_ARCHIVER_FAILED, bundle);
    // The project file has to be the first record, because SeparateFile takes the project's name
    // from there.
    ok = ok && ConnectFile(project.c_str(), bundle.c_str(), archive.c_str(), 0);
    ok = ok && FindFile(kiv::misc::WithoutExtension(project).c_str(), bundle.c_str(), archive.c_str());
    if (ok) {
        bool missing = false;
        const int zipped =
            CallArchiver<PFN_ZipProject>("ZipProject", bundle.c_str(), archive.c_str(), &missing);
        if (zipped != TUCKBOX_DONE) {
            // CallArchiver has already reported a missing library, so that case stays silent here.
            if (zipped == TUCKBOX_TOO_LARGE)
                ProjectErrorMessage(KIVPROJECT_MSG_EXPORT_TOO_LARGE, archive);
            else if (!missing)
                ProjectErrorMessage(KIVPROJECT_MSG_ARCHIVER_FAILED, archive);
            ok = false;
        }
    }
    // The bundle is removed after success and failure alike.
    CustomDeleteFile(bundle.c_str(), 0);
    if (ok && !m_LeftOut.empty()) {
        const std::string folder = kiv::misc::WithoutExtension(project);
        std::string list;
        for (std::size_t i = 0; i < m_LeftOut.size(); ++i) {
            // After 20 links the list ends with dots, to keep the message box readable.
            if (i == kLeftOutShown) {
                list += "\n...";
                break;
            }
            const std::string rel = kiv::misc::RelativePath(m_LeftOut[i], folder);
            // Shows the path relative to the project folder without its "./", or the full path
            // when it has no such prefix.
            list += (i ? "\n" : "") + (rel.rfind("./", 0) == 0 ? rel.substr(2) : m_LeftOut[i]);
        }
        const std::string text = kiv::InsertArgument(KivProjectString(KIVPROJECT_MSG_LINKS_LEFT_OUT), list);
        kiv::Interaction().MessageBox(nullptr, text, kWarningCaption, MB_OK | MB_ICONWARNING);
    }
    return ok ? 1 : 0;
}

std::string CProjectArchive::WorkFolder() const {
    const std::string set = m_g && m_g->pWorkPath ? kiv::FieldText(m_g->pWorkPath->szWorkDir) : std::string();
    // Without a configured folder the result is empty, which InputProject takes as a reason not to
    // start.
    return set.empty() ? set : kiv::MakeWorkFolder(set);
}

std::string CProjectArchive::GetInputProjectOpenFile() {
    return GetOpenFile(kImportTitle, CKivoraCfgCtrl::GetInputProjectFileFilter(), WorkFolder().c_str());
}

// Unpacks a bundle below destFolder and returns 1 when all its files are written. The checks and
// the question come first, so a refusal there changes nothing on disk; after that, failures go
// through RemoveUnpacked. On success m_strUnpackedName holds the project's name for the caller.
int CProjectArchive::SeparateFile(const char* bundle, const char* destFolder) {
    m_strUnpackedName.clear();
    // Forgets the previous import, so that an undo cannot touch its files.
    m_Made.clear();
    if (!bundle || !destFolder) return 0;
    // Messages name the archive the user chose, when there is one.
    const std::string shown = m_strSource.empty() ? std::string(bundle) : m_strSource;
    // The records are read from the file as they are written: memory stays
    // bounded whatever the unpacked size.
    std::ifstream in(kiv::SysPath(bundle), std::ios::binary);
    struct stat bs;
    if (!in || kiv::SysStat(bundle, &bs) != 0 || !S_ISREG(bs.st_mode)) return 0;
    // Checked before parsing, so an oversized bundle is refused without reading its records.
    if (static_cast<std::uint64_t>(bs.st_size) > kTuckboxMaxBundle) {
        ProjectErrorMessage(KIVPROJECT_MSG_TOO_LARGE, shown);
        return 0;
    }
    std::vector<BundleRecord> records;
    if (!ParseBundle(in, static_cast<std::uint64_t>(bs.st_size), records)) {
        ProjectErrorMessage(KIVPROJECT_MSG_BAD_ARCHIVE, shown);
        return 0;
    }
    // The project is named by its first record (".\<A>.kpf"), so that an
    // archive renamed after the export still imports whole.
    std::string name = kiv::misc::FileTitle(bundle);
    // The first record counts only when it lies at the top level and ends in .kpf; otherwise the
    // title of the bundle is tried as the name.
    if (!records.empty() && records[0].path.find('/') == std::string::npos &&
        kiv::HasExtension(records[0].path, ".kpf"))
        name = kiv::misc::FileTitle(records[0].path);
    // Without its project file nothing of it can be opened: nothing is written.
    const auto project = std::find_if(records.begin(), records.end(),
                                      [&](const BundleRecord& r) { return r.path == name + ".kpf"; });
    if (project == records.end()) {
        ProjectErrorMessage(KIVPROJECT_MSG_NOT_A_PROJECT, shown);
        return 0;
    }
    // Tested against the limit the project controller sets for project files, before a single file
    // is written.
    if (project->length > CProjectCtrl::kMaxProjectFileSize) {
        ProjectErrorMessage(KIVPROJECT_MSG_PROJECT_TOO_LARGE, project->name);
        return 0;
    }
    const std::string dest = kiv::misc::MemoryPath(destFolder);
    struct stat st;
    // lstat is used, so a destination that is itself a symbolic link is refused.
    if (kiv::SysLstat(dest, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    // The name becomes folders beside the project file: a plain file name only.
    if (!PlainFileName(name)) {
        ProjectErrorMessage(KIVPROJECT_MSG_BAD_ARCHIVE, shown);
        return 0;
    }
    // Every target is checked before anything is written.
    for (const char* sub : {"", "/Debug", "/System", "/Output"})
        if (!SafeTarget(dest, name + sub + "/")) {
            ProjectErrorMessage(KIVPROJECT_MSG_BAD_ARCHIVE, kiv::JoinPath(dest, name + sub));
            return 0;
        }
    // One unsuitable target refuses the whole bundle, so no partial project is left behind.
    for (const BundleRecord& r : records)
        if (!SafeTarget(dest, r.path)) {
            ProjectErrorMessage(KIVPROJECT_MSG_BAD_ARCHIVE, kiv::JoinPath(dest, r.path));
            return 0;
        }
    // The question comes before anything is made, so that Cancel leaves
    // nothing behind.
    struct stat ts;
    // This is the only question: if the first target exists and the user agrees, other existing
    // files are replaced without asking again.
    const std::string first = records.empty() ? std::string() : kiv::JoinPath(dest, records[0].path);
    if (!records.empty() && kiv::SysLstat(first, &ts) == 0 &&
        ProjectQuestionMessage(KIVPROJECT_MSG_OVERWRITE, first) != IDOK)
        return 0;

    std::vector<std::string> folders;
    // The project's folder and these three below it are made even when the bundle has no files for
    // them.
    for (const char* sub : {"", "/Debug", "/System", "/Output"})
        if (!MakeFoldersBelow(dest, name + sub, &folders)) {
            // Folders made before the failure are handed to m_Made first, since RemoveUnpacked
            // works from that list alone.
            for (std::string& f : folders)
                m_Made.push_back({std::move(f), true});
            RemoveUnpacked();
            return 0;
        }
    for (std::string& f : folders)
        m_Made.push_back({std::move(f), true});
    m_strUnpackedName = name;

    for (const BundleRecord& r : records) {
        const std::string target = kiv::JoinPath(dest, r.path);
        const std::string folder = kiv::FolderOf(r.path);
        // The strings were moved out in the previous round; the list must start empty, or their
        // remains would be noted again.
        folders.clear();
        const bool made = folder.empty() || MakeFoldersBelow(dest, folder, &folders);
        for (std::string& f : folders)
            m_Made.push_back({std::move(f), true});
        if (!made) {
            ProjectErrorMessage(KIVPROJECT_MSG_BAD_ARCHIVE, target);
            RemoveUnpacked();
            return 0;
        }
        // Noted before writing, because afterwards the file exists in either case. Files that were
        // there before are not put on the list, so an undo never deletes them.
        const bool existed = kiv::SysLstat(target, &ts) == 0;
        // A stream in a failed state ignores further reads, so the state is reset before each
        // seek.
        in.clear();
        in.seekg(static_cast<std::streamoff>(r.offset));
        std::uint32_t left = r.length;
        // Supplies the contents piece by piece: each call gives at most size bytes, 0 ends the
        // file and -1 gives up the write. An empty record returns 0 at once and produces an empty
        // file. left keeps the reading inside this record.
        const bool written = in && kiv::WriteFileAtomic(target, [&](char* buffer, std::size_t size) -> long {
                                 const std::size_t n = std::min<std::size_t>(size, left);
                                 if (n == 0) return 0;
                                 if (!in.read(buffer, static_cast<std::streamsize>(n))) return -1;
                                 left -= static_cast<std::uint32_t>(n);
                                 return static_cast<long>(n);
                             });
        if (written && !existed) m_Made.push_back({target, false});
        if (!written) {
            ProjectErrorMessage(KIVPROJECT_MSG_FILE_UNREADABLE, target);
            RemoveUnpacked();
            return 0;
        }
    }
    return 1;
}

void CProjectArchive::RemoveUnpacked() {
    // Files first, then the folders, the deepest first; a folder that holds
    // anything else by now stays.
    for (const auto& [path, folder] : m_Made)
        if (!folder) kiv::SysUnlink(path);
    // A parent folder is noted before the folders inside it, so going backwards reaches the inner
    // ones first. rmdir refuses a folder that is not empty, which protects files added by others.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        if (it->second) kiv::SysRmdir(it->first);
    m_Made.clear();
    m_strUnpackedName.clear();
}

int CProjectArchive::InputProject() {
    const std::string workDir = WorkFolder();
    // Tested before the file dialog opens, so the user is not asked for an archive that has
    // nowhere to go.
    if (workDir.empty()) return 0;
    const std::string archive = GetInputProjectOpenFile();
    if (archive.empty()) return 0;
    // Only a regular file goes to the archiver: a named pipe would keep it
    // waiting for a writer for ever.
    if (struct stat st{}; kiv::SysStat(archive, &st) != 0 || !S_ISREG(st.st_mode)) {
        ProjectErrorMessage(KIVPROJECT_MSG_BAD_ARCHIVE, archive);
        return 0;
    }
    std::string bundle = archive + "Temp";
    // For Demo.kzf this tries Demo.kzfTemp, then Demo.kzfTempTemp and so on, leaving existing
    // files alone.
    while (!CreateExclusive(bundle)) {
        // Another name helps only when this one is taken. The 4 is the length of the next "Temp",
        // which must still fit the path limit.
        if (errno != EEXIST || bundle.size() + 4 > kMaxPath) {
            ProjectErrorMessage(KIVPROJECT_MSG_ARCHIVER_FAILED, archive);
            return 0;
        }
        bundle += "Temp";
    }
    bool missing = false;
    const int unpacked =
        CallArchiver<PFN_UnzipProject>("UnzipProject", archive.c_str(), bundle.c_str(), &missing);
    if (unpacked != TUCKBOX_DONE) {
        if (unpacked == TUCKBOX_TOO_LARGE)
            ProjectErrorMessage(KIVPROJECT_MSG_TOO_LARGE, archive);
        else if (unpacked == TUCKBOX_NOT_OURS)
            ProjectErrorMessage(KIVPROJECT_MSG_NOT_A_PROJECT, archive);
        else if (!missing)
            ProjectErrorMessage(KIVPROJECT_MSG_BAD_ARCHIVE, archive);
        // The bundle was created here, so it has to go even though the archiver failed.
        CustomDeleteFile(bundle.c_str(), 0);
        return 0;
    }
    // Set for this one call, so that its messages name the chosen archive instead of the temporary
    // bundle.
    m_strSource = archive;
    const int separated = SeparateFile(bundle.c_str(), workDir.c_str());
    m_strSource.clear();
    CustomDeleteFile(bundle.c_str(), 0);
    // SeparateFile has undone its own work by now, so there is nothing more to remove.
    if (!separated) return 0;
    // A project that does not open was not imported: what was unpacked goes.
    const int opened = m_Host.OpenProject(kiv::JoinPath(workDir, m_strUnpackedName + ".kpf"));
    // m_Made still holds this import's files and folders, so the undo covers all that was newly
    // created.
    if (!opened) RemoveUnpacked();
    return opened;
}
