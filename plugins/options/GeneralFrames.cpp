// The sub-frames of the page "基本设置" (all but the work directory list).
#include "plugins/options/FrameKit.h"
#include "plugins/options/OptionFrames.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>

#include <cstddef>

namespace kiv::options {

using namespace kit;

// Builds five option frames that edit the fields of _GeneralOption, plus the keyword lists of the
// two language frames. Each constructor first gives its frame a layout, creates the controls with
// the kit builders, then binds each control to a property name, a field offset and a default.
// Keyword words take a second path: LanguageFrame passes the block's list table to its
// KeywordPanels, which edit their own copy and write it back in StoreExtra. The Make functions
// expose the otherwise file-local classes. FixedPitchFamilies gathers fixed-pitch family names of
// the kind that the font choosers take as a list.
QStringList FixedPitchFamilies() {
    QStringList fonts;
    for (const QString& family : QFontDatabase::families()) {
        // Skips names that change on a round trip through GBK, because the font chooser converts
        // the chosen name to GBK to build its sample font.
        if (kiv::ui::FromGbk(kiv::ui::ToGbk(family)) != family) continue;
        if (kiv::ui::IsFixedPitch(QFont(family))) fonts << family;
    }
    return fonts;
}

// A font name combo and a size combo that show their choice on a sample.
void BindFontChoice(OptionFrame* frame, QWidget* parent, const char* nameProperty, std::size_t nameOffset,
                    const char* sizeProperty, std::size_t sizeOffset, const QStringList& fonts,
                    std::initializer_list<int> sizes, int defaultSize,
                    const std::function<void(OptionFrame::Binding)>& bind);

namespace {

// Enter in a word edit adds the word instead of closing the dialog.
class EnterFilter : public QObject {
  public:
    // As a QObject child the filter is deleted with its parent, so the caller keeps no pointer to
    // it.
    EnterFilter(QObject* parent, std::function<void()> onEnter)
        : QObject(parent), onEnter_(std::move(onEnter)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Key_Return is the main key and Key_Enter the one on the keypad; both count.
            // Returning true ends the event here, so neither the edit nor a default button above
            // it sees the key.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                onEnter_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onEnter_;
};

// One keyword table: its word edit, add and delete buttons and grid.
class KeywordPanel : public QObject {
  public:
    // Installs its own layout on parent, so parent must be a widget that has none yet. The panel
    // is also a QObject child of parent and dies with it.
    KeywordPanel(kiv::ui::Frame* frame, QWidget* parent, WordTable table, const char* editName,
                 const char* addName, const char* deleteName, const char* gridName, bool focusGridAfterAdd)
        : QObject(parent), frame_(frame), list_(table), focusGrid_(focusGridAfterAdd) {
        auto* v = new QVBoxLayout(parent);
        edit_ = new QLineEdit(parent);
        edit_->setObjectName(editName);
        edit_->setMaxLength(int(kWordBytes));
        // Button, unlike Check and Radio, does not place the widget in the parent's layout, so
        // both buttons are added to the row by hand.
        add_ = Button(parent, addName, "添加");
        delete_ = Button(parent, deleteName, "删除");
        // Starts disabled; eventFilter enables it once the grid has the focus and the list has
        // words.
        delete_->setEnabled(false);
        auto* row = new QHBoxLayout;
        row->addWidget(edit_);
        row->addWidget(add_);
        row->addWidget(delete_);
        row->addStretch();
        v->addLayout(row);
        // The grid has kMaxWords rows from the start and never grows or shrinks; Refresh just
        // changes the texts.
        grid_ = new QTableWidget(kMaxWords, 3, parent);
        grid_->setObjectName(gridName);
        grid_->horizontalHeader()->hide();
        grid_->verticalHeader()->hide();
        grid_->setColumnWidth(0, 30);
        grid_->setColumnWidth(1, 120);
        grid_->horizontalHeader()->setStretchLastSection(true);
        grid_->verticalHeader()->setDefaultSectionSize(20);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Gives the selected row white text while active and black on light grey while inactive,
        // so the selection stays visible in both states.
        QPalette p = grid_->palette();
        p.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xDB, 0xDB, 0xDB));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        grid_->setPalette(p);
        // Every cell needs an item, because Refresh calls setText on item(r, 1) and item(r, 2)
        // without a null check. Column 0 gets its number here once, counted from 1: row 0 shows
        // "1".
        for (int r = 0; r < kMaxWords; ++r)
            for (int c = 0; c < 3; ++c)
                grid_->setItem(r, c, new QTableWidgetItem(c == 0 ? QString::number(r + 1) : QString()));
        v->addWidget(grid_);
        // The panel itself watches the grid for focus changes, while the edit gets a separate
        // filter for the Enter keys.
        grid_->installEventFilter(this);
        edit_->installEventFilter(new EnterFilter(this, [this] { AddWord(); }));
        connect(add_, &QPushButton::clicked, this, [this] { AddWord(); });
        connect(delete_, &QPushButton::clicked, this, [this] { DeleteWord(); });
    }

