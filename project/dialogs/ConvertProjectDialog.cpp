/*
 * Asks for the name and folder of a new project and hands back its full ".kpf" path through the
 * string that first held the source file. The constructor fills the controls from that string,
 * browsing changes only the folder, and OK checks the joined path before anything is given to the
 * caller. Cancelling leaves the caller's string as it was.
 */
#include "project/dialogs/ConvertProjectDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"
#include "project/ProjectArchive.h"
#include "project/dialogs/DialogControls.h"
#include "shared/PathHelpers.h"
#include "shared/dialogs/ProjectCustomDirDialog.h"

using kiv::projectdialogs::Button;
using kiv::ui::U;

// path is kept by reference and written on OK, so the caller's string must outlive the dialog. A
// null workDirectory gives an empty folder, which OnOK refuses until one is chosen.
CConvertProjectDialog::CConvertProjectDialog(const char* workDirectory, std::string& path, QWidget* parent)
    : QDialog(parent), m_strPath(path), m_strLocation(workDirectory ? workDirectory : "") {
    setWindowTitle(U("转换提示"));
    setModal(true);
    m_Source = new QLineEdit(kiv::ui::FromGbk(path), this);
    m_Source->setObjectName(QString::number(IDC_SOURCE));
    m_Source->setReadOnly(true);
    m_ImportAll = new QCheckBox(U("导入所有文件"), this);
    m_ImportAll->setObjectName(QString::number(IDC_IMPORT_ALL));
    // The source file's title is proposed as the new project's name.
    m_Name = new QLineEdit(kiv::ui::FromGbk(kiv::misc::FileTitle(path)), this);
    m_Name->setObjectName(QString::number(IDC_NAME));
    m_Location = new QLineEdit(kiv::ui::FromGbk(m_strLocation), this);
    m_Location->setObjectName(QString::number(IDC_LOCATION));
    m_Location->setReadOnly(true);
    m_Location->setMinimumWidth(320);
    QPushButton* browse = Button(this, IDC_BROWSE, "浏览");
    auto* ok = new QPushButton(U("确定"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "IDCANCEL", "取消");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(U("转换的项目文件:"), this), 0, 0);
    grid->addWidget(m_Source, 0, 1, 1, 2);
    grid->addWidget(m_ImportAll, 1, 1, 1, 2);
    auto* nameLabel = new QLabel(U("新项目名称(&N):"), this);
    nameLabel->setBuddy(m_Name);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(m_Name, 2, 1, 1, 2);
    grid->addWidget(new QLabel(U("新项目位置:"), this), 3, 0);
    grid->addWidget(m_Location, 3, 1);
    grid->addWidget(browse, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &CConvertProjectDialog::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &CConvertProjectDialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

void CConvertProjectDialog::OnBrowse() {
    CProjectCustomDirDialog dialog(m_strLocation.c_str(), BIF_STATUSTEXT, this);
    // A cancelled choice keeps the folder shown so far.
    if (dialog.DoModal() != IDOK) return;
    m_strLocation = dialog.GetPathName();
    m_Location->setText(kiv::ui::FromGbk(m_strLocation));
}

void CConvertProjectDialog::OnOK() {
    const std::string name = kiv::ui::ToGbk(m_Name->text());
    unsigned problem = ProjectNameProblem(name);
    // The name demo ends up as demo.kpf in the chosen folder.
    const std::string file = kiv::misc::CombinePath(m_strLocation, name) + ".kpf";
    // A name that passes the rules can still fail here, when no folder is set or the full path
    // with its terminator would not fit a path buffer. An earlier name problem takes precedence.
    if (!problem && (m_strLocation.empty() || file.size() >= KIV_PATH_BUFFER))
        problem = KIVPROJECT_MSG_PROJECT_NAME_CHARS;
    if (problem) {
        ProjectErrorMessage(problem);
        m_Name->setFocus();
        m_Name->selectAll();
        return;
    }
    // The results are stored only after every check, so a refused name changes nothing for the
    // caller.
    m_strPath = file;
    m_bImportAll = m_ImportAll->isChecked();
    done(IDOK);
}
