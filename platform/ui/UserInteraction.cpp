#include "platform/ui/UserInteraction.h"

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBus.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <mutex>

namespace kiv::ui {
namespace {

// A dialog starts in a folder that exists: a missing one would put its name
// into the file-name box.
QString StartFolder(std::string_view initial) {
    return initial.empty() ? QString() : FromGbk(ExistingFolderFor(initial));
}

QWidget* OwnerOr(QWidget* owner) {
    return owner ? owner : QApplication::activeWindow();
}

// The paths chosen in GBK. A name GBK cannot hold is refused with a message
// and gives nothing, so that the dialog is shown again.
std::optional<std::vector<std::string>> ChosenPaths(QWidget* owner, const QStringList& chosen) {
    std::vector<std::string> out;
    for (const QString& f : chosen) {
        std::optional<std::string> gbk = PathFromQt(f);
        if (!gbk) {
            RefuseNameNotGbk(owner, f);
            return std::nullopt;
        }
        out.push_back(std::move(*gbk));
    }
    return out;
}

class QtInteraction : public UserInteraction {
  public:
    int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT style) override {
        QMessageBox box(OwnerOr(owner));
        box.setWindowTitle(FromGbk(caption));
        box.setText(FromGbk(text));
        switch (style & MB_ICONMASK) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton escape;
        switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
        case MB_YESNOCANCEL:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
        case MB_YESNO:
            buttons = QMessageBox::Yes | QMessageBox::No;
            escape = QMessageBox::No;
            break;
        default:
            buttons = QMessageBox::Ok;
            escape = QMessageBox::Ok;
            break;
        }
        box.setStandardButtons(buttons);
        box.setEscapeButton(escape);
        box.exec();
        auto* clicked = box.clickedButton();
        switch (clicked ? box.standardButton(clicked) : escape) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        default:
            return escape == QMessageBox::Ok ? IDOK : IDCANCEL;
        }
    }

    std::vector<std::string> OpenFiles(const FileDialogRequest& r, bool multiSelect) override {
        QFileDialog dialog(OwnerOr(r.owner), FromGbk(r.title), StartFolder(r.initialFolder));
        Prepare(dialog, r);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        while (dialog.exec() == QDialog::Accepted)
            if (auto chosen = ChosenPaths(&dialog, dialog.selectedFiles())) return *chosen;
        return {};
    }

    std::string SaveFile(const FileDialogRequest& r) override {
        QFileDialog dialog(OwnerOr(r.owner), FromGbk(r.title), StartFolder(r.initialFolder));
        Prepare(dialog, r);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!r.defaultExtension.empty()) dialog.setDefaultSuffix(FromGbk(r.defaultExtension));
        if (!r.defaultName.empty()) dialog.selectFile(FromGbk(r.defaultName));
        while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            if (auto chosen = ChosenPaths(&dialog, {dialog.selectedFiles().front()})) return chosen->front();
        return {};
    }

    std::string ChooseFolder(QWidget* owner, std::string_view title,
                             std::string_view initialFolder) override {
        QString start = StartFolder(initialFolder);
        for (;;) {
            const QString dir = QFileDialog::getExistingDirectory(OwnerOr(owner), FromGbk(title), start);
            if (dir.isEmpty()) return {};
            if (auto chosen = ChosenPaths(OwnerOr(owner), {dir})) return chosen->front();
            start = dir;
        }
    }

    bool ChooseColour(QWidget* owner, COLORREF& colour) override {
        const QColor start(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
        const QColor c = QColorDialog::getColor(start, OwnerOr(owner));
        if (!c.isValid()) return false;
        colour = COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
        return true;
    }

  private:
    static void Prepare(QFileDialog& dialog, const FileDialogRequest& r) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        QStringList filters = NameFilters(r.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            if (r.filterIndex >= 0 && r.filterIndex < filters.size())
                dialog.selectNameFilter(filters[r.filterIndex]);
        }
        // Qt centres it on its owner when shown; it must fit a small screen.
        KeepInsideScreen(&dialog);
    }
};

QtInteraction& QtService() {
    static QtInteraction service;
    return service;
}

std::atomic<UserInteraction*> current{nullptr};
std::atomic<MessageTextFinder> finder{nullptr};

void Show(UINT id, std::string_view arg, bool withArg, HWND owner, const char* caption, UINT style,
          int* result) {
    std::string text = MessageText(id);
    if (withArg) text = InsertArgument(text, arg);
    int r = Interaction().MessageBox(WidgetFromHandle(owner), text, caption, style);
    if (result) *result = r;
}

// Captions in GBK: "错误", "信息", "询问".
constexpr const char* kErrorCaption = "\xB4\xED\xCE\xF3";
constexpr const char* kInfoCaption = "\xD0\xC5\xCF\xA2";
constexpr const char* kQuestionCaption = "\xD1\xAF\xCE\xCA";

} // namespace

UserInteraction& Interaction() {
    UserInteraction* s = current.load();
    return s ? *s : QtService();
}

UserInteraction* SetInteraction(UserInteraction* service) {
    return current.exchange(service);
}

std::vector<std::pair<std::string, std::string>> SplitFilterList(std::string_view filter) {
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
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

std::string InsertArgument(std::string_view text, std::string_view arg) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (kiv::GbkCharLength(text, i) == 2) {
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
std::vector<std::string>& MessageModules() {
    static std::vector<std::string> modules;
    return modules;
}
} // namespace

void AddMessageModule(std::string_view module) {
    std::lock_guard lock(modulesMutex);
    auto& modules = MessageModules();
    for (const auto& m : modules)
        if (kiv::GbkEqualNoCase(m, module)) return;
    modules.emplace_back(module);
}

std::string MessageText(UINT id) {
    MessageTextFinder f = finder.load();
    std::string text;
    if (f) {
        text = f(id);
    } else {
        std::lock_guard lock(modulesMutex);
        for (const auto& m : MessageModules())
            if (const char* found = kiv::FindString(m, id)) {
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
    return Interaction().MessageBox(owner, text, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
}

} // namespace kiv::ui