    // Replaces the words and selects the first row. The frame's tag is left alone, in contrast to
    // the edits made through AddWord, DeleteWord and Defaults.
    void Load(std::int32_t count, const char (*entries)[16]) {
        list_.Load(count, entries);
        Refresh(0);
    }
    void Store(std::int32_t& count, char (*entries)[16]) const { list_.Store(count, entries); }
    // Drops the user's words and keeps the rest. The change stays in list_ until Store copies it
    // out.
    void Defaults() {
        list_.RemoveUserWords();
        Refresh(0);
        frame_->SetTag(1);
    }

    // Both the button and the Enter keys lead here. Blank input just returns the focus to the
    // edit.
    void AddWord() {
        const QString text = edit_->text().trimmed();
        if (text.isEmpty()) {
            edit_->setFocus();
            return;
        }
        frame_->SetTag(1);
        const std::string word = kiv::ui::ToGbk(text);
        // The lookup uses the GBK form, the same form in which words are added. A word already
        // present is not added again: its row is selected and the text stays in the edit. A new
        // word clears the edit only if Add returned a row, so a refused word can still be
        // corrected.
        int row = list_.Find(word);
        if (row < 0) {
            row = list_.Add(word);
            if (row >= 0) edit_->clear();
        }
        // A negative row, from a refused Add, leaves the grid's selection where it was.
        Refresh(row);
        if (focusGrid_)
            grid_->setFocus();
        else
            edit_->setFocus();
    }

    void DeleteWord() {
        const int row = grid_->currentRow();
        // currentRow is -1 when no cell is current. If Remove returns false, tag, grid and focus
        // stay as they are.
        if (!list_.Remove(row)) return;
        frame_->SetTag(1);
        // The word after the deleted one moves up into its row, so the same index selects it.
        // Deleting the last of 5 words gives min(4, 3) = 3, the new last row; deleting the sole
        // word gives min(0, -1) = -1, which Refresh ignores.
        Refresh(std::min(row, list_.size() - 1));
        // A click on the delete button took the focus from the grid. Giving it back raises
        // FocusIn, which updates the button for the new list size.
        grid_->setFocus();
    }

    // Ties the delete button to the grid's focus. The events are only observed: they pass on to
    // the base class and still reach the grid.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == grid_ && event->type() == QEvent::FocusIn) delete_->setEnabled(list_.size() > 0);
        // When the grid loses the focus to the delete button itself, the button must stay enabled,
        // or the click that moved the focus could not complete.
        if (watched == grid_ && event->type() == QEvent::FocusOut)
            delete_->setEnabled(QApplication::focusWidget() == delete_ && list_.size() > 0);
        return QObject::eventFilter(watched, event);
    }

