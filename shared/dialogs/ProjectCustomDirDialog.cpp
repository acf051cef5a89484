/*
 * Asks the user-interaction service for a folder and turns the answer into a result code and a
 * path. DoModal and the browser callback meet in the same two handlers, so the selection and the
 * status line are updated alike on both roads.
 */
#include "shared/dialogs/ProjectCustomDirDialog.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"

#include "platform/core/UserInteraction.h"

namespace {

// "当前目录:"
constexpr const char* kTitle = "\xB5\xB1\xC7\xB0\xC4\xBF\xC2\xBC:";

} // namespace

std::string ShortName(const std::string& path) {
    // The limit counts bytes, so a text of two-byte characters is cut after 17 of them.
    constexpr size_t kLimit = 35;
    if (path.size() <= kLimit) return path;
    return std::string(kiv::GbkCut(path, kLimit)) + "...";
}

CProjectCustomDirDialog::CProjectCustomDirDialog(const char* initialFolder, unsigned long browseFlags,
                                                 QWidget* parent)
    : m_strInitialFolder(initialFolder ? initialFolder : ""), owner_(parent), flags_(browseFlags),
      title_(kTitle) {}

int CProjectCustomDirDialog::DoModal() {
    OnInitDialog();
    std::string chosen = kiv::Interaction().ChooseFolder(owner_, title_, m_strInitialFolder);
    // An empty answer and a path that is no existing folder both count as a cancel, and the path
    // falls back to the initial folder.
    if (chosen.empty() || !kiv::IsFolder(chosen)) {
        m_strPath = m_strInitialFolder;
        return IDCANCEL;
    }
    OnSelChanged(chosen.c_str());
    return IDOK;
}

int CProjectCustomDirDialog::CallbackFunction(HWND browser, UINT message, LPARAM data) {
    browser_ = browser;
    if (message == BFFM_INITIALIZED)
        OnInitDialog();
    else if (message == BFFM_SELCHANGED)
        OnSelChanged(reinterpret_cast<const char*>(data));
    return 0;
}

void CProjectCustomDirDialog::OnInitDialog() {
    SetSelection(m_strInitialFolder.c_str());
    if (flags_ & BIF_STATUSTEXT) SetStatusText(ShortName(m_strInitialFolder).c_str());
}

void CProjectCustomDirDialog::OnSelChanged(const char* path) {
    m_strPath = path ? path : "";
    if (flags_ & BIF_STATUSTEXT) SetStatusText(ShortName(m_strPath).c_str());
}
