/*
 * Turns numbered messages into message boxes and hands them to the interaction service in use. The
 * error, information and question helpers all go through Show, which finds the text, fills in the
 * argument and asks Interaction() for the service. That is the one set by SetInteraction or,
 * failing that, the default, which at first answers as if the user closed everything. The service
 * pointers and the finder are atomics; the module list has its own mutex.
 */
#include "platform/core/UserInteraction.h"

#include "platform/core/Gbk.h"
#include "platform/core/MessageBus.h"
#include "platform/core/StringTable.h"

#include <atomic>
#include <mutex>

namespace kiv {
namespace {

// Without a window system: every box answered as if closed, every dialog cancelled.
class ClosedInteraction : public UserInteraction {
  public:
    int MessageBox(QWidget*, std::string_view, std::string_view, UINT style) override {
        switch (style & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        default:
            return IDCANCEL;
        }
    }
    std::vector<std::string> OpenFiles(const FileDialogRequest&, bool) override { return {}; }
    std::string SaveFile(const FileDialogRequest&) override { return {}; }
    std::string ChooseFolder(QWidget*, std::string_view, std::string_view) override { return {}; }
    bool ChooseColour(QWidget*, COLORREF&) override { return false; }
};

ClosedInteraction closedService;
// Never null, because SetDefaultInteraction stores &closedService in place of a null;
// Interaction() relies on this when it dereferences the pointer. A null current means the default
// is in use.
std::atomic<UserInteraction*> defaultService{&closedService};
std::atomic<UserInteraction*> current{nullptr};
std::atomic<MessageTextFinder> finder{nullptr};

void Show(UINT id, std::string_view arg, bool withArg, HWND owner, const char* caption, UINT style,
          int* result) {
    std::string text = MessageText(id);
    if (withArg) text = InsertArgument(text, arg);
    // The void pointer carries no type, so the cast holds only if the object kept for owner was
    // stored as a QWidget*.
    auto* widget = static_cast<QWidget*>(const_cast<void*>(WindowObject(owner)));
    int r = Interaction().MessageBox(widget, text, caption, style);
    if (result) *result = r;
}

// Captions in GBK: "错误", "信息", "询问".
constexpr const char* kErrorCaption = "\xB4\xED\xCE\xF3";
constexpr const char* kInfoCaption = "\xD0\xC5\xCF\xA2";
constexpr const char* kQuestionCaption = "\xD1\xAF\xCE\xCA";

} // namespace

UserInteraction& Interaction() {
    UserInteraction* s = current.load();
    return s ? *s : *defaultService.load();
}

UserInteraction* SetInteraction(UserInteraction* service) {
    // Gives back null when the default was in use, so passing the result in again restores exactly
    // that state. Nested installs must be undone in reverse order.
    return current.exchange(service);
}

void SetDefaultInteraction(UserInteraction* service) {
    defaultService.store(service ? service : &closedService);
}

std::vector<std::pair<std::string, std::string>> SplitFilterList(std::string_view filter) {
    // One zero character anywhere makes zero the separator, and any '|' is then ordinary text.
    const char sep = filter.find('\0') != std::string_view::npos ? '\0' : '|';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < filter.size()) {
        size_t end = filter.find(sep, start);
        if (end == std::string_view::npos) end = filter.size();
        if (end == start) break; // an empty text ends the list
        parts.emplace_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // A description left without a pattern is dropped: "A|*.a|B" gives only (A, *.a).
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

std::string InsertArgument(std::string_view text, std::string_view arg) {
    // A single pass that never rescans arg, so a "%1" inside a file name stays as it is. "%10"
    // becomes arg followed by "0".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (GbkCharLength(text, i) == 2) {
            out += text.substr(i, 2); // a GBK pair never holds a placeholder
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
            out += arg;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void SetMessageTextFinder(MessageTextFinder f) {
    finder.store(f);
}

namespace {
std::mutex modulesMutex;
// Built on first use, so a module can be added while other files' statics are still being set up.
// Callers hold modulesMutex for as long as they use the reference.
std::vector<std::string>& MessageModules() {
    static std::vector<std::string> modules;
    return modules;
}
} // namespace

void AddMessageModule(std::string_view module) {
    std::lock_guard lock(modulesMutex);
    auto& modules = MessageModules();
    for (const auto& m : modules)
        if (GbkEqualNoCase(m, module)) return;
    modules.emplace_back(module);
}

std::string MessageText(UINT id) {
    // An installed finder replaces the module search altogether: if it returns an empty text, the
    // modules are not tried and the number is shown, 7 as "7".
    MessageTextFinder f = finder.load();
    std::string text;
    if (f) {
        text = f(id);
    } else {
        // FindString takes the table mutex while this one is held. The string table code never
        // takes modulesMutex, so the two cannot deadlock.
        std::lock_guard lock(modulesMutex);
        for (const auto& m : MessageModules())
            if (const char* found = FindString(m, id)) {
                text = found;
                break;
            }
    }
    return text.empty() ? std::to_string(id) : text;
}

void ErrorMessage(UINT id, HWND owner) {
    Show(id, {}, false, owner, kErrorCaption, MB_OK | MB_ICONERROR, nullptr);
}
void ErrorMessage1(UINT id, std::string_view arg, HWND owner) {
    Show(id, arg, true, owner, kErrorCaption, MB_OK | MB_ICONERROR, nullptr);
}
void InfoMessage(UINT id, HWND owner) {
    Show(id, {}, false, owner, kInfoCaption, MB_OK | MB_ICONINFORMATION, nullptr);
}
void InfoMessage1(UINT id, std::string_view arg, HWND owner) {
    Show(id, arg, true, owner, kInfoCaption, MB_OK | MB_ICONINFORMATION, nullptr);
}
int QuestionMessage(UINT id, HWND owner) {
    int r = IDCANCEL;
    Show(id, {}, false, owner, kQuestionCaption, MB_OKCANCEL | MB_ICONQUESTION, &r);
    return r;
}
int QuestionMessage1(UINT id, std::string_view arg, HWND owner) {
    int r = IDCANCEL;
    Show(id, arg, true, owner, kQuestionCaption, MB_OKCANCEL | MB_ICONQUESTION, &r);
    return r;
}
int YesNoCancelMessage(std::string_view text, std::string_view caption, QWidget* owner) {
    // The text goes to the service as given, with no table lookup and no "%1" replacement.
    return Interaction().MessageBox(owner, text, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
}

} // namespace kiv
