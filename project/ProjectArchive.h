#pragma once
// Project export and import: the project file and every file under the
// project folder are packed into one bundle file, which the archiver Tuckbox
// compresses into the archive (".kzf"); the import runs the same way back and
// opens the unpacked project.
//
// Bundle format: a 512-byte header (the bundle's own file name at 0, the text
// "Kivora V1,0,0,0" at 256, random printable bytes elsewhere; readers skip
// it), then records to the end of the file: a one-byte name length n, the
// name (a path relative to the archive's folder, ".\" first, '\' between
// parts), a 32-bit little-endian content length L, the L content bytes. The
// first record is the project file ".\<A>.kpf"; the project folder's files
// follow as ".\<A>\<path>", <A> being the archive's name.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "abi/GlobalData.h"

inline constexpr std::size_t kBundleHeaderSize = 512;
inline constexpr char kBundleSignature[] = "Kivora V1,0,0,0";

// Numbers of the project library's messages used here.
enum : unsigned {
    KIVPROJECT_MSG_PROJECT_NAME_EMPTY = 52005,
    KIVPROJECT_MSG_PROJECT_NAME_CHARS = 52006,
    KIVPROJECT_MSG_PROJECT_EXISTS = 52044,
    KIVPROJECT_MSG_FOLDER_FAILED = 52045,
    KIVPROJECT_MSG_EXPORT_EXISTS = 52049,
    KIVPROJECT_MSG_FILE_MISSING = 52060,
    KIVPROJECT_MSG_FILE_UNREADABLE = 52080,
    KIVPROJECT_MSG_NAME_TOO_LONG = 52081,
    KIVPROJECT_MSG_BAD_ARCHIVE = 52082,
    KIVPROJECT_MSG_ARCHIVER_FAILED = 52083,
    KIVPROJECT_MSG_LINKS_LEFT_OUT = 52084,
    KIVPROJECT_MSG_TOO_LARGE = 52085,
    KIVPROJECT_MSG_NOT_A_PROJECT = 52086,
    KIVPROJECT_MSG_EXPORT_TOO_LARGE = 52087,
    KIVPROJECT_MSG_PROJECT_TOO_LARGE = 52088,
    KIVPROJECT_MSG_OVERWRITE = 54001,
};
// The library's text of a message number ("" when unknown).
std::string KivProjectString(unsigned id);
// Message boxes with the library's own texts; "%1" takes arg. The question
// returns IDOK or IDCANCEL.
void ProjectErrorMessage(unsigned id, const std::string& arg = {});
int ProjectQuestionMessage(unsigned id, const std::string& arg = {});

// The rule for a project's (or an archive's) name, GBK: 0 when it is valid,
// 52005 when it is empty, 52006 when it is 256 bytes or longer or holds a
// character other than an ASCII letter or digit, "_" or a byte of 80H and above.
unsigned ProjectNameProblem(const std::string& name);

// The export dialog's state and logic; the window that shows it calls
// OnNameChanged, OnBrowse and OnOK.
class CProjectOutputDialog {
  public:
    static constexpr int IDC_NAME = 1024;
    static constexpr int IDC_FOLDER = 1025;
    static constexpr int IDC_BROWSE = 1026;

    CProjectOutputDialog(const char* projectFile, const char* folder);
    virtual ~CProjectOutputDialog() = default;

    void OnNameChanged(const std::string& name) { m_strName = name; }
    void OnBrowse();
    // True when the dialog may close with OK; otherwise a message was shown
    // and m_nFocus names the control that takes the focus.
    bool OnOK();
    std::string GetArchivePath() const { return m_szArchive; }

    std::string m_strName;
    std::string m_strFolder;
    char m_szArchive[260] = {};
    int m_nFocus = 0;
};

// What the archive needs of the project controller.
class IProjectArchiveHost {
  public:
    virtual ~IProjectArchiveHost() = default;
    // The open project's file; "" when no project is open.
    virtual std::string OpenProjectFile() = 0;
    // Deletes the intermediate files of the open project's build.
    virtual void Clean() = 0;
    // Opens a project file; its result is InputProject's.
    virtual int OpenProject(const std::string& projectFile) = 0;
    // Shows the export dialog; IDOK or IDCANCEL.
    virtual int RunExportDialog(CProjectOutputDialog& dialog) = 0;
};

