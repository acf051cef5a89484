#pragma once
// The known-projects list: the projects the user created or opened, one of
// them active, kept in "Projects.log" in the user's store (read from the
// program folder while the user has no list of their own).
//
// Entry 0 is the root ("Kivora 项目管理器"); entries 1..127 are the known
// projects (code 0x11, szPath the project file, szHeadPath its alias).
// Projects are looked up by file name: two project files count as the same
// project when their names without folder and extension are equal, ASCII
// case ignored.
#include <string>
#include <vector>

#include "shared/KivGroup.h"

class CProjectCustomFileIni;

class CManagerCtrl {
  public:
    static constexpr int kCapacity = 128; // the root and 127 projects

    CManagerCtrl();
    virtual ~CManagerCtrl();
    CManagerCtrl(const CManagerCtrl&) = delete;
    CManagerCtrl& operator=(const CManagerCtrl&) = delete;

    void InitData();
    // Rebuilds the list from "Projects.log" (root only when it is missing).
    void LoadData();
    void LoadItems(const std::vector<std::string>& keys, CProjectCustomFileIni* file);
    // Rewrites "Projects.log" whole; false when it could not be written.
    bool SaveData();
    // The path "Projects.log" is read from; out (256 bytes) unchanged when
    // unknown.
    void GetLogPathName(char* out);

    // Index of the known project with the file name of path, -1 when none.
    int IsInManager(const char* path);
    // Updates the entry of the same project in place or appends one; its
    // index. A full list is refused with message 52048 and -1.
    int AppendItem(const char* path, const char* alias);
    // Removes an entry and saves. The active index follows its project: it
    // moves down with an entry removed before it and becomes 0 when the
    // active project itself is removed.
    void RemoveItem(int index);
    void RemoveItem(const char* path);
    // Makes an entry active. With the sort option of the project pane set,
    // the order stays; otherwise the entry moves to index 1 (most recently
    // used first). 0 without the parameter block or for an unknown entry.
    int SetActive(int index);
    int IsActive(const char* name);
    KivItem* GetActiveItem();
    KivItem* GetItem(int index);
    // The active project's file; the root text when none is active.
    std::string GetActiveProjectFile();
    std::string GetProjectFile(const char* name);
    const char* GetProjectDir();
    const char* GetProjectDebugDir();
    int GetProjectCounts();
    CKivGroup* GetKivGroup() { return &m_Group; }
    int GetActiveIndex() const { return m_nActive; }

    // 0: go on opening; 1: the user declined to replace a listed project of
    // the same name in another folder (message 52004).
    int CheckOpenProject(const char* path);
    // 1: go on creating; 0: the user declined (message 52004).
    int CheckNewProject(const char* path);

  private:
    char m_szReserved[256] = {};
    char m_szProjectDir[256] = {};
    char m_szDebugDir[256] = {};
    CKivGroup m_Group;
    int m_nActive = 0;
};
