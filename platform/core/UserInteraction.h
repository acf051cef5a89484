#pragma once
// The user-interaction service: every message box and file or folder dialog
// of the system goes through it, so tests can script the user's answers.
// Texts and paths are GBK bytes. The user-interface layer installs the
// window system's dialogs as the default service; it converts at the edge and
// refuses a chosen name GBK cannot hold (the dialog stays). Without it every
// box is answered as if closed and every dialog as if cancelled.
#include "platform/core/WindowTypes.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;

namespace kiv {

struct FileDialogRequest {
    QWidget* owner = nullptr;
    std::string title;
    std::string initialFolder;
    // Native filter list: description and pattern texts, each ended by a zero
    // character (a '|' separated list is read too); patterns joined with ';'.
    std::string filter;
    int filterIndex = 0; // 0-based entry of filter shown first
    std::string defaultName;
    std::string defaultExtension; // appended to a typed name without one (save only)
};

class UserInteraction {
  public:
    virtual ~UserInteraction() = default;
    // style: MB_OK, MB_OKCANCEL, MB_YESNO or MB_YESNOCANCEL with an MB_ICON*
    // value; returns IDOK, IDCANCEL, IDYES or IDNO. Closing the box counts as
    // Cancel, or as No when there is no Cancel button, or as OK for MB_OK.
    virtual int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT style) = 0;
    // Full paths chosen, empty when cancelled.
    virtual std::vector<std::string> OpenFiles(const FileDialogRequest& request, bool multiSelect) = 0;
    virtual std::string SaveFile(const FileDialogRequest& request) = 0;
    virtual std::string ChooseFolder(QWidget* owner, std::string_view title,
                                     std::string_view initialFolder) = 0;
    // The colour dialog, starting at colour; true and the choice in colour on OK.
    virtual bool ChooseColour(QWidget* owner, COLORREF& colour) = 0;
};

// The service in use: the default unless a test installed another.
UserInteraction& Interaction();
// Installs service (null restores the default); returns the previous one.
UserInteraction* SetInteraction(UserInteraction* service);
// Sets the default service (the user-interface layer's dialogs); it must live
// as long as the process.
void SetDefaultInteraction(UserInteraction* service);

// Splits a native filter list into (description, patterns) pairs.
std::vector<std::pair<std::string, std::string>> SplitFilterList(std::string_view filter);

// The system's message boxes. Texts come from the string tables by number;
// "%1" takes arg. Captions: "错误" (error icon, OK), "信息" (information, OK),
// "询问" (question, OK and Cancel; returns IDOK or IDCANCEL).
void ErrorMessage(UINT id, HWND owner = 0);
void ErrorMessage1(UINT id, std::string_view arg, HWND owner = 0);
void InfoMessage(UINT id, HWND owner = 0);
void InfoMessage1(UINT id, std::string_view arg, HWND owner = 0);
int QuestionMessage(UINT id, HWND owner = 0);
int QuestionMessage1(UINT id, std::string_view arg, HWND owner = 0);
// A question with Yes, No and Cancel; returns IDYES, IDNO or IDCANCEL.
int YesNoCancelMessage(std::string_view text, std::string_view caption, QWidget* owner = nullptr);

// "%1" in text replaced by arg (every occurrence); the rest kept as it stands.
std::string InsertArgument(std::string_view text, std::string_view arg);

// Finds the text of a numbered message. Without a finder installed, the
// string tables of the message modules are searched in the order they were
// added (the program's first, then its libraries'), as a resource chain is.
// A number found nowhere shows as itself.
using MessageTextFinder = std::string (*)(UINT id);
void SetMessageTextFinder(MessageTextFinder finder);
void AddMessageModule(std::string_view module);
std::string MessageText(UINT id);

} // namespace kiv
