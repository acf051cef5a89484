#pragma once
// The project objects of the process, owned by the one file tree and reached
// by the project manager tree and the dialogs; null while no file tree exists.
class CProjectCtrl;
class CManagerCtrl;
class CKivoraCfgCtrl;

CProjectCtrl* GetGlobalProjectCtrl();
CManagerCtrl* GetGlobalManagerCtrl();
CKivoraCfgCtrl* GetGlobalCfgCtrl();
void SetWorkspaceGlobals(CProjectCtrl* ctrl, CManagerCtrl* manager, CKivoraCfgCtrl* cfg);
