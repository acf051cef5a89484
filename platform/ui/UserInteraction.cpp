#include "platform/core/UserInteraction.h"

#include "platform/core/Paths.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>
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

// The file dialog's rows as the program's locale writes them. The toolkit's
// file model writes sizes and dates in the system's locale (English under
// the plain C locale: "18 Dec 2026"); the program speaks Simplified Chinese
// whatever the system's locale is. Sorting stays the file model's own.
class ChineseFileColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn))
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                if (index.column() == kDateColumn)
                    return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
                if (files->isDir(source)) return QString();
                return QLocale().formattedDataSize(files->size(source));
            }
        return QIdentityProxyModel::data(index, role);
    }

  private:
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

// The toolkit sizes the detail view's columns for English samples ("mp3Folder",
// "10/29/81 02:02PM") and its places list for short names: the Chinese types
// and dates, and a long user name, would be cut. Each is widened to what it
// shows (never narrowed: a width the user chose stays) and the name column
// gives up what they need as long as it keeps room for a name.
void FitFileDialogColumns(QFileDialog* dialog) {
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        const QAbstractItemView* view = tree; // sizeHintForColumn is public here
        const int columns = header->count();
        int others = 0;
        for (int c = 1; c < columns; ++c) {
            if (header->isSectionHidden(c)) continue;
            const int need = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
            if (header->sectionSize(c) < need) header->resizeSection(c, need);
            others += std::max(header->sectionSize(c), need);
        }
        const int room = tree->viewport()->width() - others;
        const int leastName =
            std::max(header->sectionSizeHint(0), tree->fontMetrics().averageCharWidth() * 16);
        if (columns > 1 && header->sectionSize(0) > room) header->resizeSection(0, std::max(room, leastName));
    }
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (places && splitter && splitter->count() == 2 && splitter->widget(0) == places) {
        const int need =
            static_cast<const QAbstractItemView*>(places)->sizeHintForColumn(0) + 2 * places->frameWidth() +
            (places->verticalScrollBar()->isVisible() ? places->verticalScrollBar()->width() : 0);
        QList<int> sizes = splitter->sizes();
        if (sizes.size() == 2 && sizes[0] < need && sizes[0] + sizes[1] > need) {
            sizes[1] -= need - sizes[0];
            sizes[0] = need;
            splitter->setSizes(sizes);
        }
    }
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
        QFileDialog dialog(OwnerOr(owner), FromGbk(title), StartFolder(initialFolder));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        Prepare(dialog, FileDialogRequest{});
        while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            if (auto chosen = ChosenPaths(&dialog, {dialog.selectedFiles().front()})) return chosen->front();
        return {};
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
        auto* columns = new ChineseFileColumns(&dialog);
        dialog.setProxyModel(columns);
        if (auto* files = qobject_cast<QFileSystemModel*>(columns->sourceModel()))
            QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog,
                             [d = &dialog] { FitFileDialogColumns(d); });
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
