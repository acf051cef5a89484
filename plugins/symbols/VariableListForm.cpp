/*
 * Shows the symbols a source hands over as a flat table or a tree by module, and passes the names
 * of ticked rows back to the source. A change of view or filter runs SetViewType, which has Reload
 * ask the source again and build all rows anew. The rows gather in a Batch, where AddRow filters
 * them and finds their module, and enter the list together. Symbol rows make their texts when
 * asked, while module rows are filled at once. Until Load has stored a source, Reload leaves the
 * list empty.
 */
#include "plugins/symbols/VariableListForm.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TreeList.h"
#include "plugins/symbols/CodeMapTexts.h"
#include "plugins/symbols/ViewerTexts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kiv::symscope {

using kiv::ui::FromGbk;

namespace {

// Kept apart from the displayed text, which may carry a suffix or a decoded form: AddWatch needs
// the name's bytes just as the record held them.
constexpr int kRawRole = Qt::UserRole + 1; // the cell's raw value, GBK bytes

struct ColumnDef {
    const char* name;
    const char* caption;
    int width;
    bool visible;
};
// The order must be that of enum Column, because the columns are added in this order and then
// addressed by the enum's values.
const ColumnDef kColumns[ColumnCount] = {
    {"Column_ID", "ID", 90, false},
    {"Column_Flag_1", text::kColFlag, 40, true},
    {"Column_Module_Name", text::kColModule, 149, true},
    {"Column_Type", text::kColType, 110, true},
    {"Column_Name", text::kColName, 160, true},
    {"Column_BLoc", text::kColScope, 60, false},
    {"Column_Field", text::kColSpace, 120, true},
    {"Column_Bank", text::kColBank, 50, false},
    {"Column_Addr", text::kColAddress, 70, false},
    {"Column_Ptr", "Prt", 70, false},
};

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

TFrm_VariableList::TFrm_VariableList(QWidget* owner) : Form(owner) {
    setObjectName("TFrm_VariableList");
    setWindowTitle(FromGbk(text::kVariableListCaption));
    setFont(kiv::ui::DefaultUiFont());

    list_ = new kiv::ui::TreeList(this);
    list_->setObjectName("Grd_Variable_List");
    for (const ColumnDef& c : kColumns)
        list_->AddColumn(c.name, FromGbk(c.caption), c.width, c.visible);
    list_->SetCheckColumn(Flag);
    list_->SetSearchColumn(Name);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->header()->setSectionsMovable(true);
    list_->setMinimumSize(640, 360);
    // The filter lets the form see the list's key presses before the list does, which the Space
    // handling in eventFilter depends on.
    list_->installEventFilter(this);
    QObject::connect(list_, &kiv::ui::TreeList::nodeChecked, this,
                     [this](QTreeWidgetItem* node, bool checked) { OnChecked(node, checked); });

    auto* filters = new QHBoxLayout;
    const std::pair<const char*, const char*> boxes[6] = {{"Chk_Code", "Code"},   {"Chk_XData", "XData"},
                                                          {"Chk_Data", "Data"},   {"Chk_Bit", "Bit"},
                                                          {"Chk_PData", "PData"}, {"Chk_IData", "IData"}};
    // The positions of the boxes matter: Reload reads boxes_[0] to boxes_[5] by number as code,
    // xdata, data, bit, pdata and idata.
    for (int i = 0; i < 6; ++i) {
        boxes_[i] = new QCheckBox(boxes[i].second, this);
        boxes_[i]->setObjectName(boxes[i].first);
        boxes_[i]->setChecked(true);
        // Passing the current view type back keeps the view and rebuilds the rows under the new
        // filter. The clicked signal comes from the user's clicks and not from setChecked, so
        // ticking a box in code does not reload.
        QObject::connect(boxes_[i], &QCheckBox::clicked, this, [this] { SetViewType(viewType_); });
        filters->addWidget(boxes_[i]);
    }
    filters->addStretch();

    default_ = new QPushButton(FromGbk(text::kDefault), this);
    default_->setObjectName("Cmd_Default");
    view_ = new QPushButton(FromGbk(text::kShowTree), this);
    view_->setObjectName("Cmd_View");
    auto* addWatch = new QPushButton(FromGbk(text::kAddWatch), this);
    addWatch->setObjectName("Cmd_AddWatch");
    auto* cancel = new QPushButton(FromGbk(text::kClose), this);
    cancel->setObjectName("Cmd_Cancel");
    SetButtonResult(cancel, kiv::ui::mrCancel);
    SetCancelButton(cancel);
    QObject::connect(default_, &QPushButton::clicked, this, [this] { RestoreLoadOrder(); });
    QObject::connect(view_, &QPushButton::clicked, this, [this] { SetViewType(viewType_ == 1 ? 2 : 1); });
    QObject::connect(addWatch, &QPushButton::clicked, this, [this] { AddWatch(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(default_);
    buttons->addWidget(view_);
    buttons->addStretch();
    buttons->addWidget(addWatch);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(filters);
    layout->addLayout(buttons);
}

// The source's functions are kept and called again on later changes, so whatever they refer to
// must live as long as the form is in use.
void TFrm_VariableList::Load(Source source) {
    source_ = std::move(source);
    SetViewType(1);
}

// The tick is the one cell without a stored raw value, so it is read from the check state and
// given as "True" or "False". A null node gives an empty string.
QString TFrm_VariableList::Raw(const QTreeWidgetItem* node, int column) {
    if (!node) return {};
    if (column == Flag) return node->checkState(Flag) == Qt::Checked ? "True" : "False";
    const QByteArray raw = node->data(column, kRawRole).toByteArray();
    return FromGbk(std::string_view(raw.constData(), std::size_t(raw.size())));
}

// Values other than 2 count as 1. viewType_ must be set before Reload, since AddRow reads it to
// choose between flat rows and module parents.
void TFrm_VariableList::SetViewType(int viewType) {
    viewType_ = viewType == 2 ? 2 : 1;
    Reload();
    const bool tree = viewType_ == 2;
    list_->setRootIsDecorated(tree);
    // The expand buttons and tree lines belong to the module column, not the hidden ID.
    list_->setTreePosition(tree ? int(Module) : 0);
    list_->setItemsExpandable(tree);
    list_->setHeaderHidden(tree);
    // In the tree a symbol's whole line is drawn in the module column, which needs the room. 149
    // is the column's width in kColumns, so a width the user dragged is lost on each reload.
    list_->setColumnWidth(Module, tree ? 1000 : 149);
    list_->setAlternatingRowColors(!tree);
    // The tree's lines pad names with blanks to line up their "==>": that
    // takes a font whose characters are all one width.
    list_->setFont(tree ? kiv::ui::FixedFont("\xcb\xce\xcc\xe5", 10) : QFont()); // 宋体
    // Has to follow Reload, as it opens only the rows that exist at that moment.
    if (tree) list_->expandAll();
    default_->setEnabled(!tree);
    if (list_->topLevelItemCount() > 0) list_->SetFocusedNode(list_->topLevelItem(0));
    // The button names the view it leads to, not the one on show.
    view_->setText(FromGbk(tree ? text::kShowFlat : text::kShowTree));
}

void TFrm_VariableList::Reload() {
    // Sorting stays off while the rows are replaced, so that the new ones keep the order they are
    // added in until the sort below.
    list_->SetClickSorting(false);
    list_->clear();
    // Positions restart with each reload, so an ID tells a row's place in this load only and does
    // not identify a symbol across filter changes.
    loadPosition_ = 0;
    // Rows are made off the list and inserted in one go: no per-cell signals.
    Batch batch;
    batch.filter.code = boxes_[0]->isChecked();
    batch.filter.xdata = boxes_[1]->isChecked();
    batch.filter.data = boxes_[2]->isChecked();
    batch.filter.bit = boxes_[3]->isChecked();
    batch.filter.pdata = boxes_[4]->isChecked();
    batch.filter.idata = boxes_[5]->isChecked();
    if (source_.load) {
        // This list lasts only for the loop below; each SymbolRow therefore holds its own copy of
        // its record.
        const Symbols symbols = source_.load();
        for (const SymVariableRecord& r : symbols.publics)
            AddRow(r, true, batch);
        for (const auto& module : symbols.modules)
            for (const SymVariableRecord& r : module)
                AddRow(r, false, batch);
    }
    list_->addTopLevelItems(batch.top);
    // Header sorting sorts once as it is turned on: by ID, the load order.
    list_->header()->setSortIndicator(ID, Qt::AscendingOrder);
    list_->SetClickSorting(true);
}

namespace {

// Most names are plain ASCII: no conversion needed for them.
QString Text(const std::string& gbk) {
    // The bytes are taken as unsigned because a signed char would never reach 0x80, and GBK text
    // would then pass as Latin-1.
    for (unsigned char c : gbk)
        if (c >= 0x80) return FromGbk(gbk);
    return QString::fromLatin1(gbk.data(), qsizetype(gbk.size()));
}

// Builds a plain row with all its cells filled, as used for the modules. The numeric position
// under SortRole is what the ID column offers for sorting.
QTreeWidgetItem* NewRow(const RawRow& raw, const RawRow& shown, qlonglong position) {
    auto* node = new QTreeWidgetItem;
    for (int c = 0; c < ColumnCount; ++c) {
        if (c == Flag) continue;
        node->setText(c, Text(shown[c]));
        node->setData(c, kRawRole, Bytes(raw[c]));
    }
    node->setCheckState(Flag, Qt::Unchecked);
    node->setData(ID, kiv::ui::TreeList::SortRole, position);
    return node;
}

// A symbol's row. Its cells are made from the record when first asked for:
// of 20,000 rows a screenful is drawn. It sorts by load order without making
// any, and by another column on the text shown there, as a plain row does.
class SymbolRow : public QTreeWidgetItem {
  public:
    // An item type of its own lets operator< tell a SymbolRow from a plain row before it casts.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    // The hex and tree settings are fixed for the row's life. That suffices because SetViewType
    // replaces the rows instead of changing them.
    SymbolRow(const SymVariableRecord& record, qlonglong position, bool isPublic, int hex, bool tree)
        : QTreeWidgetItem(kType), record_(record), position_(position), public_(isPublic), hex_(hex),
          tree_(tree) {}

    // Answers from the record in place of the item's stored data. Roles not handled here, such as
    // fonts or colours, fall through to the base class.
    QVariant data(int column, int role) const override {
        if (column == Flag) {
            // Unticked until the user or the form ticks it.
            const QVariant set = QTreeWidgetItem::data(column, role);
            return role == Qt::CheckStateRole && !set.isValid() ? QVariant(int(Qt::Unchecked)) : set;
        }
        if (column < 0 || column >= ColumnCount) return QTreeWidgetItem::data(column, role);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return Text(Shown(column));
        case kRawRole:
            return Bytes(Raw()[std::size_t(column)]);
        case kiv::ui::TreeList::SortRole:
            // Answered from the number alone, so sorting by ID does not make Raw build the cells.
            if (column == ID) return position_;
            break;
        default:
            break;
        }
        return QTreeWidgetItem::data(column, role);
    }

    // Two symbol rows are compared directly; a plain row on the other side or the tick column goes
    // to the base class. Without a tree widget the column is 0, the ID.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (other.type() != kType || column == Flag || column < 0 || column >= ColumnCount)
            return QTreeWidgetItem::operator<(other);
        const auto& row = static_cast<const SymbolRow&>(other);
        // The ID is the load position in ten digits: its text sorts as the number does.
        if (column == ID) return position_ < row.position_;
        return SortKey(column) < row.SortKey(column);
    }

  private:
    const RawRow& Raw() const {
        // The ten strings are made once, at the first call, and kept. Rows never drawn, sorted by
        // text or asked for a raw value do not pay for them.
        if (!raw_) raw_ = std::make_unique<RawRow>(RawCells(record_, long(position_), public_));
        return *raw_;
    }
    std::string Shown(int column) const {
        const RawRow& raw = Raw();
        switch (column) {
        case Flag:
            return {};
        case Module:
            // In the tree this column carries the complete line with name, space, address, type
            // and kind; in the flat view it is just the module name.
            return tree_ ? TreeLineText(raw, hex_) : raw[Module];
        case kiv::symscope::Type: // not QTreeWidgetItem::Type
            return FlatTypeText(raw);
        case Name:
            return FlatNameText(raw);
        case BLoc:
            return FlatScopeText(raw);
        case Field:
            return FlatSpaceText(raw, hex_);
        case Addr:
            return FlatAddressText(raw, hex_);
        default:
            return raw[std::size_t(column)];
        }
    }
    // The text shown in column, kept while the list is sorted on it.
    const QString& SortKey(int column) const {
        // keyColumn_ starts at -1, which matches no column, so the first call always builds the
        // key. A sort compares a row many times but makes its text once; sorting on another column
        // replaces it.
        if (keyColumn_ != column) {
            key_ = Text(Shown(column));
            keyColumn_ = column;
        }
        return key_;
    }

    SymVariableRecord record_;
    qlonglong position_;
    bool public_;
    int hex_;
    bool tree_;
    // Mutable because data and operator< are const and yet fill these caches.
    mutable std::unique_ptr<RawRow> raw_;
    mutable int keyColumn_ = -1;
    mutable QString key_;
};

} // namespace

// A symbol the filter rejects uses up no position, so the IDs run without gaps. In the tree a
// module row takes one too: if the first symbol is public, "Public" gets 0 and the symbol 1.
void TFrm_VariableList::AddRow(const SymVariableRecord& record, bool isPublic, Batch& batch) {
    if (!PassesFilter(record, batch.filter)) return;

    const int hex = source_.hexDisplay;
    QTreeWidgetItem* parent = nullptr;
    if (viewType_ == 2) {
        const std::string module = isPublic ? std::string("Public") : FieldText(record.szModule);
        const QByteArray key = Bytes(module);
        // Modules are matched by name, so equal names share one parent. A name not seen yet gives
        // a null pointer, and its row is made here, which means a module with no symbol passing
        // the filter does not appear.
        parent = batch.modules.value(key);
        if (!parent) {
            RawRow moduleRow = RawCells(SymVariableRecord{}, loadPosition_, false);
            moduleRow[Module] = module;
            RawRow moduleShown = moduleRow;
            moduleShown[Flag].clear();
            parent = NewRow(moduleRow, moduleShown, loadPosition_++);
            batch.modules.insert(key, parent);
            batch.top.append(parent);
        }
    }
    auto* node = new SymbolRow(record, loadPosition_++, isPublic, hex, viewType_ == 2);
    if (parent)
        parent->addChild(node);
    else
        batch.top.append(node);
}

// Ticking a module ticks its children, and ticking a child ticks the module only when all its
// children are ticked: with two of three ticked it stays clear. One level up and down is enough,
// as the tree is two deep. propagating_ turns away calls that the SetChecked calls here may cause.
void TFrm_VariableList::OnChecked(QTreeWidgetItem* node, bool checked) {
    if (propagating_ || !node) return;
    propagating_ = true;
    for (int i = 0; i < node->childCount(); ++i)
        list_->SetChecked(node->child(i), checked);
    if (QTreeWidgetItem* parent = node->parent()) {
        bool all = true;
        for (int i = 0; i < parent->childCount() && all; ++i)
            all = list_->IsChecked(parent->child(i));
        list_->SetChecked(parent, all);
    }
    propagating_ = false;
}

bool TFrm_VariableList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            if (QTreeWidgetItem* node = list_->FocusedNode())
                list_->SetChecked(node, !list_->IsChecked(node));
            // The key is consumed even with no focused row, so that the list does not act on the
            // same Space as well.
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

// Names go out in the order the list shows at the moment. Symbols the filter left out have no row
// and so cannot be sent.
void TFrm_VariableList::AddWatch() {
    if (!source_.addWatch) return;
    auto send = [this](QTreeWidgetItem* node) {
        if (!list_->IsChecked(node)) return;
        const QByteArray name = node->data(Name, kRawRole).toByteArray();
        source_.addWatch(std::string(name.constData(), std::size_t(name.size())));
    };
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = list_->topLevelItem(i);
        if (viewType_ == 1) {
            send(top);
        } else {
            // Only the children are symbols; a ticked module row is passed over, its ticked
            // symbols being sent one by one.
            for (int j = 0; j < top->childCount(); ++j)
                send(top->child(j));
        }
    }
}

// Sorts the rows already there without reloading, so the ticks survive.
void TFrm_VariableList::RestoreLoadOrder() {
    list_->sortByColumn(ID, Qt::AscendingOrder);
}

} // namespace kiv::symscope