class CProjectArchive {
  public:
    CProjectArchive(GLOBALDATA* g, IProjectArchiveHost& host);
    virtual ~CProjectArchive() = default;

    // Exports projectFile (the open project when null): 1 exported, 0
    // cancelled or failed (with a message naming what failed).
    int OutputProject(const char* projectFile);
    // Asks for an archive, unpacks it into the active work directory and
    // opens its project: the open's result, or 0. An archive that is too
    // large, holds no project or is damaged is refused with a message naming
    // why, before anything is written; when the unpacking or the open fails,
    // the files and folders it made are removed again (files it replaced,
    // after the question, keep their new contents).
    int InputProject();
    std::string GetInputProjectOpenFile();

    // Appends the record of file to bundle (mode 0: the project file, 1: the
    // project's ".txt", other: a file under the project folder). 0, with
    // nothing appended, when the file cannot be read, its name does not fit
    // the record or the bundle cannot be written.
    int ConnectFile(const char* file, const char* bundle, const char* archive, int mode);
    // Appends every file under folder; 0 at the first file that fails (its
    // path in FailedFile()). Directories are entered once each, and the
    // bundle and the archive themselves are skipped. A symbolic link that
    // leads out of folder is not followed but kept in LeftOut().
    int FindFile(const char* folder, const char* bundle, const char* archive);
    const std::vector<std::string>& LeftOut() const { return m_LeftOut; }
    int IsSystemFile(const char* path) const;
    // Unpacks bundle into destFolder: 1 done, 0 refused (damaged bundle,
    // unsafe name, no project file ".\<A>.kpf", a bundle or project file
    // too large; nothing written), stopped by the user (nothing written) or
    // failed while writing (what it made is removed).
    int SeparateFile(const char* bundle, const char* destFolder);
    // The project name the last SeparateFile found in the bundle's records.
    const std::string& UnpackedProjectName() const { return m_strUnpackedName; }
    const std::string& FailedFile() const { return m_strFailedFile; }

    // Sets the project whose side files IsSystemFile knows.
    void SetExportProject(const std::string& projectFile) { m_strProjectFile = projectFile; }

  private:
    // The work folder, made when it is missing (the home folder when it
    // cannot be); "" when none is set.
    std::string WorkFolder() const;
    bool WalkFolder(const std::string& folder, const std::string& bundle, const std::string& archive,
                    std::vector<std::pair<unsigned long, unsigned long>>& seen);
    bool LeadsInside(const std::string& link) const;
    // Removes the files and folders the last SeparateFile made.
    void RemoveUnpacked();

    GLOBALDATA* m_g;
    IProjectArchiveHost& m_Host;
    std::string m_strProjectFile;
    std::string m_strFailedFile;
    std::string m_strUnpackedName;
    std::vector<std::pair<unsigned long, unsigned long>> m_Skip; // the bundle and archive
    std::string m_strRealRoot;                                   // the walked folder, links resolved
    std::vector<std::string> m_LeftOut;                          // links leading out of it
    std::string m_strSource;                                     // the archive being imported
    std::vector<std::pair<std::string, bool>> m_Made;            // made by SeparateFile: path, is a folder
};

// One record of a bundle as read back.
struct BundleRecord {
    std::string name; // as stored
    std::string path; // checked relative path with '/'
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};
// Reads and checks every record of a bundle image. False, with the reason in
// *error, when a record runs past the end or a name is unsafe: empty,
// absolute, with a drive, a ".." part or a NUL byte.
bool ParseBundle(const std::string& image, std::vector<BundleRecord>& records, std::string* error = nullptr);
// The same over a bundle of size bytes read from in (the contents are not
// read, only passed over).
bool ParseBundle(std::istream& in, std::uint64_t size, std::vector<BundleRecord>& records,
                 std::string* error = nullptr);
