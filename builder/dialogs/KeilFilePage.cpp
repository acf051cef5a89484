/*
 * Shows a project file's path, type, size, time and build options, and writes the user's edits
 * straight into the record that LoadData was given. The page keeps only a pointer to it, so the
 * record must stay alive until another LoadData call replaces it. LoadData fills the controls with
 * filling_ set, which keeps their change signals from being taken for edits. A type change also
 * sends a message to the surrounding dialog.
 */
#include "builder/dialogs/KeilOptionPages.h"

#include "abi/Messages.h"
#include "builder/KeilProjectCtrl.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Utf8Text.h"
#include "shared/KivoraCfgCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

using kiv::ui::FromGbk;
using kiv::ui::U;

namespace {

// The language table of the build library, or one of our own when the
// project controller has given none.
const CKivoraCfgCtrl& LanguageTable() {
    const CKivoraCfgCtrl* cfg = GetKeilConfigCtrl();
    return cfg ? *cfg : FixedLanguageTable();
}

} // namespace

CKeilFilePage::CKeilFilePage(QWidget* parent) : CKeilOptionPage(9606, parent) {
    path_ = NewEdit(1002);
    path_->setReadOnly(true);
    type_ = NewList(1001);
    length_ = NewEdit(1003);
    length_->setReadOnly(true);
    time_ = NewEdit(1004);
    time_->setReadOnly(true);
    bank_ = NewList(1000);
    exclude_ = NewCheck(1005, "产生代码时不包含当前文件");
    debug_ = NewCheck(1006, "产生调试信息");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(U("文件路径"), this), 0, 0);
    grid->addWidget(path_, 0, 1);
    grid->addWidget(Buddy("文件类型(&T)", type_), 1, 0);
    grid->addWidget(type_, 1, 1);
    grid->addWidget(new QLabel(U("文件长度"), this), 2, 0);
    grid->addWidget(length_, 2, 1);
    grid->addWidget(new QLabel(U("修改时间"), this), 3, 0);
    grid->addWidget(time_, 3, 1);
    grid->addWidget(Buddy("程序代码页面选择(&B)", bank_), 4, 0);
    grid->addWidget(bank_, 4, 1);
    auto* options = new QGroupBox(U("选项"), this);
    auto* box = new QVBoxLayout(options);
    box->addWidget(exclude_);
    box->addWidget(debug_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(options);
    layout->addStretch(1);

    connect(bank_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The list row is the stored bank number: row 0 is COMMON and row k + 1 is BANKk.
        if (!filling_ && file_ && index >= 0) file_->nBankNumb = std::uint8_t(index);
    });
    connect(exclude_, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_ && file_) file_->bExcludeBuild = on ? 1 : 0;
    });
    connect(debug_, &QCheckBox::toggled, this, [this](bool on) {
        if (filling_ || !file_) return;
        file_->bDebug = on ? 1 : 0;
        // Of the options here, only this one also marks the file as modified.
        file_->bModified = 1;
    });
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) { OnType(index); });
}

void CKeilFilePage::LoadData(KivItem* file, CKeilTargetCtrl* target) {
    file_ = file;
    target_ = target;
    // Must be set before the lists are touched. Adding the first bank to an empty list selects row
    // 0 and signals it, which would overwrite nBankNumb with 0 before it is read below.
    filling_ = true;
    // The language names are loaded once and kept for later files.
    if (type_->count() == 0) {
        std::vector<std::string> names;
        LanguageTable().GetAllLanguageName(names);
        for (const std::string& n : names)
            type_->addItem(FromGbk(n));
    }
    bank_->setEnabled(false);
    if (!file_) {
        path_->clear();
        length_->clear();
        time_->clear();
        type_->setCurrentIndex(-1);
        type_->setEnabled(false);
        exclude_->setEnabled(false);
        debug_->setEnabled(false);
        filling_ = false;
        return;
    }
    const int language = file_->nFileType & 0x0F;
    // The low four bits count languages from 1 and rows count from 0; 0 selects nothing. With 5
    // names, language 3 selects row 2 and language 9 is held to the last row, 4.
    type_->setCurrentIndex(language == 0 ? -1 : std::min(language, type_->count()) - 1);

    const int group = Group();
    const bool source = group == (KIV_GROUP_SOURCE & 0x0F);
    const bool library = group == (KIV_GROUP_LIBRARY & 0x0F);
    if (source || library) {
        bank_->clear();
        if (target_ && target_->UseBank) {
            bank_->setEnabled(true);
            bank_->addItem(QStringLiteral("COMMON"));
            for (int k = 0; k < target_->BankNumbles; ++k)
                bank_->addItem(QStringLiteral("BANK%1").arg(k));
            // Loading can change the record: with 2 banks the valid numbers are 0 to 2, so a
            // stored 3 goes back to COMMON.
            if (file_->nBankNumb > target_->BankNumbles) file_->nBankNumb = 0;
            bank_->setCurrentIndex(file_->nBankNumb);
        }
    }

    // The record may come from a damaged file: its path is read only up to
    // the end of its field.
    const std::string path = kiv::FieldText(file_->szPath);
    path_->setText(FromGbk(path));
    struct stat st {};
    if (kiv::SysStat(path, &st) == 0) {
        length_->setText(QStringLiteral("%1 byte").arg(qlonglong(st.st_size)));
        char when[64] = {};
        std::tm local{};
        localtime_r(&st.st_mtime, &local);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        time_->setText(QString::fromLatin1(when));
    } else {
        length_->clear();
        time_->setText(U("文件不存在"));
    }

    exclude_->setEnabled(source || library);
    // For other groups the box is shown unchecked, but the flag in the record keeps its value.
    exclude_->setChecked((source || library) && file_->bExcludeBuild);
    debug_->setEnabled(source);
    debug_->setChecked(source && file_->bDebug);

    // The user tells the language only of a source file whose extension
    // does not name one.
    const int known = LanguageTable().GetFileType(path.c_str());
    // A negative result counts as language 0, which leaves the type list open for a source file.
    const int knownLanguage = known < 0 ? 0 : known & 0x0F;
    type_->setEnabled(source && knownLanguage != 1 && knownLanguage != 2);
    filling_ = false;
}

void CKeilFilePage::OnType(int index) {
    if (filling_ || !file_ || index < 0) return;
    // Only the low four bits change, so the upper half of the type survives: 12H with row 2 chosen
    // becomes 13H.
    file_->nFileType = std::uint8_t((file_->nFileType & 0xF0) | ((index + 1) & 0x0F));
    // The dialog around the tab frame rebuilds its option tab.
    if (HWND dialog = kiv::ui::HandleFromWidget(parentWidget(), true))
        SendMessage(dialog, UM_FILE_TYPE_CHANGED, 0, 0);
}

// Puts the record back to its defaults, then reloads the page so that the controls show them. The
// debug flag is set for source files only, and the bank is reset only when the target uses
// banking.
void CKeilFilePage::OnRefreshPage() {
    if (!file_) return;
    const int group = Group();
    if (group == (KIV_GROUP_SOURCE & 0x0F) || group == (KIV_GROUP_LIBRARY & 0x0F)) {
        file_->bExcludeBuild = 0;
        file_->nImage = 5;
    }
    if (group == (KIV_GROUP_SOURCE & 0x0F)) file_->bDebug = 1;
    if (target_ && target_->UseBank) file_->nBankNumb = 0;
    LoadData(file_, target_);
}