  private:
    // Rewrites all kMaxWords rows from list_, so rows beyond the last word are blanked after a
    // removal or a shorter load. A negative select keeps the current cell.
    void Refresh(int select) {
        for (int r = 0; r < kMaxWords; ++r) {
            const bool used = r < list_.size();
            // Null for unused rows; the texts below read cell only when used is true.
            const KeywordCell* cell = used ? &list_.cells()[std::size_t(r)] : nullptr;
            grid_->item(r, 1)->setText(used ? kiv::ui::FromGbk(cell->text) : QString());
            grid_->item(r, 2)->setText(used ? Text(cell->kind == 0 ? "系统保留" : "用户定义") : QString());
        }
        if (select >= 0) grid_->setCurrentCell(select, 1);
    }

    // Not owned; used for setting the tag after an edit.
    kiv::ui::Frame* frame_;
    // The panel's working copy of the words. The grid merely displays it, with row r showing cell
    // r.
    KeywordList list_;
    bool focusGrid_;
    QLineEdit* edit_;
    QPushButton* add_;
    QPushButton* delete_;
    QTableWidget* grid_;
};

// The extension edit and tab size common to the two language pages.
void LanguageBasics(OptionFrame* frame, QWidget* parent, std::size_t extOffset, const char* defaultExt,
                    int extLength, std::size_t tabOffset, int defaultTab,
                    const std::function<void(OptionFrame::Binding)>& bind) {
    QGroupBox* g = Group(parent, "基本设置");
    // Created without a parent: Row reparents it together with the hint label, and the group then
    // owns them through the row.
    auto* ext = new QLineEdit;
    ext->setObjectName("Txt_Extend");
    ext->setMaxLength(extLength);
    ext->setMinimumWidth(220);
    Row(g, "程序扩展名", {ext, new QLabel(Text("(以分号分隔)"))});
    auto* tab = Spin(g, "Txt_TabSize", 1, 32);
    Row(g, "TAB大小", {tab});
    frame->MarkModifiedOnChange(ext);
    frame->MarkModifiedOnChange(tab);
    // Trims on both reading and setting, so outer spaces reach neither the field nor the edit. The
    // flag is true for text values and false for numbers, as in the tab size binding.
    bind({"_ExtendName", extOffset, true, Text(defaultExt), [ext] { return QVariant(ext->text().trimmed()); },
          [ext](const QVariant& v) { ext->setText(v.toString().trimmed()); }});
    bind({"_TabSize", tabOffset, false, defaultTab, [tab] { return QVariant(tab->value()); },
          [tab](const QVariant& v) { tab->setValue(v.toInt()); }});
}

