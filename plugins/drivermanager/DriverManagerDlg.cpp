/*
 * Edits the driver list on an in-memory copy: the constructor loads entries_ and finds the active
 * entry, the buttons change the copy, and only Accept writes it back. Top-level row i of the tree
 * shows entries_[i] and the row's lines carry that index, so code that adds, replaces or removes
 * an entry must keep the tree, the stored indexes and active_ in step. FormCreate publishes a
 * window handle in the shared system state, through which WM_CLOSE reaches Accept, and
 * ReleaseHandle withdraws it. A close that arrives during an install is held back until the
 * install ends.
 */
#include "plugins/drivermanager/DriverManagerDlg.h"

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Images.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TreeList.h"
#include "platform/core/UserInteraction.h"
#include "plugins/drivermanager/DriverInstall.h"
#include "plugins/drivermanager/SetupdeskTexts.h"
#include "shared/HostHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

namespace kiv::setupdesk {

namespace {

enum Image { kDetailImage = 1, kTypeImage = 2, kActiveImage = 4, kDriverImage = 5 };
// Item data under this role holds the index into entries_ of the driver a line belongs to.
constexpr int kIndexRole = Qt::UserRole;

// Exceptions stop at the button: the dialog stays usable.
void Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
    }
}

// Recurses because type lines sit two levels below the driver's line and carry the index too.
void SetIndex(QTreeWidgetItem* item, int index) {
    item->setData(0, kIndexRole, index);
    for (int i = 0; i < item->childCount(); ++i)
        SetIndex(item->child(i), index);
}

// A press on a line's icon selects the line and makes its driver active.
class IconClickFilter : public QObject {
  public:
    IconClickFilter(kiv::ui::TreeList* tree, std::function<void(QTreeWidgetItem*)> onIcon)
        : QObject(tree), tree_(tree), onIcon_(std::move(onIcon)) {}
    // Installed on the tree's viewport, so the mouse position is already in the coordinates itemAt
    // expects.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        QPoint pos = mouse->position().toPoint();
        QTreeWidgetItem* item = tree_->itemAt(pos);
        if (!item) return false;
        QRect cell = tree_->visualItemRect(item);
        // The sensitive strip starts at the cell's left edge; with the 18-pixel icons set in the
        // constructor it is 18 + 6 = 24 pixels wide.
        if (pos.x() >= cell.left() && pos.x() < cell.left() + tree_->iconSize().width() + 6) {
            // The selection has to move first, because the callback ends in ChooseSelected, which
            // reads the tree's current item.
            tree_->setCurrentItem(item);
            Guarded([&] { onIcon_(item); });
        }
        // Not consumed, so the tree still handles the press itself.
        return false;
    }

  private:
    kiv::ui::TreeList* tree_;
    std::function<void(QTreeWidgetItem*)> onIcon_;
};

QPushButton* MakeButton(QWidget* parent, const char* gbkText, const char* id) {
    auto* b = new QPushButton(kiv::ui::FromGbk(gbkText), parent);
    b->setObjectName(id);
    // Keeps a focused button from taking over the Enter key from the one marked as default.
    b->setAutoDefault(false);
    return b;
}

// Copies a fixed-size field up to its NUL, or all size bytes when there is none, so it never reads
// past the field.
std::string ReadField(const char* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

} // namespace

CDriverManagerDlg::CDriverManagerDlg(GLOBALDATA* block, QWidget* owner) : Form(owner), block_(block) {
    setWindowTitle(kiv::ui::FromGbk(kTextCaption));
    setFont(kiv::ui::DefaultUiFont());
    tree_ = new kiv::ui::TreeList(this);
    tree_->setObjectName("11001");
    tree_->AddColumn("Column_Driver", QString(), 300);
    tree_->setHeaderHidden(true);
    tree_->setIconSize(QSize(18, 17));
    auto* ok = MakeButton(this, kTextOk, "11008");
    auto* add = MakeButton(this, kTextAdd, "11002");
    auto* choose = MakeButton(this, kTextChoose, "11007");
    auto* remove = MakeButton(this, kTextRemove, "11003");
    auto* cancel = MakeButton(this, kTextCancel, "IDCANCEL");
    SetDefaultButton(ok);
    SetCancelButton(cancel);
    SetButtonResult(cancel, kiv::ui::mrCancel);
    ok->setDefault(true);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, add, choose, remove})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tree_, 1);
    layout->addLayout(buttons);
    resize(437, 288);

    connect(ok, &QPushButton::clicked, this, [this] { Guarded([this] { Accept(); }); });
    connect(add, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            // The file dialog and the questions in InstallDriver can let WM_CLOSE in; while this
            // flag is set, Accept only notes the request, and it is carried out below once the
            // install is over.
            installing_ = true;
            std::string why;
            const bool installed = InstallDriver(&why);
            installing_ = false;
            // An empty why after a failure means that the install file itself could not be read; a
            // filled one is shown as it stands. Cancelling the file dialog counts as success and
            // shows nothing.
            if (!installed && why.empty()) CustomErrorMessage(hwnd(), kIdsInstallFileError);
            if (!installed && !why.empty())
                kiv::Interaction().MessageBox(this, why, kTextError, MB_OK | MB_ICONERROR);
            if (closeRequested_) Accept();
        });
    });
    connect(choose, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseSelected(); }); });
    connect(remove, &QPushButton::clicked, this, [this] { Guarded([this] { RemoveSelected(); }); });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { ChooseSelected(); }); });
    tree_->viewport()->installEventFilter(
        new IconClickFilter(tree_, [this](QTreeWidgetItem*) { ChooseSelected(); }));

    images_ = kiv::ui::ImageStrip(11001, 18);

    std::string driverFile;
    // Without a system state the name stays empty.
    if (block_ && block_->pSystemState)
        driverFile = ReadField(block_->pSystemState->szDriverFile, sizeof block_->pSystemState->szDriverFile);
    LoadDriveIni(kiv::StoredFileToRead(kDriveIni), entries_);
    active_ = FindConfiguredDriver(entries_, driverFile);
}

