#pragma once
// Find in project and find in files: the search engine, the options the two
// find dialogs share while the library is loaded, and their histories.
//
// The engine reads each file line by line, filters matches by case, whole
// words and comments, and sends one result line per matching source line to
// the find-in-files pane, framed by a headline and a summary.
#include <string>
#include <vector>

#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

struct FindOptions {
    int nMatchCase = 0;
    int nWholeWord = 0;
    int nOnlyComment = 0;   // only matches inside a comment
    int nIgnoreComment = 0; // no matches inside a comment
};
struct ProjectFindOptions : FindOptions {
    int nOnlySource = 0;    // only the source group
    int nOnlyHeader = 0;    // only the header group
    int nFileTypeLimit = 0; // apply the file-type filter
};
struct FilesFindOptions : FindOptions {
    int nSubFolder = 1;
};

// The dialogs' option values (module-wide, not saved). Only the clear-pane
// choice is shared by both.
ProjectFindOptions& ProjectFindSettings();
FilesFindOptions& FilesFindSettings();
int& FindClearPaneFirst();
// Setting one of a pair of exclusive options clears the other.
void SetOnlyInComments(FindOptions& o, int on);
void SetIgnoreComments(FindOptions& o, int on);
void SetOnlySourceGroup(ProjectFindOptions& o, int on);
void SetOnlyHeaderGroup(ProjectFindOptions& o, int on);

// A most-recent-first history of at most 32 texts of at most 255 bytes,
// without duplicates.
class CFindHistory {
  public:
    static constexpr std::size_t kMaxEntries = 32;
    void Store(const std::string& text);
    void Clear() { m_Entries.clear(); }
    bool Empty() const { return m_Entries.empty(); }
    const std::vector<std::string>& Entries() const { return m_Entries; }
    std::string First() const { return m_Entries.empty() ? std::string() : m_Entries.front(); }

  private:
    std::vector<std::string> m_Entries;
};
CFindHistory& FileTypeHistory(); // shared by both dialogs
CFindHistory& FolderHistory();   // find in files
// When the file-type history is empty: clears both histories and fills the
// file types with "<asm list>;<C list>", the assembler list and the C list.
void PrepareFindHistories(const _GeneralOption& options);
// The shared find history of the parameter block (_ListTable +16400).
void StoreFindText(_ListTable& lists, const std::string& text);

class CFindEngine {
  public:
    explicit CFindEngine(GLOBALDATA* g);
    virtual ~CFindEngine();
    CFindEngine(const CFindEngine&) = delete;
    CFindEngine& operator=(const CFindEngine&) = delete;

    // Searches the source group's files, then the header group's (as the
    // options allow). Returns the number of matched lines.
    int SearchProject(const std::vector<std::string>& sources, const std::vector<std::string>& headers,
                      const std::string& text, const std::string& fileTypes,
                      const ProjectFindOptions& options, bool clearPane);
    // Walks folder (and its subfolders when asked); every directory is entered
    // at most once, so a symbolic-link loop ends.
    int SearchFolder(const std::string& folder, const std::string& text, const std::string& fileTypes,
                     const FilesFindOptions& options, bool clearPane);
    // Searches one file, sending a line per match; false when it cannot be read.
    bool SearchFile(const std::string& path, const std::string& text, const FindOptions& options);

    // ";" separated patterns, compared in upper case; an empty text passes all.
    static bool MatchFileType(const std::string& types, const std::string& path);
    // ";" for an assembler file, "//" for a C file, "" for other files.
    std::string CommentMarker(const std::string& path) const;
    // Offset of the first match of text (already upper-cased without match
    // case) in line, or -1.
    static int FindInLine(const std::string& line, const std::string& text, const std::string& marker,
                          const FindOptions& options);
    // Takes waiting messages (Esc sets the stop request); true when a stop
    // has been requested by anyone.
    bool StopTest();
    int Found() const { return m_nFound; }

  private:
    void SendLine(int level, const std::string& text, WPARAM wParam, const std::string& file = {},
                  int line = 0, int column = 0);
    void Begin(const std::string& where, const std::string& text, bool clearPane);
    void End();
    bool WalkFolder(const std::string& folder, const std::string& text, const std::string& fileTypes,
                    const FilesFindOptions& options,
                    std::vector<std::pair<unsigned long, unsigned long>>& seen);

    GLOBALDATA* m_g;
    _MessageLineItem m_Item{};
    int m_nFound = 0;
};
