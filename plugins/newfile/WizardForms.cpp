/*
 * Runs a five-step wizard over seven frames, where steps 2 and 3 have one frame for assembly and
 * one for C. The frames hold the user's entries, and a fresh Settings is read from them whenever
 * rules, names or generators need it, so the controls are the one source of truth. Next checks the
 * step being left and moves on; reaching step 4 generates the preview. Finish checks everything,
 * generates again, asks the caller and the user about the target files, and then writes. Frames
 * exchange names through SetStepIndex, so every change of step has to go through it.
 */
#include "plugins/newfile/WizardForms.h"

#include <sys/stat.h>

#include "platform/core/FileSystem.h"
#include "platform/ui/QtText.h"
#include "platform/core/UserInteraction.h"
#include "platform/core/WindowTypes.h"
#include "plugins/newfile/AsmGenerator.h"
#include "plugins/newfile/CGenerator.h"
#include "plugins/newfile/FileWriter.h"
#include "plugins/newfile/StepRules.h"
#include "plugins/newfile/WizardControls.h"

namespace kiv::scaffold {

// The frames and the four buttons must exist before the SetKind and SetStepIndex calls at the end,
// which use them. All are children of the form, which deletes them.
TFrm_NewFile::TFrm_NewFile(QWidget* owner, HWND host) : TFrm_Base_1(owner, host) {
    setObjectName("TFrm_NewFile");
    QFont f(U("宋体"));
    f.setPixelSize(15);
    setFont(f);
    setFixedSize(672, 477);
    FFrame_Step_0 = new TFrame_Step_0(this);
    FFrame_Step_1 = new TFrame_Step_1(this);
    FFrame_Step_2_0 = new TFrame_Step_2_0(this);
    FFrame_Step_2_1 = new TFrame_Step_2_1(this);
    FFrame_Step_3_0 = new TFrame_Step_3_0(this);
    FFrame_Step_3_1 = new TFrame_Step_3_1(this);
    FFrame_Step_4 = new TFrame_Step_4(this);
    // The casts give the braced list a single element type; with seven different frame classes the
    // loop would not compile.
    for (QFrame* frame : {static_cast<QFrame*>(FFrame_Step_0), static_cast<QFrame*>(FFrame_Step_1),
                          static_cast<QFrame*>(FFrame_Step_2_0), static_cast<QFrame*>(FFrame_Step_2_1),
                          static_cast<QFrame*>(FFrame_Step_3_0), static_cast<QFrame*>(FFrame_Step_3_1),
                          static_cast<QFrame*>(FFrame_Step_4)}) {
        frame->move(10, 10);
        frame->hide();
    }
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setGeometry(10, 420, 652, 2);
    Cmd_Cancel = Named(new QPushButton(U("取消(&C)"), this), "Cmd_Cancel");
    Cmd_Pre = Named(new QPushButton(U("< 上一步(&B)"), this), "Cmd_Pre");
    Cmd_Next = Named(new QPushButton(U("下一步(&N) >"), this), "Cmd_Next");
    Cmd_Finish = Named(new QPushButton(U("完成(&O)"), this), "Cmd_Finish");
    // 95 pixels wide, or what the widest caption needs; right-aligned.
    int width = 95;
    for (QPushButton* b : {Cmd_Cancel, Cmd_Pre, Cmd_Next, Cmd_Finish})
        width = std::max(width, b->sizeHint().width());
    // 662 is the right end of the bevel (10 + 652), and 30 is the three gaps of 10. At width 95,
    // left is 662 - 380 - 30 = 252, so the buttons start at 252, 357, 462 and 567 and the last
    // ends at 662. Wider captions move the row's start to the left.
    int left = 662 - 4 * width - 30;
    for (QPushButton* b : {Cmd_Cancel, Cmd_Pre, Cmd_Next, Cmd_Finish}) {
        b->setGeometry(left, 435, width, 28);
        left += width + 10;
    }
    SetCancelButton(Cmd_Cancel);
    SetButtonResult(Cmd_Cancel, kiv::ui::mrCancel);
    connect(Cmd_Next, &QPushButton::clicked, this, [this] { Cmd_NextClick(); });
    connect(Cmd_Pre, &QPushButton::clicked, this, [this] { Cmd_PreClick(); });
    connect(Cmd_Finish, &QPushButton::clicked, this, [this] { Cmd_FinishClick(); });
    FFrame_Step_0->SetKind(0);
    SetStepIndex(0);
    FFrame_Step_0->Txt_FileName->setFocus();
}

// The answer for steps 2 and 3 depends on the kind chosen at the moment of the call. A change of
// kind while one of them is showing would not swap the frame until SetStepIndex runs again. An
// index outside 0 to 3 gives the preview frame.
QFrame* TFrm_NewFile::FrameOf(int index) const {
    const bool c = FFrame_Step_0->Kind() != 0;
    switch (index) {
    case 0:
        return FFrame_Step_0;
    case 1:
        return FFrame_Step_1;
    case 2:
        return c ? static_cast<QFrame*>(FFrame_Step_2_1) : FFrame_Step_2_0;
    case 3:
        return c ? static_cast<QFrame*>(FFrame_Step_3_1) : FFrame_Step_3_0;
    default:
        return FFrame_Step_4;
    }
}

void TFrm_NewFile::SetStepIndex(int index) {
    // The bevel is also a direct QFrame child, and the name prefix keeps it from being hidden. A
    // new step frame needs the same prefix, or it would stay visible over the others.
    for (QFrame* f : findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        if (f->objectName().startsWith("FFrame_Step_")) f->hide();
    step_ = index;
    // Both step 3 frames are filled whatever the kind. The lists are copies taken on entry, so
    // they are refreshed here on each visit.
    if (index == 3) {
        FFrame_Step_3_1->SetFileName(kiv::ui::FromGbk(FFrame_Step_0->FileName()));
        // Segment and macro names share one name space.
        std::vector<std::string> macros;
        for (int k = 0; k < FFrame_Step_2_0->TView_Marco->topLevelItemCount(); ++k)
            macros.push_back(G(FFrame_Step_2_0->TView_Marco->topLevelItem(k)->text(0)));
        FFrame_Step_3_0->macroNames = macros;
    }
    // The opposite direction: the macro page receives the segment names, so each list can be
    // compared with the other.
    if (index == 2) FFrame_Step_2_0->otherNames = FFrame_Step_3_0->AllNames();
    FrameOf(index)->show();
    setWindowTitle(U("新建文件向导-第%1步").arg(index + 1));
    Cmd_Pre->setEnabled(index != 0);
    Cmd_Next->setEnabled(index != 4);
    Cmd_Finish->setEnabled(true);
}

// The namespace is spelled out because the member's own name hides the free function.
std::string TFrm_NewFile::CodeFileName() const {
    return kiv::scaffold::CodeFileName(CurrentSettings());
}

std::string TFrm_NewFile::HeadFileName() const {
    return kiv::scaffold::HeadFileName(CurrentSettings());
}

// Both languages' frames are read whatever the kind; s.kind later decides which rules and which
// generator are used.
Settings TFrm_NewFile::CurrentSettings() const {
    Settings s;
    s.kind = FFrame_Step_0->Kind();
    s.baseName = FFrame_Step_0->FileName();
    FFrame_Step_1->Read(s);
    FFrame_Step_2_0->Read(s);
    FFrame_Step_2_1->Read(s);
    FFrame_Step_3_0->Read(s);
    FFrame_Step_3_1->Read(s);
    return s;
}

// The name on step 0 must be usable as a file and a symbol, and the lists
// must give a source that builds. Next checks the step it leaves, Finish
// every step; a fault is shown on its step with a message, and the focus
// goes to the box or row to correct.
bool TFrm_NewFile::Validate(bool finishing) {
    const Settings s = CurrentSettings();
    const SettingsProblem p = s.kind == 0 ? CheckAsmSettings(s) : CheckCSettings(s);
    // A negative step means no problem was found. Next lets a problem of another step pass:
    // leaving step 1 with a fault reported for step 3 returns true, while Finish jumps to step 3.
    if (p.step < 0 || (!finishing && p.step != step_)) return true;
    if (p.step != step_) SetStepIndex(p.step);
    QWidget* focus = nullptr;
    switch (p.field) {
    case SettingsProblem::FileName:
        focus = FFrame_Step_0->Txt_FileName;
        break;
    case SettingsProblem::SetList:
        focus = FFrame_Step_2_0->Txt_Include_Set;
        break;
    case SettingsProblem::ReSetList:
        focus = FFrame_Step_2_0->Txt_Include_ReSet;
        break;
    // p.row is the index of the top-level item, so rows must stay in the order in which the
    // settings list them.
    case SettingsProblem::Macro:
        FFrame_Step_2_0->TView_Marco->SetFocusedNode(FFrame_Step_2_0->TView_Marco->topLevelItem(p.row));
        focus = FFrame_Step_2_0->TView_Marco;
        break;
    case SettingsProblem::Segment: {
        kiv::ui::TreeList* list = FFrame_Step_3_0->lists[p.list];
        // p.list picks both the tab and the list on it, so the tab is brought to the front before
        // its row is selected.
        FFrame_Step_3_0->Page_Segment->setCurrentIndex(p.list);
        list->SetFocusedNode(list->topLevelItem(p.row));
        focus = list;
        break;
    }
    case SettingsProblem::CRow: {
        // Here p.list is a child of the root and p.row a child of that one. A negative p.row means
        // the fault belongs to the upper node itself.
        QTreeWidgetItem* row = FFrame_Step_3_1->root->child(p.list);
        if (row && p.row >= 0) row = row->child(p.row);
        FFrame_Step_3_1->TView_Function->SetFocusedNode(row);
        focus = FFrame_Step_3_1->TView_Function;
        break;
    }
    case SettingsProblem::None:
        break;
    }
    Refuse(this, p.message);
    if (focus) focus->setFocus();
    return false;
}

// Replaces generated_, which Finish writes, and fills the preview from the same result. The
// preview boxes are not read back.
void TFrm_NewFile::Generate() {
    const Settings s = CurrentSettings();
    generated_ = s.kind == 0 ? GenerateAsm(s) : GenerateC(s);
    auto text = [](const std::vector<std::string>& lines) {
        QStringList out;
        for (const std::string& l : lines)
            out << kiv::ui::FromGbk(l);
        return out.join('\n');
    };
    FFrame_Step_4->Lab_Title_1->setText(kiv::ui::FromGbk(kiv::scaffold::CodeFileName(s)));
    FFrame_Step_4->Memo_Code->setPlainText(text(generated_.code));
    // Cleared first, so an earlier header does not stay in the preview once none is wanted.
    FFrame_Step_4->Memo_Head->clear();
    if (HeaderWanted(s)) {
        FFrame_Step_4->Lab_Title_2->setText(kiv::ui::FromGbk(kiv::scaffold::HeadFileName(s)));
        FFrame_Step_4->Memo_Head->setPlainText(text(generated_.head));
    } else {
        FFrame_Step_4->Lab_Title_2->clear();
    }
}

// Without a check function every file is accepted. Otherwise the paths are asked about in turn and
// the first refusal ends the questions.
bool TFrm_NewFile::CallerTakesFiles(const Settings& s) {
    if (!check_) return true;
    for (const std::string& path : TargetPaths(folder_, s))
        if (!check_(path)) {
            if (step_ != 0) SetStepIndex(0);
            FFrame_Step_0->Txt_FileName->setFocus();
            FFrame_Step_0->Txt_FileName->selectAll();
            return false;
        }
    return true;
}

void TFrm_NewFile::Cmd_NextClick() {
    // Validate may itself change the step, but it returns false in that case, so step_ is still
    // the step being left when it returns true.
    if (!Validate(false) || step_ >= 4) return;
    // The name is asked about as the user leaves it, and again at Finish.
    if (step_ == 0 && !CallerTakesFiles(CurrentSettings())) return;
    SetStepIndex(step_ + 1);
    if (step_ == 4) Generate();
}

// Going back needs no valid input, so a user can leave a faulty step to correct an earlier one.
void TFrm_NewFile::Cmd_PreClick() {
    if (step_ > 0) SetStepIndex(step_ - 1);
}

// The order matters: every check and question comes before the one call that writes, so a refusal
// along the way leaves the disk untouched and the form open.
void TFrm_NewFile::Cmd_FinishClick() {
    if (!Validate(true)) return;
    Generate();
    const Settings s = CurrentSettings();
    // Nothing is written under a name the project refuses.
    if (!CallerTakesFiles(s)) return;
    for (const std::string& path : TargetPaths(folder_, s)) {
        struct stat st {};
        // Any failure of the call counts as a file that does not exist, and then no question is
        // asked.
        if (kiv::SysLstat(path, &st) != 0) continue;
        const std::string text = G(U("文件“%1”已存在，是否覆盖？").arg(kiv::ui::FromGbk(path)));
        if (kiv::Interaction().MessageBox(this, text, G(U("询问")), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
    }
    std::string error;
    // On failure the form stays open with its entries, so the user can try again.
    if (!WriteGenerated(folder_, s, generated_, &error)) {
        kiv::Interaction().MessageBox(this, error, G(U("错误")), MB_OK | MB_ICONERROR);
        return;
    }
    // Set after a successful write, so HeadWritten() stays false when the user cancels or when no
    // header was wanted.
    headWritten_ = HeaderWanted(s);
    setModalResult(kiv::ui::mrOk);
}

} // namespace kiv::scaffold