// General startup, file change and project close choices. The two action radios depend on the
// first check box.
class General1 : public OptionFrame {
  public:
    explicit General1(QWidget* parent) : OptionFrame("TFrame_General_1", SLOT_GENERAL_OPTION, parent) {
        defaultsSetTag_ = false;
        // Must precede the groups: Group adds itself to the frame's layout only if there is one.
        Column(this);
        QGroupBox* run = Group(this, "运行Kivora");
        auto* open = Check(run, "Chk_OpenLastProject", "打开最后一次使用的项目");
        auto* a0 = Radio(run, "Rad_OpenLastProjectAction_0", "保持文本编辑状态");
        auto* a1 = Radio(run, "Rad_OpenLastProjectAction_1", "执行产生代码操作，进入调试状态");
        a0->setContentsMargins(20, 0, 0, 0);
        auto* disasm = Check(run, "Chk_OpenDisasm", "打开并激活反汇编窗口");
        QGroupBox* mod = Group(this, "文件修改");
        auto* m0 = Radio(mod, "Rad_FileModifyAction_0", "打开文件被外部程序修改时，弹出消息窗口(建议选择)");
        auto* m1 = Radio(mod, "Rad_FileModifyAction_1", "打开文件被外部程序修改时，自动重新装载(高级用户)");
        QGroupBox* close = Group(this, "关闭项目");
        // Keeps each box's name, caption, property and field offset in one row, so the loop at the
        // end can create and bind it in one pass.
        struct {
            const char* name;
            const char* caption;
            const char* property;
            std::size_t offset;
        } saves[] = {
            {"Chk_DocWindowPostion", "保存文档窗口位置信息", "_SaveDocWindowPostion",
             offsetof(_GeneralOption, SaveDocWindowPostion)},
            {"Chk_DataWindowPostion", "保存数据窗口位置信息", "_SaveDataWindowPostion",
             offsetof(_GeneralOption, SaveDataWindowPostion)},
            {"Chk_MemoryWindowPostion", "保存内存窗口位置信息", "_SaveMemoryWindowPostion",
             offsetof(_GeneralOption, SaveMemoryWindowPostion)},
            {"Chk_BreakPointer", "保存地址断点", "_SaveBreakPointer",
             offsetof(_GeneralOption, SaveBreakPointer)},
            {"Chk_BookMark", "保存书签", "_SaveBookMark", offsetof(_GeneralOption, SaveBookMark)},
            {"Chk_WatchVariableData", "保存观察窗口内容", "_SaveWatchVariableData",
             offsetof(_GeneralOption, SaveWatchVariableData)},
        };
        // Takes the spare height and so pushes the groups to the top; Column adds no stretch of
        // its own.
        layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        BindCheck("_OpenLastProject", offsetof(_GeneralOption, OpenLastProject), open, 1);
        // toggled is emitted only on a change and the box starts unchecked, so the matching
        // disabled state has to be set by hand.
        a0->setEnabled(false);
        a1->setEnabled(false);
        connect(open, &QCheckBox::toggled, this, [a0, a1](bool on) {
            a0->setEnabled(on);
            a1->setEnabled(on);
        });
        BindRadio("_OpenLastProjectAction", offsetof(_GeneralOption, OpenLastProjectAction), {a0, a1}, 0);
        BindCheck("_OpenDisasm", offsetof(_GeneralOption, OpenDisasm), disasm, 0);
        BindRadio("_FileModifyAction", offsetof(_GeneralOption, FileModifyAction), {m0, m1}, 0);
        // Two columns, so the page keeps its size.
        delete close->layout();
        // A widget can hold just one layout, so the one made by Group has to be deleted before
        // this grid is installed.
        auto* grid = new QGridLayout(close);
        int i = 0;
        for (const auto& s : saves) {
            auto* box = new QCheckBox(Text(s.caption), close);
            box->setObjectName(s.name);
            // Fills row by row: i = 3 lands in row 1, column 1, and the six boxes take three rows.
            grid->addWidget(box, i / 2, i % 2);
            ++i;
            BindCheck(s.property, s.offset, box, 1);
        }
    }
};

// Base of the two language frames. Derived constructors fill panels_; the load, store and default
// steps here then treat each panel alike.
class LanguageFrame : public OptionFrame {
  public:
    LanguageFrame(const char* name, QWidget* parent) : OptionFrame(name, SLOT_GENERAL_OPTION, parent) {}

  protected:
    // Remembers the block's list table for StoreExtra, so that table must stay alive until the
    // last store. Without a block or table the panels keep their contents and storing does
    // nothing.
    void LoadExtra(GLOBALDATA* block) override {
        table_ = block ? block->pListTable : nullptr;
        if (!table_) return;
        for (auto& [panel, count, entries] : panels_)
            panel->Load(*count(table_), entries(table_));
    }
    // Writes back into the same table that was last loaded, both the count and the entries of each
    // panel.
    void StoreExtra() override {
        if (!table_) return;
        for (auto& [panel, count, entries] : panels_)
            panel->Store(*count(table_), entries(table_));
    }
    // Needs no table, since it changes the panels' own lists; the table follows at the next
    // StoreExtra.
    void DefaultExtra() override {
        for (auto& p : panels_)
            std::get<0>(p)->Defaults();
    }
    using CountOf = std::int32_t* (*)(_ListTable*);
    using EntriesOf = char (*(*)(_ListTable*))[16];
    // Each panel is paired with functions that find its count and entries in a given table.
    // Functions are kept rather than addresses because the table is known only at load time and
    // may differ between loads.
    std::vector<std::tuple<KeywordPanel*, CountOf, EntriesOf>> panels_;
    // Borrowed from the loaded block, never freed here; null until a load supplies one.
    _ListTable* table_ = nullptr;
};

