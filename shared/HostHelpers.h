#pragma once
// What the project-side libraries ask of the host: the parameter block (sent
// for on every call, never cached), message boxes with texts from the string
// tables by number, the single-file open dialog and two host commands.
#include <string>
#include <vector>

#include "abi/GlobalData.h"

// The main frame's window: the receiver of UM_GET_GLOBALDATA and of the host
// commands. The shell sets it once its frame is registered on the message
// bus (0 before that and after the frame is gone).
void SetMainFrameWindow(HWND frame);
HWND GetMainFrameWindow();

// Sends UM_GET_GLOBALDATA (wParam 0, lParam the address of a GLOBALDATA*
// variable) to the main frame; null when there is no frame or no answer.
GLOBALDATA* CustomGetGlobalData();

// Accessors: one field each, or the default when the block or slot is missing.
HWND CustomGetMessageHandle();    // hMessageWnd, 0
HWND CustomGetSearchHandle();     // hSearchWnd, 0
HWND CustomGetWatchHandle(int n); // n 0..3 watch panes, else local variables; 0
long CustomGetMessageLayer();     // nMessageLayer, 0
long GetCurrentPc(long& bank);    // nPcAddress and bank = nPcBank; -1, bank untouched
// Copies DockFontName into faceName (faceSize bytes) and returns DockFontSize;
// 16 with faceName untouched when the block is missing.
long GetDockFontInfo(char* faceName, std::size_t faceSize = 256);
int IsSaveBreakPointer();         // 1
int IsSaveBookMark();             // 1
int IsSaveWatchVariableData();    // 1
int IsOpenLastProjectAction();    // 0
long CustomGetValueModel();       // ValueModel, 0
long CustomGetValueDisplayMode(); // HexDisplay, 0

// Sends UM_CLEAN_TERMINATE to the main frame, then stores flag in
// bStopRequest (1 asks running loops to stop, 0 clears the request).
void CleanTerminate(int flag);
// Sends UM_KEY_F5_REFRESH_WND (1, 0): every debugger window is refreshed.
void KeyF5RefreshWnd();

// Message boxes: "错误" (error, OK), "信息" (information, OK) and "询问"
// (question, OK and Cancel; IDOK or IDCANCEL). "%1" in the text takes arg.
void CustomErrorMessage(HWND owner, UINT id);
void CustomErrorMessage1(HWND owner, UINT id, const char* arg);
void CustomInfoMessage(HWND owner, UINT id);
void CustomInfoMessage(HWND owner, UINT id, const char* arg);
int CustomQuestionMessage(HWND owner, UINT id);
int CustomQuestionMessage1(HWND owner, UINT id, const char* arg);

// Modal single-file open dialog with a native filter list; the chosen path,
// or an empty text when cancelled.
std::string GetOpenFile(const std::string& title, const std::string& filter, const char* initialFolder);

// The add-files dialog (GetOpenFiles of shared/dialogs/KivFileDialog.h), which
// its library installs when it is loaded; without it nothing is shown.
using AddFilesDialog = void (*)(HWND owner, const char* initialFolder, const std::string& title,
                                std::vector<std::string>& filters, long groupKind);
void SetAddFilesDialog(AddFilesDialog dialog);
void RunAddFilesDialog(HWND owner, const char* initialFolder, const std::string& title,
                       std::vector<std::string>& filters, long groupKind);
