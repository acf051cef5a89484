#pragma once
// CProjectCustomDirDialog: the folder chooser of the project dialogs, with an
// initial selection, a status line and a result path. The chooser itself is
// the user-interaction service's folder dialog.
#include "platform/core/WindowTypes.h"

#include <string>

class QWidget;

// Browser notices and flags the callback and the caller speak.
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;
inline constexpr unsigned long BIF_STATUSTEXT = 0x0004;

class CProjectCustomDirDialog {
  public:
    // initialFolder (empty when null) is the initial selection; browseFlags are
    // kept as given; the owner is parent or none.
    CProjectCustomDirDialog(const char* initialFolder, unsigned long browseFlags, QWidget* parent);
    virtual ~CProjectCustomDirDialog() = default;
    CProjectCustomDirDialog(const CProjectCustomDirDialog&) = default;
    CProjectCustomDirDialog& operator=(const CProjectCustomDirDialog&) = default;

    // IDOK with the chosen folder in m_strPath, or IDCANCEL when the user
    // cancelled or chose no existing folder (m_strPath then holds the initial folder).
    virtual int DoModal();
    std::string GetPathName() const { return m_strPath; }

    void EnableOK(int enable) { okEnabled_ = enable != 0; }
    void SetSelection(const char* path) { selection_ = path ? path : ""; }
    // Shown only when the flags ask for a status line.
    void SetStatusText(const char* text) { status_ = text ? text : ""; }
    bool IsOkEnabled() const { return okEnabled_; }
    const std::string& Selection() const { return selection_; }
    const std::string& StatusText() const { return status_; }

    // The browser's notices: initialisation (OnInitDialog) and a change of the
    // selection (OnSelChanged with data = the selected folder's path as a
    // const char*); anything else is ignored. Remembers the browser's window.
    virtual int CallbackFunction(HWND browser, UINT message, LPARAM data);

    std::string m_strInitialFolder;
    std::string m_strPath;

  protected:
    // Selects the initial folder and shows its short name in the status line.
    virtual void OnInitDialog();
    // The selected folder becomes m_strPath and its short name the status line.
    virtual void OnSelChanged(const char* path);

  private:
    QWidget* owner_;
    unsigned long flags_;
    std::string title_;
    HWND browser_ = 0;
    bool okEnabled_ = true;
    std::string selection_;
    std::string status_;
};

// path when it has at most 35 characters, else its first 35 characters and
// "..." (a two-byte character is never split: the cut is made before it).
std::string ShortName(const std::string& path);
