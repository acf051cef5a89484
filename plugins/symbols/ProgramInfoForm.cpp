/*
 * Shows the program's modules as a tree whose rows are ready-made text lines. For each module,
 * Load adds its own variables first, then its scopes, each followed by that scope's variables.
 * PlaceScopes turns the flat list of nesting levels into parent indexes, and the rows built so far
 * are kept in the same order so that those indexes find them.
 */
#include "plugins/symbols/ProgramInfoForm.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TreeList.h"
#include "plugins/symbols/CodeMapTexts.h"
#include "plugins/symbols/ViewerTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv::symscope {

using kiv::ui::FromGbk;

namespace {
// Matches position 1, "module", in the scope kind names; variables of other kinds get no row
// directly under the module.
constexpr int kModuleKind = 1;
}

TFrm_ProgramInfo::TFrm_ProgramInfo(QWidget* owner) : Form(owner) {
    setObjectName("TFrm_ProgramInfo");
    setWindowTitle(FromGbk(text::kProgramCaption));
    setFont(kiv::ui::DefaultUiFont());
    tree_ = new kiv::ui::TreeList(this);
    tree_->setObjectName("Grd_Program");
    tree_->AddColumn("Column_Name", QString(), 956);
    tree_->setHeaderHidden(true);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setMinimumSize(640, 400);
    // Rows keep the order they were built in; the fixed-pitch font lines the padded columns up.
    tree_->setFont(kiv::ui::FixedFont("\xcb\xce\xcc\xe5", 10)); // 宋体

    auto* cancel = new QPushButton(FromGbk(text::kClose), this);
    cancel->setObjectName("Cmd_Cancel");
    SetButtonResult(cancel, kiv::ui::mrCancel);
    SetCancelButton(cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addLayout(buttons);
}

void TFrm_ProgramInfo::Load(const std::vector<ProgramModule>& program, int hexDisplay) {
    tree_->clear();
    auto add = [this](const std::string& text, QTreeWidgetItem* parent) {
        return tree_->AddNode({FromGbk(text)}, parent);
    };
    for (const ProgramModule& m : program) {
        QTreeWidgetItem* moduleRow = add(m.name, nullptr);
        // Depth 0 is the module row, so these names are padded to 30 characters; under a scope of
        // depth 1 they get 28.
        for (const SymVariableRecord& v : m.variables)
            if (v.nKind == kModuleKind) add(VariableLineText(v, 0, hexDisplay), moduleRow);

        std::vector<int> levels;
        for (const SymScopeRecord& s : m.scopes)
            levels.push_back(s.nDepth);
        const std::vector<ScopePlace> places = PlaceScopes(levels);
        std::vector<QTreeWidgetItem*> rows;
        for (std::size_t k = 0; k < m.scopes.size(); ++k) {
            const ScopePlace& place = places[k];
            // A parent index is always smaller than k, so its row already exists. With levels 1,
            // 2, 2 the parents are -1, 0, 0, and the third scope goes under rows[0].
            QTreeWidgetItem* parent = place.parent < 0 ? moduleRow : rows[std::size_t(place.parent)];
            QTreeWidgetItem* row = add(ScopeLineText(m.scopes[k], place.depth, hexDisplay), parent);
            // Only scope rows go in here; a variable row would shift the indexes that PlaceScopes
            // hands out.
            rows.push_back(row);
            // The variable lists may be fewer than the scopes; a scope without a list still gets
            // its row.
            if (k < m.scopeVariables.size())
                for (const SymVariableRecord& v : m.scopeVariables[k])
                    add(VariableLineText(v, place.depth, hexDisplay), row);
        }
    }
    tree_->expandAll();
    if (tree_->topLevelItemCount() > 0) tree_->SetFocusedNode(tree_->topLevelItem(0));
}

} // namespace kiv::symscope