CDriverManagerDlg::~CDriverManagerDlg() {
    ReleaseHandle();
}

void CDriverManagerDlg::FormCreate() {
    // Registering comes before publishing, since the handle stored in the system state is the one
    // this window object holds.
    window_.Register([this](UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); }, this);
    if (block_ && block_->pSystemState) block_->pSystemState->hDriverManagerWnd = window_.hwnd();
    FillTree();
    tree_->setFocus();
}

void CDriverManagerDlg::FormClose(int) {
    ReleaseHandle();
}

// Reached from Accept, FormClose and the destructor, so it must bear repeated calls. The shared
// field is cleared only while it still holds this dialog's handle, which leaves a handle put there
// by another window alone.
void CDriverManagerDlg::ReleaseHandle() {
    if (block_ && block_->pSystemState && window_.hwnd() &&
        block_->pSystemState->hDriverManagerWnd == window_.hwnd())
        block_->pSystemState->hDriverManagerWnd = 0;
    window_.Unregister();
}

LRESULT CDriverManagerDlg::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) Guarded([this] { Accept(); });
    return 0;
}

void CDriverManagerDlg::Accept() {
    if (installing_) {
        // Closed while an install asks the user something: finish it first.
        closeRequested_ = true;
        return;
    }
    // The handle is withdrawn before saving, so the message box of a failed save is not open while
    // others can still find the dialog through the shared field.
    ReleaseHandle();
    std::string error;
    const std::string path = kiv::StoredFileToWrite(kDriveIni, &error);
    // An empty path means that no place to write was found, and error then comes from
    // StoredFileToWrite. The dialog ends with OK in either case. Only entries_ is saved; the
    // active driver is left for the caller to read through activeIndex().
    if (path.empty() || !SaveDriveIni(path, entries_, &error))
        kiv::Interaction().MessageBox(this, error, kTextError, MB_OK | MB_ICONERROR);
    setModalResult(kiv::ui::mrOk);
}

QTreeWidgetItem* CDriverManagerDlg::TopLine(int index) const {
    return tree_->topLevelItem(index);
}

QTreeWidgetItem* CDriverManagerDlg::AddDriverLines(int index) {
    // A reference into the vector: entries_ must not grow or shrink while the lines are being
    // built.
    const DriverEntry& e = entries_[std::size_t(index)];
    auto line = [&](QTreeWidgetItem* parent, const std::string& gbk, int image) {
        QTreeWidgetItem* item = tree_->AddNode({kiv::ui::FromGbk(gbk)}, parent);
        // A strip with too few images gives a line without an icon instead of an access out of
        // range.
        if (image < images_.size()) {
            QIcon icon;
            icon.addPixmap(images_[image], QIcon::Normal);
            // The same pixmap is set for the selected state, as Qt would otherwise derive a tinted
            // one for selected lines.
            icon.addPixmap(images_[image], QIcon::Selected);
            item->setIcon(0, icon);
        }
        item->setData(0, kIndexRole, index);
        return item;
    };
    // The name stands in for an empty description on screen only.
    QTreeWidgetItem* top = line(nullptr, e.descript.empty() ? e.name : e.descript,
                                index == active_ ? kActiveImage : kDriverImage);
    if (!e.copyright.empty()) line(top, e.copyright, kDetailImage);
    line(top, e.LibraryFileName() + " Ver." + e.version, kDetailImage);
    if (!e.libVersion.empty()) line(top, e.name + ".lib Ver." + e.libVersion, kDetailImage);
    for (const std::string& d : e.details)
        line(top, d, kDetailImage);
    if (!e.types.empty()) {
        QTreeWidgetItem* heading = line(top, e.typeName, kDetailImage);
        // Types hang below their heading, the third level of the tree.
        for (const std::string& t : e.types)
            line(heading, t, kTypeImage);
    }
    if (index == active_) top->setExpanded(true);
    return top;
}

