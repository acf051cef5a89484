/*
 * Lets the user pick files for one of three project groups and reports each confirmed selection to
 * the owner window by message. The low nibble of the group kind ties the parts together: it
 * chooses the starting filter and the checked radio button, a click rewrites it, and it travels
 * with the message. Confirming files does not close the dialog, so one run can send several
 * selections. A static object registers the entry function with the host helpers at program start.
 */
#include "shared/dialogs/KivFileDialog.h"

#include "platform/core/Paths.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScreenFit.h"
#include "shared/HostHelpers.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Entries of the all-files filter list that each group starts at: the combined
// source filter, the combined header filter and the library filter.
constexpr int kGroupFilter[3] = {0, 3, 6};

} // namespace

CKivFileDialog::CKivFileDialog(HWND owner, const char* initialFolder, const std::string& title,
                               const std::vector<std::string>& filters, long groupKind)
    : QFileDialog(kiv::ui::WidgetFromHandle(owner)), owner_(owner), kind_(groupKind), filters_(filters) {
    setObjectName(QStringLiteral("CKivFileDialog"));
    // The group box below is added to the layout of Qt's own dialog; a native dialog would have no
    // place for it.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setWindowTitle(kiv::ui::FromGbk(title));
    if (initialFolder && *initialFolder)
        setDirectory(kiv::ui::FromGbk(kiv::ExistingFolderFor(initialFolder)));
    if (!filters_.empty()) setNameFilters(kiv::ui::NameFilters(filters_[0]));
    // For kind 0x12 the group is 2, so the filter is entry kGroupFilter[1] = 3. A list too short
    // for the entry leaves the filter as it is.
    const int group = int(kind_ & 0xF);
    if (group >= 1 && group <= 3 && kGroupFilter[group - 1] < nameFilters().size())
        selectNameFilter(nameFilters()[kGroupFilter[group - 1]]);

    // The OK button carries the dialog's title; Cancel becomes "关闭".
    setLabelText(QFileDialog::Accept, kiv::ui::FromGbk(title));
    setLabelText(QFileDialog::Reject, QString::fromUtf8("关闭"));

    auto* box = new QGroupBox(this);
    auto* row = new QHBoxLayout(box);
    auto* buttons = new QButtonGroup(box);
    const char* texts[3] = {"源文件组", "头文件组", "库文件组"};
    for (int i = 0; i < 3; ++i) {
        radios_[i] = new QRadioButton(QString::fromUtf8(texts[i]), box);
        radios_[i]->setObjectName(QString::number(IDC_SOURCE_GROUP + i));
        // The button id is the array index, 0 to 2, which is what OnGroupClicked receives.
        buttons->addButton(radios_[i], i);
        row->addWidget(radios_[i]);
    }
    // idClicked comes from clicks and not from setChecked, so checking a button in showEvent does
    // not run OnGroupClicked.
    connect(buttons, &QButtonGroup::idClicked, this, &CKivFileDialog::OnGroupClicked);
    applyClose_ = new QPushButton(QString::fromUtf8("操作并关闭"), box);
    applyClose_->setObjectName(QString::number(IDC_APPLY_CLOSE));
    applyClose_->hide();
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
}

void CKivFileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    if (QWidget* owner = kiv::ui::WidgetFromHandle(owner_)) {
        const QRect o = owner->window()->frameGeometry();
        // Centres over the owner: a left edge of 100, an owner width of 800 and a dialog width of
        // 600 give 100 + 200 / 2 = 200.
        const QPoint centred(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
        move(kiv::ui::InsideScreen(QRect(centred, frameGeometry().size())));
    }
    const int group = int(kind_ & 0xF);
    // With a group outside 1 to 3 no button is checked here and radio_ is left alone.
    if (group >= 1 && group <= 3) {
        radio_ = group - 1;
        radios_[radio_]->setChecked(true);
    }
}

void CKivFileDialog::OnGroupClicked(int radio) {
    radio_ = radio;
    // Replaces the low nibble and keeps the rest: kind 0x12 with radio 2 becomes 0x10 | 3 = 0x13.
    kind_ = (kind_ & ~0xFL) | long(radio + 1);
    if (kGroupFilter[radio] < nameFilters().size()) selectNameFilter(nameFilters()[kGroupFilter[radio]]);
    update();
}

void CKivFileDialog::accept() {
    const QStringList files = selectedFiles();
    bool allFiles = !files.isEmpty();
    // One entry that is no existing file hands the whole selection to the base class.
    for (const QString& f : files)
        if (!QFileInfo(f).isFile()) allFiles = false;
    if (!allFiles) {
        QFileDialog::accept(); // a folder: the dialog goes into it
        return;
    }
    // Collected apart from selected_, so a name that cannot be written in GBK sends nothing and
    // leaves the previous selection intact.
    std::vector<std::string> chosen;
    for (const QString& f : files) {
        std::optional<std::string> gbk = kiv::ui::PathFromQt(f);
        if (!gbk) {
            kiv::ui::RefuseNameNotGbk(this, f);
            return;
        }
        chosen.push_back(std::move(*gbk));
    }
    // Replaces the earlier paths, so a message carries its own selection alone. The owner gets the
    // address of this member and must copy what it wants to keep past the next selection.
    selected_ = std::move(chosen);
    SendMessage(owner_, UM_ADD_FILE, WPARAM(kind_), reinterpret_cast<LPARAM>(&selected_));
    // The dialog stays open for the next selection.
}

void GetOpenFiles(HWND owner, const char* initialFolder, const std::string& title,
                  std::vector<std::string>& filters, long groupKind) {
    CKivFileDialog dialog(owner, initialFolder, title, filters, groupKind);
    dialog.exec();
}

namespace {
// The project controller asks for the dialog through the host helpers.
const struct AddFilesInstaller {
    // Runs during static initialisation, so linking this object file in is enough to register the
    // dialog.
    AddFilesInstaller() { SetAddFilesDialog(&GetOpenFiles); }
} addFilesInstaller;
} // namespace
