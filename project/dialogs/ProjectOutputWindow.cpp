/*
 * Puts a modal window over the export logic, which owns the name and folder and decides whether
 * the export succeeds. Text is converted between Qt's strings and the logic's GBK strings at this
 * border. The name reaches the logic on every edit, while the folder is handed over only for
 * browsing and on OK. When the logic refuses, the window stays open and the field it names gets
 * the focus.
 */
#include "project/dialogs/ProjectOutputWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"
#include "platform/core/WindowTypes.h"
#include "project/ProjectArchive.h"
#include "project/dialogs/DialogControls.h"

using kiv::projectdialogs::Button;
using kiv::ui::U;

CProjectOutputWindow::CProjectOutputWindow(CProjectOutputDialog& logic, QWidget* parent)
    : QDialog(parent), m_Logic(logic) {
    setWindowTitle(U("导出项目"));
    setModal(true);
    auto* note = new QLabel(U("项目目录中的所有文件将被压缩到一个“kzf”文件中；"
                              "项目目录以外的项目文件不包含在内。"),
                            this);
    note->setWordWrap(true);
    // The fields are filled before the signals are connected below, so the initial text does not
    // count as an edit.
    m_Name = new QLineEdit(kiv::ui::FromGbk(logic.m_strName), this);
    m_Name->setObjectName(QString::number(CProjectOutputDialog::IDC_NAME));
    m_Folder = new QLineEdit(kiv::ui::FromGbk(logic.m_strFolder), this);
    m_Folder->setObjectName(QString::number(CProjectOutputDialog::IDC_FOLDER));
    m_Folder->setMinimumWidth(320);
    QPushButton* browse = Button(this, CProjectOutputDialog::IDC_BROWSE, "浏览");
    auto* ok = new QPushButton(U("确定"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "IDCANCEL", "取消");

    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(U("导出文件名(&N):"), this);
    nameLabel->setBuddy(m_Name);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_Name, 0, 1, 1, 2);
    auto* folderLabel = new QLabel(U("导出路径(&P):"), this);
    folderLabel->setBuddy(m_Folder);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(m_Folder, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(note);
    main->addLayout(grid);
    main->addLayout(buttons);

    connect(m_Name, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Logic.OnNameChanged(kiv::ui::ToGbk(text)); });
    connect(browse, &QPushButton::clicked, this, &CProjectOutputWindow::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &CProjectOutputWindow::OnOK);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

void CProjectOutputWindow::OnBrowse() {
    // A folder typed by hand is handed over first, otherwise the logic would browse from its old
    // value and the setText below would overwrite the typing.
    m_Logic.m_strFolder = kiv::ui::ToGbk(m_Folder->text());
    m_Logic.OnBrowse();
    m_Folder->setText(kiv::ui::FromGbk(m_Logic.m_strFolder));
}

void CProjectOutputWindow::OnOK() {
    // Sent again here because textChanged never fires for a name the user left as proposed.
    m_Logic.OnNameChanged(kiv::ui::ToGbk(m_Name->text()));
    // A typed folder GBK cannot hold would be written as another name.
    const std::optional<std::string> folder = kiv::ui::PathFromQt(m_Folder->text());
    // Refused before m_strFolder is assigned, so the logic keeps its previous folder and its OnOK
    // does not run.
    if (!folder) {
        kiv::ui::RefuseNameNotGbk(this, m_Folder->text());
        m_Folder->setFocus();
        m_Folder->selectAll();
        return;
    }
    m_Logic.m_strFolder = *folder;
    if (m_Logic.OnOK()) {
        // done() closes directly; accept() is overridden to call OnOK and would run the export
        // again.
        done(IDOK);
        return;
    }
    // A nonzero m_nFocus other than IDC_FOLDER selects the name field, while 0 leaves the focus
    // where it is.
    QLineEdit* focus = m_Logic.m_nFocus == CProjectOutputDialog::IDC_FOLDER ? m_Folder : m_Name;
    if (m_Logic.m_nFocus) {
        focus->setFocus();
        focus->selectAll();
    }
}
