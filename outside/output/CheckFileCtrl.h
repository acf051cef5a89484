#pragma once
// KivOutput's file-change check: compares every open document's file with the
// time it was loaded or saved at and marks the ones changed on disk.
#include "abi/GlobalData.h"

class CCheckFileCtrl {
  public:
    // table: the open-document table of the parameter block (not owned).
    explicit CCheckFileCtrl(_OpenFileList* table) : table_(table) {}
    virtual ~CCheckFileCtrl() = default;

    // Sets bChangedOnDisk of each valid record whose file's modification time
    // differs from ftLastWrite. A file that no longer exists is not marked.
    // Non-zero when at least one record was marked by this call.
    long CheckFileModify();

  private:
    _OpenFileList* table_;
};

// A file's modification time as a FILETIME (100 ns since 1601); false when
// the file cannot be read.
bool GetFileWriteTime(const char* path, FILETIME& out);
