/*
 * Builds two frames: one edits assembler segments in a tabbed list per segment type, the other
 * edits C functions and variables in a tree. Rows hold the data as text, and Read turns them into
 * Settings. Adding and modifying follow one path: show a dialog, check the name against the names
 * already taken, then write the row or ask again. In the C tree a flag column tells functions from
 * variables, and Redraw must follow each change because it rebuilds the captions and the button
 * states.
 */
#include "plugins/newfile/WizardForms.h"

#include <functional>

#include <QHBoxLayout>
#include <QProxyStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/newfile/StepRules.h"
#include "plugins/newfile/WizardControls.h"
#include "plugins/newfile/WizardListDialogs.h"

namespace kiv::scaffold {

namespace {

// Tabs with half the style's margin beside their captions.
class NarrowTabs : public QProxyStyle {
  public:
    // Halves just the horizontal tab padding and passes other metrics through. The division is
    // integral, so 25 becomes 12.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

// Column indexes of the C tree, which must match the order of the AddColumn calls in
// TFrame_Step_3_1. The type column holds an index as decimal text, and the flag column holds "1"
// for a function, "0" for a variable and "-1" for the root.
enum { kColCaption = 0, kColType, kColName, kColPara, kColFlag };

// Looks at direct children only, so locals of two different functions may share a name. A row
// passed as except is left out, which lets an edited row keep its own name; a null except leaves
// out nothing.
std::vector<std::string> NamesOfKind(QTreeWidgetItem* parent, const QString& flag, QTreeWidgetItem* except) {
    std::vector<std::string> names;
    for (int k = 0; k < parent->childCount(); ++k)
        if (parent->child(k)->text(kColFlag) == flag && parent->child(k) != except)
            names.push_back(G(parent->child(k)->text(kColName)));
    return names;
}

} // namespace

// Tabs are added in the order of the lists array, because the handlers use the current tab index
// directly as the segment type. Inserting or moving a tab without its list would make the buttons
// act on the wrong list.
TFrame_Step_3_0::TFrame_Step_3_0(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_3_0");
    auto* v = new QVBoxLayout(this);
    Page_Segment = Named(new QTabWidget(this), "Page_Segment");
    static const char* kSheets[] = {"代码段(Code) ", "数据段(Data) ", "数据段(IData) ", "数据段(XData) ",
                                    "位段(Bit) "};
    static const char* kLists[] = {"TView_Segment_Code", "TView_Segment_Data", "TView_Segment_IData",
                                   "TView_Segment_XData", "TView_Segment_Bit"};
    for (int k = 0; k < kSegmentTypes; ++k) {
        auto* sheet = new QWidget;
        auto* h = new QHBoxLayout(sheet);
        lists[k] = Named(new kiv::ui::TreeList(sheet), kLists[k]);
        lists[k]->AddColumn("Column_Name", U("段名"), 200);
        // Bit segments have no parameters, so their list gets a single column, and the code that
        // edits or reads rows treats kSegBit apart for the same reason.
        if (k != kSegBit) lists[k]->AddColumn("Column_Para", U("参数"), 200);
        lists[k]->setRootIsDecorated(false);
        h->addWidget(lists[k]);
        auto* b = new QVBoxLayout;
        auto* add = new QPushButton(U("添加(&A)"), sheet);
        auto* del = new QPushButton(U("删除(&D)"), sheet);
        auto* mod = new QPushButton(U("修改(&M)"), sheet);
        add->setObjectName("Cmd_Add");
        del->setObjectName("Cmd_Delete");
        mod->setObjectName("Cmd_Modify");
        b->addWidget(add);
        b->addWidget(del);
        b->addWidget(mod);
        b->addStretch();
        h->addLayout(b);
        connect(add, &QPushButton::clicked, this, [this] { AddSegment(); });
        connect(del, &QPushButton::clicked, this, [this] { DeleteSegment(); });
        connect(mod, &QPushButton::clicked, this, [this] { ModifySegment(); });
        connect(lists[k], &QTreeWidget::itemDoubleClicked, this, [this] { ModifySegment(); });
        // k and the buttons are captured by value because the loop variables are gone by the time
        // a signal arrives.
        auto update = [this, k, del, mod] {
            del->setEnabled(lists[k]->topLevelItemCount() > 0);
            mod->setEnabled(lists[k]->topLevelItemCount() > 0);
        };
        // Watching the model keeps the buttons right after any insertion or removal, so AddSegment
        // and DeleteSegment need no update call of their own.
        connect(lists[k]->model(), &QAbstractItemModel::rowsInserted, this, update);
        connect(lists[k]->model(), &QAbstractItemModel::rowsRemoved, this, update);
        // No row has been inserted yet and so no signal sent; this call disables both buttons for
        // the empty list.
        update();
        Page_Segment->addTab(sheet, U(kSheets[k]));
    }
    v->addWidget(Page_Segment);
    // Five captions share the step's width: a narrower margin beside each.
    auto* tabs = new NarrowTabs;
    // QWidget::setStyle does not take ownership, so the frame is made the parent and deletes the
    // style with itself.
    tabs->setParent(this);
    Page_Segment->tabBar()->setStyle(tabs);
}

// Macro names and the segments of every type are checked as one set: a name used in the code list
// cannot be used again in the bit list.
std::vector<std::string> TFrame_Step_3_0::AllNames() const {
    std::vector<std::string> names = macroNames;
    for (auto* list : lists)
        for (int k = 0; k < list->topLevelItemCount(); ++k)
            names.push_back(G(list->topLevelItem(k)->text(0)));
    return names;
}

// A fresh dialog is made on each pass, and working carries the entry from one to the next. After a
// refusal the name and parameter both come back for correction. mrYes adds the segment and ends
// the series, while mrOk adds it and opens another dialog.
void TFrame_Step_3_0::AddSegment() {
    const int type = Page_Segment->currentIndex();
    SegmentRow working;
    while (true) {
        TFrm_SegmentInfo form(this, type, false);
        form.SetInfo(working);
        const int result = form.ShowModal();
        if (result != kiv::ui::mrOk && result != kiv::ui::mrYes) break;
        working = form.Info();
        const NameProblem problem = CheckAsmName(working.name, AllNames());
        if (problem != NameProblem::None) {
            Refuse(this, NameProblemText(NameKind::Segment, problem, working.name));
            continue;
        }
        lists[type]->AddNode({kiv::ui::FromGbk(working.name), kiv::ui::FromGbk(working.parameter)});
        if (result == kiv::ui::mrYes) break;
        // The parameter is kept, so several segments with the same parameter can be entered by
        // typing just the names.
        working.name.clear();
    }
}

// Changes the focused row of the current tab, or does nothing if there is none. The row itself is
// untouched until a name passes the check, so cancelling after a refusal leaves the old values.
void TFrame_Step_3_0::ModifySegment() {
    const int type = Page_Segment->currentIndex();
    QTreeWidgetItem* row = lists[type]->FocusedNode();
    if (!row) return;
    SegmentRow working{plugin::Trim(G(row->text(0))), type == kSegBit ? "" : G(row->text(1))};
    while (true) {
        TFrm_SegmentInfo form(this, type, true);
        form.SetInfo(working);
        if (form.ShowModal() != kiv::ui::mrOk) break;
        working = form.Info();
        // Gathers the same names as AllNames but without the edited row, which would otherwise
        // clash with itself.
        std::vector<std::string> names = macroNames;
        for (auto* list : lists)
            for (int k = 0; k < list->topLevelItemCount(); ++k)
                if (list->topLevelItem(k) != row) names.push_back(G(list->topLevelItem(k)->text(0)));
        const NameProblem problem = CheckAsmName(working.name, names);
        if (problem != NameProblem::None) {
            Refuse(this, NameProblemText(NameKind::Segment, problem, working.name));
            continue;
        }
        row->setText(0, kiv::ui::FromGbk(working.name));
        if (type != kSegBit) row->setText(1, kiv::ui::FromGbk(working.parameter));
        break;
    }
}

// Deleting the item detaches it from its list, and the model's signal then refreshes the buttons.
void TFrame_Step_3_0::DeleteSegment() {
    if (QTreeWidgetItem* row = lists[Page_Segment->currentIndex()]->FocusedNode()) delete row;
}

// Replaces the stored segments type by type, in the order shown. Bit rows get an empty parameter,
// since their list has no such column.
void TFrame_Step_3_0::Read(Settings& s) const {
    for (int t = 0; t < kSegmentTypes; ++t) {
        s.segments[t].clear();
        for (int k = 0; k < lists[t]->topLevelItemCount(); ++k) {
            QTreeWidgetItem* row = lists[t]->topLevelItem(k);
            s.segments[t].push_back({G(row->text(0)), t == kSegBit ? "" : G(row->text(1))});
        }
    }
}

// The tree has one permanent root row standing for the file, with functions and global variables
// below it and locals below their function. Redraw comes last because it uses the root and both
// the delete and modify buttons.
TFrame_Step_3_1::TFrame_Step_3_1(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_3_1");
    auto* h = new QHBoxLayout(this);
    TView_Function = Named(new kiv::ui::TreeList(this), "TView_Function");
    TView_Function->AddColumn("Column_Caption", "", 400);
    TView_Function->AddColumn("Column_Type", U("返回值"), 50, false);
    TView_Function->AddColumn("Column_Name", U("函数名"), 50, false);
    TView_Function->AddColumn("Column_Para", U("形参"), 50, false);
    TView_Function->AddColumn("Column_Flag1", "", 50, false);
    TView_Function->setHeaderHidden(true);
    // The flag "-1" matches neither kind of row. The pointer is kept for the frame's lifetime, so
    // ModifyRow and DeleteRow must leave this row alone.
    root = TView_Function->AddNode({"", "", "", "", "-1"});
    h->addWidget(TView_Function);
    auto* b = new QVBoxLayout;
    Cmd_Function_New = Named(new QPushButton(U("添加函数"), this), "Cmd_Function_New");
    Cmd_Value_New = Named(new QPushButton(U("添加变量"), this), "Cmd_Value_New");
    Cmd_Function_Delete = Named(new QPushButton(U("删除"), this), "Cmd_Function_Delete");
    Cmd_Function_Modify = Named(new QPushButton(U("修改"), this), "Cmd_Function_Modify");
    for (QPushButton* p : {Cmd_Function_New, Cmd_Value_New, Cmd_Function_Delete, Cmd_Function_Modify})
        b->addWidget(p);
    Chk_MainFunction = Named(new QCheckBox(U("产生main()函数"), this), "Chk_MainFunction");
    b->addWidget(Chk_MainFunction);
    b->addStretch();
    h->addLayout(b);
    connect(Cmd_Function_New, &QPushButton::clicked, this, [this] { AddFunction(); });
    connect(Cmd_Value_New, &QPushButton::clicked, this, [this] { AddVariable(); });
    connect(Cmd_Function_Delete, &QPushButton::clicked, this, [this] { DeleteRow(); });
    connect(Cmd_Function_Modify, &QPushButton::clicked, this, [this] { ModifyRow(); });
    connect(TView_Function, &QTreeWidget::itemDoubleClicked, this, [this] { ModifyRow(); });
    Redraw();
}

// The name goes into the name column, from which Redraw copies it to the caption.
void TFrame_Step_3_1::SetFileName(const QString& name) {
    root->setText(kColName, name);
    Redraw();
}

// The caption column shows each row as C would declare it.
void TFrame_Step_3_1::Redraw() {
    root->setText(kColCaption, root->text(kColName));
    // A std::function is used because the lambda has to call itself by name, which it does through
    // the reference capture.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) {
        for (int k = 0; k < node->childCount(); ++k) {
            QTreeWidgetItem* row = node->child(k);
            // The same number means different things by flag: an index into kFunctionTypes for a
            // function and into kVariableTypes for a variable.
            const int type = row->text(kColType).toInt();
            if (row->text(kColFlag) == "1") {
                const QString params = row->text(kColPara).trimmed();
                // A function Delay without parameters is shown as its type followed by
                // "Delay(void)", and with "int n" as "Delay(int n)". The "(void)" exists in the
                // caption only; the parameter column stays empty.
                row->setText(kColCaption,
                             QString("%1 %2%3").arg(kFunctionTypes[type], row->text(kColName),
                                                    params.isEmpty() ? "(void)" : "(" + params + ")"));
            } else {
                row->setText(kColCaption, QString("%1 %2").arg(kVariableTypes[type], row->text(kColName)));
            }
            // Goes one level down, which is how the locals of a function get their captions.
            walk(row);
        }
    };
    walk(root);
    TView_Function->expandAll();
    // These depend on whether there are any rows, not on which one has focus, so ModifyRow and
    // DeleteRow check the focus themselves.
    Cmd_Function_Delete->setEnabled(root->childCount() > 0);
    Cmd_Function_Modify->setEnabled(root->childCount() > 0);
}

// Keeps one dialog open for a series of functions: mrOk adds one and clears the fields, mrYes adds
// one and ends. A refused name leaves the fields as typed. The name is compared with the existing
// functions, and the main() box is read anew for each try.
void TFrame_Step_3_1::AddFunction() {
    TFrm_FunctionInfo form(this, false, false);
    while (true) {
        const int result = form.ShowModal();
        if (result != kiv::ui::mrOk && result != kiv::ui::mrYes) break;
        const NameProblem problem =
            CheckCName(form.Name(), NamesOfKind(root, "1", nullptr), Chk_MainFunction->isChecked());
        if (problem != NameProblem::None) {
            Refuse(&form, NameProblemText(NameKind::Function, problem, form.Name()));
            form.Txt_Name->setFocus();
            continue;
        }
        // The caption is left empty because Redraw derives it from the other columns.
        TView_Function->AddNode(
            {"", QString::number(form.Type()), kiv::ui::FromGbk(form.Name()), form.Txt_Para->text(), "1"},
            root);
        Redraw();
        if (result == kiv::ui::mrYes) break;
        form.Txt_Name->clear();
        form.Txt_Para->clear();
    }
}

// The focus at the time of the call decides the scope for the whole series. A focused function
// receives the variables as locals, and a focused local adds siblings in the same function. With
// the root, a global variable or nothing focused, they become globals.
void TFrame_Step_3_1::AddVariable() {
    QTreeWidgetItem* focused = TView_Function->FocusedNode();
    QTreeWidgetItem* parent = root;
    if (focused && focused != root) {
        if (focused->text(kColFlag) == "1")
            parent = focused;
        else if (focused->parent() != root)
            parent = focused->parent();
    }
    TFrm_FunctionInfo form(this, false, true);
    while (true) {
        const int result = form.ShowModal();
        if (result != kiv::ui::mrOk && result != kiv::ui::mrYes) break;
        const NameProblem problem =
            CheckCName(form.Name(), NamesOfKind(parent, "0", nullptr), Chk_MainFunction->isChecked());
        if (problem != NameProblem::None) {
            Refuse(&form, NameProblemText(NameKind::Variable, problem, form.Name()));
            form.Txt_Name->setFocus();
            continue;
        }
        auto* row = new QTreeWidgetItem(
            QStringList{"", QString::number(form.Type()), kiv::ui::FromGbk(form.Name()), "", "0"});
        // Inserting at 0 puts the newest variable first: entering a, then b, gives b, a in the
        // tree and in what Read returns. Globals thus also go ahead of the rows already under the
        // root.
        parent->insertChild(0, row);
        Redraw();
        if (result == kiv::ui::mrYes) break;
        form.Txt_Name->clear();
    }
}

// Handles functions and variables alike, with the flag choosing the dialog form, the names to
// compare and the wording of a refusal. The kind and the parent of a row never change here, so a
// local stays in its function.
void TFrame_Step_3_1::ModifyRow() {
    QTreeWidgetItem* row = TView_Function->FocusedNode();
    if (!row || row == root) return;
    const bool function = row->text(kColFlag) == "1";
    TFrm_FunctionInfo form(this, true, !function);
    form.SetType(row->text(kColType).toInt());
    form.Txt_Name->setText(row->text(kColName));
    if (function) form.Txt_Para->setText(row->text(kColPara));
    while (form.ShowModal() == kiv::ui::mrOk) {
        // Compares with siblings of the same kind, leaving out the row itself so that changing
        // just the type or parameters is accepted.
        const NameProblem problem =
            CheckCName(form.Name(), NamesOfKind(row->parent(), function ? "1" : "0", row),
                       Chk_MainFunction->isChecked());
        if (problem != NameProblem::None) {
            Refuse(&form,
                   NameProblemText(function ? NameKind::Function : NameKind::Variable, problem, form.Name()));
            form.Txt_Name->setFocus();
            continue;
        }
        row->setText(kColType, QString::number(form.Type()));
        row->setText(kColName, kiv::ui::FromGbk(form.Name()));
        if (function) row->setText(kColPara, form.Txt_Para->text());
        break;
    }
    Redraw();
}

// Deleting a function also deletes its locals, as a QTreeWidgetItem owns its children. The root is
// spared because the rest of the frame relies on it. Redraw then disables the buttons if no row is
// left.
void TFrame_Step_3_1::DeleteRow() {
    QTreeWidgetItem* row = TView_Function->FocusedNode();
    if (row && row != root) delete row;
    Redraw();
}

// Rebuilds the rows from two levels of the tree: children of the root become rows, and their
// children become locals. Captions are not read, since they are derived text. Global variables end
// up with no locals, because AddVariable never places a row under a variable.
void TFrame_Step_3_1::Read(Settings& s) const {
    s.rows.clear();
    for (int k = 0; k < root->childCount(); ++k) {
        QTreeWidgetItem* node = root->child(k);
        CRow row;
        row.function = node->text(kColFlag) == "1";
        row.type = node->text(kColType).toInt();
        row.name = G(node->text(kColName));
        row.parameters = G(node->text(kColPara));
        for (int j = 0; j < node->childCount(); ++j)
            row.locals.push_back({node->child(j)->text(kColType).toInt(), G(node->child(j)->text(kColName))});
        s.rows.push_back(std::move(row));
    }
    s.mainFunction = Chk_MainFunction->isChecked();
}

} // namespace kiv::scaffold
