#pragma once
// The build engine: compiles or assembles one source file at a time through a
// small batch file ("Projects.bat", run by the platform's batch interpreter
// with its output in "OutPut.rpt"), decides from file times which files must
// be built again, turns the tools' console texts and listings into lines of
// the build message pane, and links the project ("Projects.lnk").
//
// One engine per process (KeilBuildEngine()); the project facade points it at
// its project item. Everything runs on the user-interface thread.
#include <functional>
#include <string>

#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"
#include "builder/KeilProjectItem.h"

// Build states the engine gives file entries and the project root entry.
enum : std::uint8_t {
    KEIL_STATE_MUST_BUILD = 5,
    KEIL_STATE_FAILED = 6,
    KEIL_STATE_BUILT = 11,
    KEIL_STATE_WARNINGS = 12,
    KEIL_STATE_COMPILE_ERRORS = 15,
    KEIL_STATE_LINK_SKIPPED = 16,
    KEIL_STATE_HAS_LISTING = 0x10,
    KEIL_STATE_HAS_SOURCE = 0x20,
};

// The parameter block the engine reads the stop request through. The facade
// fetches it before every compile and build; null reads as "no stop".
void SetKeilGlobalData(GLOBALDATA* data);
GLOBALDATA* GetKeilGlobalData();

class CKeilBuildCtrl {
  public:
    CKeilBuildCtrl();
    virtual ~CKeilBuildCtrl();
    CKeilBuildCtrl(const CKeilBuildCtrl&) = delete;
    CKeilBuildCtrl& operator=(const CKeilBuildCtrl&) = delete;

    void SetProjectItem(CKeilProjectItem* item) { m_pProjectItem = item; }
    CKeilProjectItem* GetProjectItem() const { return m_pProjectItem; }

    // Compiles one source file of the project (path compared ignoring case).
    // 1 on success; 0 for a file that is not a source file of the project
    // (nothing reported), an excluded file (53033) or a failed compile.
    int Translate(const char* path, HWND notify);
    // Compiles every changed source file (all with rebuild) and links. 1 when
    // the linked file is current or was made.
    int Build(int rebuild, HWND notify);
    // Deletes the object files and listings, the linked file and the map; 1.
    int Clean();
    // Recomputes the build states of the source files without building; 1
    // when any state changed (the tree needs a refresh).
    int RefreshBuildStates(CKivGroup* group);

    // ---- compile pass
    int CompilePass(int rebuild);
    int CompileFile(KivItem* item);
    int IsFileUpToDate(const KivItem* item);
    int HeadersChanged();
    int LibrariesChanged();
    void DeleteObjectFiles();
    int WriteCompileBatch(KivItem* item);
    // Kind 1 assembler, 2 C compiler, 3 linker. A missing tool shows 53007
    // and sets the stop request.
    int CheckTool(int kind);
    std::string BuildAsmCommandLine(const KivItem* item);
    std::string BuildC51CommandLine(const KivItem* item);
    std::string BuildBatchText(const std::string& commandLine, const KivItem* item);
    // Runs name from the current folder with its output in "OutPut.rpt".
    // 1 whenever a name is given.
    int RunBatch(const char* name);
    int AfterCompile(KivItem* item);
    // Assembles the generated source <name>.src of a C file quietly; 1 when
    // its object file was made (the C file then takes its time and state).
    int AssembleGeneratedSource(KivItem* item);

    // ---- reports (one line each to the build message pane)
    void ReportString(int level, UINT stringId, const char* argument);
    void ReportText(int level, const char* text);
    void ReportLocated(int level, const char* text, const char* file, int line);

    // ---- parsers of the tools' output
    int ParseToolOutput(int language);
    int ParseLinkerOutput();
    int ParseListing(const char* sourcePath);
    int ParseMessageLine(const std::string& line, int errorFlag);

    // ---- link step
    int Link(int rebuild);
    int BuildLinkResponse(std::string& out);
    int WriteLinkResponse();
    int WriteLinkBatch();
    int AfterLink();
    int IsLinkedFileCurrent();
    KivItem* GetMapEntry();

    // Paths the engine derives for a source: <Debug>/<name>.obj and .lst
    // (the spelling a tool gave them when the exact one is absent).
    std::string DebugFile(const KivItem* item, const char* extension);
    // The folder the work files are named relative to.
    const std::string& CurrentDir() const { return m_CurrentDir; }
    void SetCurrentDir(const std::string& folder) { m_CurrentDir = folder; }

    int IsStopRequested() const;
    void SetStopRequest(int on);
    // Handles waiting window messages once; Esc sets the stop request. The
    // hook, when set, runs first (tests use it to press Esc).
    void PumpMessage();
    std::function<void()> m_PumpHook;

    CKeilProjectItem* m_pProjectItem = nullptr;
    int m_bAllCompiled = 0;
    int m_bSomeCompiled = 0;
    int m_bWarnings = 0;
    int m_bErrors = 0;
    HWND m_hNotify = 0;
    int m_bQuiet = 0;
    _MessageLineItem m_Line;
    int m_nBuildMode = 0;

  private:
    std::string SourceFolder(const KivItem* item) const;
    std::string ProjectFolder();
    std::string DebugFolder();
    void SendLine(int level);
    bool IsInsideProject(const std::string& path);
    int CompileGeneratedC(KivItem* item);
    void FailFile(KivItem* item);

    std::string m_CurrentDir;
    std::string m_ListingFolder; // file names in listing lines are relative to it
    std::string m_LinkResponse;
    int m_nFallbackStop = 0;
};

// Copies text into the record's message field with "\r\n" appended; a text
// too long for the field is cut on a character boundary. The case of the
// text is kept: the paths in it name files on a file system that tells case.
void SetMessageLineText(_MessageLineItem& line, const std::string& text);

// The module-wide engine.
CKeilBuildCtrl& KeilBuildEngine();

// Last-write time (flag non-zero) or creation time of a file; the build uses
// the time of the last change for both. {0, 0} for a missing file.
FILETIME ReadFileTimeStamp(const char* path, int lastWrite);