class General3 : public LanguageFrame {
  public:
    explicit General3(QWidget* parent) : LanguageFrame("TFrame_General_3", parent) {
        Column(this);
        // LanguageBasics is a free function, so the lambda passes its bindings on to this frame's
        // Bind.
        LanguageBasics(this, this, offsetof(_GeneralOption, AsmExtendName), "*.asm;*.a51;*.inc", 255,
                       offsetof(_GeneralOption, AsmTabSize), 8, [this](Binding b) { Bind(std::move(b)); });
        QGroupBox* words = Group(this, "关键字表");
        // The group already has the layout made by Group, and KeywordPanel installs one of its
        // own, hence the plain widget in between.
        auto* holder = Add(words, new QWidget(words));
        // The WordTable value and the two accessors must name the same list, or the panel would
        // load and store another table's words.
        panels_.emplace_back(
            new KeywordPanel(this, holder, WordTable::Asm, "Txt_KeyWord", "Cmd_Add", "Cmd_Delete",
                             "TView_KeyWord", true),
            [](_ListTable* l) { return &l->nAsmKeyword; }, [](_ListTable* l) { return l->szAsmKeyword; });
    }
};

// Has two keyword panels on tabs, one for the C words and one for the preprocessor words. Both
// load and store through the same LanguageFrame loops.
class General4 : public LanguageFrame {
  public:
    explicit General4(QWidget* parent) : LanguageFrame("TFrame_General_4", parent) {
        Column(this);
        LanguageBasics(this, this, offsetof(_GeneralOption, CExtendName), "*.c;*.h", 16,
                       offsetof(_GeneralOption, CTabSize), 4, [this](Binding b) { Bind(std::move(b)); });
        QGroupBox* words = Group(this, "关键字表");
        auto* tabs = Add(words, new QTabWidget(words));
        tabs->setObjectName("Page_KeyWord");
        // The pages start without a parent; addTab hands them to the tab widget.
        auto* keywords = new QWidget;
        auto* pre = new QWidget;
        tabs->addTab(keywords, Text(" 关键字表 "));
        tabs->addTab(pre, Text(" 预处理字表 "));
        panels_.emplace_back(
            new KeywordPanel(this, keywords, WordTable::C, "Txt_KeyWord", "Cmd_Add_KeyWord",
                             "Cmd_Delete_KeyWord", "TView_KeyWord", true),
            [](_ListTable* l) { return &l->nCKeyword; }, [](_ListTable* l) { return l->szCKeyword; });
        // The final false returns the focus to the edit after an addition, so several words can be
        // typed in a row; the other panels move to the grid.
        panels_.emplace_back(
            new KeywordPanel(this, pre, WordTable::Preprocessor, "Txt_PreProcess", "Cmd_Add_PreProcess",
                             "Cmd_Delete_PreProcess", "TView_PreProcess", false),
            [](_ListTable* l) { return &l->nPreKeyword; }, [](_ListTable* l) { return l->szPreKeyword; });
    }
};

} // namespace

