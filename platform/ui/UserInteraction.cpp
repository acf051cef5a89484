#include "platform/core/UserInteraction.h"

#include "platform/core/Paths.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <optional>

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

// Every process that loads this library shows the Qt dialogs.
const struct InteractionInstaller {
    InteractionInstaller() { SetDefaultInteraction(new QtInteraction); } // lives as long as the process
} interactionInstaller;

} // namespace
} // namespace kiv::ui