// Rebuilding drops the selection and each expansion except the active driver's, so callers restore
// what they need afterwards.
void CDriverManagerDlg::FillTree() {
    tree_->clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        AddDriverLines(int(i));
}

// Swaps the icons in place instead of calling FillTree, which keeps the selection and the expanded
// lines. value() gives an empty pixmap when the strip is too short.
void CDriverManagerDlg::RefreshMarks() {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        const QPixmap& p = images_.value(i == active_ ? kActiveImage : kDriverImage);
        QIcon icon;
        icon.addPixmap(p, QIcon::Normal);
        icon.addPixmap(p, QIcon::Selected);
        tree_->topLevelItem(i)->setIcon(0, icon);
    }
}

void CDriverManagerDlg::MakeActive(int index) {
    // An index out of range or a name that is empty or over 59 bytes leaves the previous choice
    // standing.
    if (index < 0 || std::size_t(index) >= entries_.size() || !entries_[std::size_t(index)].Choosable())
        return;
    active_ = index;
    RefreshMarks();
}

void CDriverManagerDlg::ChooseSelected() {
    // Works from a detail or type line as well, since these carry their driver's index.
    if (QTreeWidgetItem* item = tree_->currentItem()) MakeActive(item->data(0, kIndexRole).toInt());
}

void CDriverManagerDlg::RemoveSelected() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return;
    // Read before the row is deleted, because item may be that row or one of its children.
    int index = item->data(0, kIndexRole).toInt();
    if (index < 0 || std::size_t(index) >= entries_.size()) return;
    entries_.erase(entries_.begin() + index);
    // takeTopLevelItem hands ownership to the caller, so the row and its children are freed here.
    delete tree_->takeTopLevelItem(index);
    // Later rows moved up by one and need their new index: after removing row 1, the old row 2 is
    // row 1 and must say so.
    for (int i = index; i < tree_->topLevelItemCount(); ++i)
        SetIndex(tree_->topLevelItem(i), i);
    // The active mark follows its driver: with active_ 3, removing 1 gives 2, removing 5 leaves 3,
    // and removing 3 leaves no driver active.
    if (active_ == index)
        active_ = -1;
    else if (active_ > index)
        --active_;
}

bool CDriverManagerDlg::InstallDriver(std::string* why) {
    kiv::FileDialogRequest request;
    request.owner = this;
    request.title = kTextAddTitle;
    // Assigned by array size, so NUL characters inside the filter text would be kept; only the
    // closing one is cut off.
    request.filter.assign(kInstallFilter, sizeof kInstallFilter - 1);
    request.initialFolder = firstAdd_ ? DesktopDir() : lastFolder_;
    std::vector<std::string> chosen = kiv::Interaction().OpenFiles(request, false);
    if (chosen.empty() || chosen.front().empty()) return true;
    const std::string path = chosen.front();
    firstAdd_ = false;
    // Remembered before the file is read, so the next attempt opens in the same folder even if
    // this file turns out to be damaged.
    lastFolder_ = FolderOf(path);

    InstallFile file;
    // Leaves why untouched, which the button handler takes as a damaged install file.
    if (!ReadInstallFile(path, file)) return false;
    int found = FindDriverByName(entries_, file.entry.name);
    // Only a version older than the listed one asks: "1.9" against "1.10" does, as 9 < 10, while
    // an equal or newer one replaces the entry at once. Refusing is not a failure; the existing
    // driver is just opened for view.
    if (found >= 0 && CompareVersions(file.entry.version, entries_[std::size_t(found)].version) < 0 &&
        CustomQuestionMessage(hwnd(), kIdsOlderDriver) != IDOK) {
        TopLine(found)->setExpanded(true);
        return true;
    }
    // Into the user's own store: the program folder may be read-only and
    // is shared by every user.
    if (!kiv::MakeInstalledDriversDir()) {
        if (why)
            *why = Utf8ToGbk("不能建立驱动程序文件夹\"") + kiv::InstalledDriversDir() +
                   Utf8ToGbk("\"，或者其他用户也能修改它");
        return false;
    }
    // Copying comes before any change to entries_, so a failed copy leaves the list and the tree
    // as they were.
    if (!CopyDriverFiles(file, FolderOf(path), kiv::InstalledDriversDir(), why)) return false;
    int index = found;
    if (found < 0) {
        entries_.push_back(std::move(file.entry));
        index = int(entries_.size()) - 1;
        AddDriverLines(index)->setExpanded(true);
    } else {
        // The entry keeps its position, so active_ and the other rows' indexes stay valid; the
        // tree is rebuilt because the detail lines may differ.
        entries_[std::size_t(found)] = std::move(file.entry);
        FillTree();
        TopLine(found)->setExpanded(true);
    }
    tree_->setCurrentItem(TopLine(index));
    MakeActive(index);
    return true;
}

} // namespace kiv::setupdesk