// Builds the two combos and the sample, then passes a binding for each to bind. Stored values
// enter through the setters, which change the current index and thereby redraw the sample.
void BindFontChoice(OptionFrame* frame, QWidget* parent, const char* nameProperty, std::size_t nameOffset,
                    const char* sizeProperty, std::size_t sizeOffset, const QStringList& fonts,
                    std::initializer_list<int> sizes, int defaultSize,
                    const std::function<void(OptionFrame::Binding)>& bind) {
    auto* name = new kiv::ui::ImageCombo;
    name->setObjectName("Cmb_Font_Name");
    name->setMinimumWidth(200);
    // The name items carry their list index as data, while the size items carry the size itself.
    for (int i = 0; i < fonts.size(); ++i)
        name->AddItem(fonts[i], i);
    auto* size = new kiv::ui::ImageCombo;
    size->setObjectName("Cmb_Font_Size");
    for (int s : sizes)
        size->AddItem(QString::number(s), s);
    Row(parent, "字体", {name});
    Row(parent, "尺寸", {size});
    QGroupBox* sampleBox = Group(parent, "示例");
    auto* sample = Label(sampleBox, "AAaaBBbbCCcc");
    sample->setObjectName("Panel_Sample");
    sample->setMinimumHeight(48);
    sample->setAlignment(Qt::AlignCenter);
    // Captures the widget pointers by value, as the lambda runs long after this function has
    // returned.
    auto show = [name, size, sample] {
        sample->setFont(kiv::ui::FixedFont(kiv::ui::ToGbk(name->currentText()), size->currentText().toInt()));
    };
    // With sample as the context object, Qt drops the connection when the label is destroyed, so
    // show cannot run on a deleted label.
    QObject::connect(name, &QComboBox::currentIndexChanged, sample, show);
    QObject::connect(size, &QComboBox::currentIndexChanged, sample, show);
    frame->MarkModifiedOnChange(name);
    frame->MarkModifiedOnChange(size);
    // A value the list lacks ("宋体" where no such family is installed) is
    // added, so it is still shown and stored.
    auto select = [](kiv::ui::ImageCombo* combo, const QString& text) {
        // A size of 13 is not among 8, 9, 10, 11, 12 and 14, so "13" is inserted before "8" with
        // -1 as its data and then selected.
        int i = combo->findText(text);
        if (i < 0) {
            combo->insertItem(0, text, -1);
            i = 0;
        }
        combo->setCurrentIndex(i);
    };
    bind({nameProperty, nameOffset, true, Text("宋体"), [name] { return QVariant(name->currentText()); },
          [name, select](const QVariant& v) { select(name, v.toString().trimmed()); }});
    // The size is read from the shown text, not from the item's data, because an added entry
    // carries -1 there: "13" still reads as 13.
    bind({sizeProperty, sizeOffset, false, defaultSize,
          [size] { return QVariant(size->currentText().toInt()); },
          [size, select](const QVariant& v) { select(size, QString::number(v.toInt())); }});
}

// The frame belongs to its Qt parent, which deletes it; the same holds for the other Make
// functions.
OptionFrame* MakeGeneral1(QWidget* parent) {
    return new General1(parent);
}
OptionFrame* MakeGeneral3(QWidget* parent) {
    return new General3(parent);
}
OptionFrame* MakeGeneral4(QWidget* parent) {
    return new General4(parent);
}

