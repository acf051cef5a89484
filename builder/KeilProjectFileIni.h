#pragma once
// The build engine's sections of a project file: one section per project
// file ("Source/", "Header/", "Library/" or "Output/" followed by the file's
// path, relative to the project folder when the file lies in it) and the
// settings sections "Target", "Link", "OutPut", "ProjectAsmCtrl" and
// "ProjectC51Ctrl".
#include "builder/KeilProjectItem.h"
#include "platform/core/PrivateProfile.h"
#include "shared/KivoraCfgCtrl.h"
#include "shared/ProjectCustomFileIni.h"

class CKeilProjectFileIni : public CProjectCustomFileIni {
  public:
    CKeilProjectFileIni() = default;
    ~CKeilProjectFileIni() override = default;

    // The language table that decides which files the source group takes
    // (not owned); without one the fixed table is used.
    void SetConfigCtrl(const CKivoraCfgCtrl* cfg) { m_pCfgCtrl = cfg; }

    // Reads the file sections into the item's group model (appending to each
    // group; the five fixed entries are written first when the list does not
    // hold exactly them), then the settings sections into the objects the
    // item's getters return, then validates. A missing file reads as an empty
    // one. 1.
    int Load(CKeilProjectItem* item);
    // Validates the item, then writes every file section and the five
    // settings sections in one update of the file. 1 when the file was
    // written, 0 otherwise (the file is then unchanged).
    int Save(CKeilProjectItem* item);
    // The same sections written into ini, a document of this file that the
    // caller writes out (so that the whole project file goes out at once). 1.
    int Compose(CKeilProjectItem* item, kiv::PrivateProfile& ini);

    char m_szProjectPath[256] = {}; // the project file's path without extension

  private:
    const CKivoraCfgCtrl* m_pCfgCtrl = nullptr;
};