namespace {
// Window settings and the docked windows' font. The font list comes from the caller and is needed
// only while the combos are filled.
class General5 : public OptionFrame {
  public:
    General5(QWidget* parent, const QStringList& fonts)
        : OptionFrame("TFrame_General_5", SLOT_GENERAL_OPTION, parent) {
        Column(this);
        QGroupBox* win = Group(this, "窗口");
        auto* tab = Spin(win, "Txt_TabSize", 1, 32);
        Row(win, "TAB尺寸", {tab});
        auto* boxes = Add(win, new QWidget(win));
        // Has to exist before the RadioGroup calls, since Group looks for the parent's layout; it
        // sets the three groups side by side.
        new QHBoxLayout(boxes);
        auto windows = RadioGroup(boxes, "GBox_Windows", " 窗口 ", {"最大化", "正常"});
        auto desktop = RadioGroup(boxes, "GBox_Desktop", " 风格 ", {"经典", "现代"});
        auto model = RadioGroup(boxes, "GBox_Model", " 窗口模式 ", {"智能模式", "用户模式"});
        // RadioGroup returns just the buttons, so the box is found by its object name. This group
        // and the next are greyed out for the user but are still bound below.
        boxes->findChild<QGroupBox*>("GBox_Desktop")->setEnabled(false);
        boxes->findChild<QGroupBox*>("GBox_Model")->setEnabled(false);
        auto* sheet = Check(win, "Chk_WorkSheetModel", "工作簿模式");
        QGroupBox* dock = Group(this, "停驻窗口字体");
        BindSpin("_TabSize", offsetof(_GeneralOption, TabSize), tab, 8);
        BindRadio("_WindowStatus", offsetof(_GeneralOption, WindowStatus), windows, 0);
        BindRadio("_DesktopModel", offsetof(_GeneralOption, DesktopModel), desktop, 0);
        BindRadio("_UserModel", offsetof(_GeneralOption, UserModel), model, 0);
        BindCheck("_SheetModel", offsetof(_GeneralOption, SheetModel), sheet, 1, true);
        // The default size must be read with the list: 9 is one of the sizes offered, so defaults
        // add no extra entry.
        BindFontChoice(this, dock, "_DockFontName", offsetof(_GeneralOption, DockFontName), "_DockFontSize",
                       offsetof(_GeneralOption, DockFontSize), fonts, {8, 9, 10, 11, 12, 14}, 9,
                       [this](Binding b) { Bind(std::move(b)); });
        layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
};

// Data display, input and fill choices, all of them radio groups with the first item's index 0 as
// default.
class General6 : public OptionFrame {
  public:
    explicit General6(QWidget* parent) : OptionFrame("TFrame_General_6", SLOT_GENERAL_OPTION, parent) {
        Column(this);
        // Each group's choices one under the other, the groups side by side.
        auto side = [](QGroupBox* outer) {
            // The outer group already stacks its content vertically, so an inner widget carries
            // the horizontal layout for the groups.
            auto* row = Add(outer, new QWidget(outer));
            new QHBoxLayout(row);
            row->layout()->setContentsMargins(0, 0, 0, 0);
            return row;
        };
        QWidget* input = side(Group(this, "数据输入及显示"));
        auto hex = RadioGroup(input, "GBox_HexDisplay", " 显示方式 ", {"汇编语言", "C语言"});
        auto in = RadioGroup(input, "GBox_InputModel", " 输入方式 ", {"左端输入", "右端输入"});
        auto value = RadioGroup(input, "GBox_ValueModel", " 默认进制 ", {"自动", "10进制", "16进制"});
        QWidget* fill = side(Group(this, "数据填充"));
        auto type = RadioGroup(fill, "GBox_FillType", " 填充 ", {"字节", "字", "双字"});
        auto fillValue = RadioGroup(fill, "GBox_FillValue", " 填充 ", {"全部填充为00", "全部填充为FF"});
        // Matches just the inner groups, as the outer ones were given no object name. The cast
        // relies on Group having installed a QVBoxLayout. The stretch keeps the items at the top
        // where a group of two stands beside a group of three.
        for (QGroupBox* g : findChildren<QGroupBox*>(QRegularExpression("^GBox_")))
            static_cast<QVBoxLayout*>(g->layout())->addStretch();
        layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        BindRadio("_HexDisplay", offsetof(_GeneralOption, HexDisplay), hex, 0);
        BindRadio("_InputModel", offsetof(_GeneralOption, InputModel), in, 0);
        BindRadio("_ValueModel", offsetof(_GeneralOption, ValueModel), value, 0);
        BindRadio("_FillModel", offsetof(_GeneralOption, FillModel), type, 0);
        BindRadio("_FillValue", offsetof(_GeneralOption, FillValue), fillValue, 0);
    }
};
} // namespace

OptionFrame* MakeGeneral5(QWidget* parent, const QStringList& fonts) {
    return new General5(parent, fonts);
}
OptionFrame* MakeGeneral6(QWidget* parent) {
    return new General6(parent);
}

} // namespace kiv::options
