// The work directory list and the compiler tools frame.
#include "plugins/options/FrameKit.h"
#include "plugins/options/OptionFrames.h"

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TreeList.h"
#include "platform/core/UserInteraction.h"
#include "plugin-common/ModuleFunction.h"
#include "plugin-common/ModuleWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace kiv::options {

using namespace kit;

namespace {

// Text in this file is UTF-8, while the message boxes, folder dialogs and stored settings take GBK
// bytes, so literals pass through here on their way out.
std::string Gbk(const char* utf8) {
    return kiv::ui::ToGbk(Text(utf8));
}
std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// Says why the entries are refused and puts the focus where to correct them.
bool Refuse(QWidget* field, const QString& why) {
    // The box is owned by the field's top-level window. Focus moves only once the call has
    // returned, and the constant false lets a validator write "return Refuse(...)".
    kiv::Interaction().MessageBox(field->window(), kiv::ui::ToGbk(why), Gbk("提示"),
                                  MB_OK | MB_ICONINFORMATION);
    field->setFocus();
    return false;
}

// Insert and Delete on the list act as the buttons.
class ListKeys : public QObject {
  public:
    // The parent owns the filter, so it lives as long as the frame whose methods the two callbacks
    // call.
    ListKeys(QObject* parent, std::function<void()> insert, std::function<void()> remove)
        : QObject(parent), insert_(std::move(insert)), remove_(std::move(remove)) {}
    // Returning true consumes the key, so the list's own key handling never sees Insert or Delete.
    // Every other event goes on to the base class unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Insert) return insert_(), true;
            if (key == Qt::Key_Delete) return remove_(), true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> insert_, remove_;
};

} // namespace

// ---- work directories --------------------------------------------------------------

WorkDirFrame::WorkDirFrame(QWidget* parent) : OptionFrame("TFrame_General_2", -1, parent) {
    auto* v = Column(this);
    QGroupBox* g = Group(this, "工作目录");
    view_ = Add(g, new kiv::ui::TreeList(g));
    view_->setObjectName("TView_WorkDir");
    view_->AddColumn("Column_WorkDir", Text("工作目录"), 400);
    view_->setRootIsDecorated(false);
    view_->setMouseTracking(true);
    // The rows are created once and stay. Row i of the view always shows entry i of list_.rows(),
    // and Refresh only replaces texts, so a view index can be used directly as a list index.
    for (int i = 0; i < kWorkDirRows; ++i)
        view_->AddNode({QString()});
    auto* insert = Button(g, "Cmd_Insert", "添加(&A)");
    auto* remove = Button(g, "Cmd_Delete", "删除(&D)");
    auto* modify = Button(g, "Cmd_Modify", "编辑(&E)");
    Row(g, "", {insert, remove, modify});
    v->setStretchFactor(g, 1);
    connect(insert, &QPushButton::clicked, this, [this] { Cmd_InsertClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { Cmd_DeleteClick(); });
    connect(modify, &QPushButton::clicked, this, [this] { Cmd_ModifyClick(); });
    view_->installEventFilter(new ListKeys(
        this, [this] { Cmd_InsertClick(); }, [this] { Cmd_DeleteClick(); }));
    // A click on a filled row makes its path the active one; a click on an empty row changes
    // nothing. Moving the focus by keyboard does not come through here, so the focused row and the
    // active directory can differ.
    connect(view_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int row = view_->indexOfTopLevelItem(item);
        if (row < 0 || list_.rows()[std::size_t(row)].empty()) return;
        list_.SetActive(list_.rows()[std::size_t(row)]);
        SetTag(1);
        view_->viewport()->update();
    });
    // This signal is only sent while mouse tracking is on, as set above. The tip holds the item's
    // full text, which helps where the painter has shortened it or the column cuts it off.
    connect(view_, &QTreeWidget::itemEntered, this,
            [this](QTreeWidgetItem* item) { view_->setToolTip(item ? item->text(0) : QString()); });
    view_->SetCellPainter(
        [this](QPainter* p, const QStyleOptionViewItem& option, QTreeWidgetItem* node, int) {
            // Empty rows are declined with false before anything is drawn.
            const int row = view_->indexOfTopLevelItem(node);
            if (row < 0 || list_.rows()[std::size_t(row)].empty()) return false;
            const std::string& path = list_.rows()[std::size_t(row)];
            const bool selected = option.state & QStyle::State_Selected;
            // Both sides lose a trailing slash first, so "D:\Work\" and "D:\Work" count as the
            // same directory.
            const bool active = WithoutTrailingSlash(path) == WithoutTrailingSlash(list_.active());
            p->fillRect(option.rect, selected ? option.palette.highlight() : QBrush(Qt::white));
            // The row's mark: a folder, green when it is the active directory.
            const QRect mark(option.rect.left() + 4, option.rect.top() + 3, 14, option.rect.height() - 6);
            p->fillRect(mark, active ? QColor(0x20, 0xA0, 0x40) : QColor(0xE0, 0xB0, 0x40));
            p->setPen(Qt::black);
            p->drawRect(mark);
            // The mark ends 18 pixels from the left and the text starts at 22. Only the active
            // path is shortened, and only when it is wider than the visible area less those 22
            // pixels: with a viewport of 400, from 379 pixels on.
            QString text = kiv::ui::FromGbk(path);
            if (active && p->fontMetrics().horizontalAdvance(text) > view_->viewport()->width() - 22)
                text = kiv::ui::FromGbk(ShortWorkDir(path));
            p->setPen(selected ? option.palette.highlightedText().color() : QColor(Qt::black));
            p->drawText(option.rect.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
            return true;
        });
}

// The block is kept for StoreOptions, so it must outlive the frame's use. With a null block the
// list stays as it is. SetActivateWorkPath sets the tag to 1, so clearing it has to come last, or
// a freshly loaded frame would count as changed.
void WorkDirFrame::LoadOptions(GLOBALDATA* block) {
    block_ = block;
    if (block) list_.Load(*block);
    // An active path that is not in the list gives a negative row; the focus then goes to the
    // first row while the path itself stays active.
    const int row = list_.RowOf(list_.active());
    SetActivateWorkPath(list_.active());
    Refresh(row >= 0 ? row : 0);
    SetTag(0);
}

void WorkDirFrame::StoreOptions() {
    if (block_) list_.Store(*block_);
    SetTag(0);
}

// An active path of blanks alone counts as none. The list as a whole is not checked here, since
// ChooseFolder already turns away paths that do not fit.
bool WorkDirFrame::ValidateOptions() const {
    if (!kiv::plugin::Trim(list_.active()).empty()) return true;
    return Refuse(view_, Text("请单击列表中的一个目录，把它设为当前的工作目录"));
}

// The path becomes active even if no row holds it; in that case the focus stays where it was. The
// repaint moves the green mark.
void WorkDirFrame::SetActivateWorkPath(const std::string& path) {
    list_.SetActive(path);
    const int row = list_.RowOf(path);
    if (row >= 0) view_->SetFocusedNode(view_->topLevelItem(row));
    view_->viewport()->update();
    SetTag(1);
}

// Copies all the rows into the view, so it must follow every change to list_. A focusRow out of
// range, such as -1, updates the texts and leaves the focus alone.
void WorkDirFrame::Refresh(int focusRow) {
    for (int i = 0; i < kWorkDirRows; ++i)
        view_->topLevelItem(i)->setText(0, kiv::ui::FromGbk(list_.rows()[std::size_t(i)]));
    if (focusRow >= 0 && focusRow < kWorkDirRows) view_->SetFocusedNode(view_->topLevelItem(focusRow));
    view_->viewport()->update();
}

// The active path goes in as the starting value and the chosen one comes back in the same
// variable. Cancelling and choosing a path that cannot be stored both give nullopt, so callers
// need only one test.
std::optional<std::string> WorkDirFrame::ChooseFolder(bool allowNewFolder) {
    std::string path = list_.active();
    if (!kiv::plugin::BrowseForFolder(Gbk("请选择路径"), "", path, allowNewFolder)) return std::nullopt;
    // Trimming comes first, since a blank after the slash would otherwise hide it. The length
    // check then sees exactly the text that will be stored.
    path = WithoutTrailingSlash(kiv::plugin::Trim(path));
    if (!FitsPathField(path)) {
        // The list holds only paths the settings can store unchanged.
        kiv::Interaction().MessageBox(
            window(),
            kiv::ui::ToGbk(Text("工作目录的路径太长，或含有不能保存的字符：\n") + kiv::ui::FromGbk(path)),
            Gbk("提示"), MB_OK | MB_ICONINFORMATION);
        return std::nullopt;
    }
    return path;
}

void WorkDirFrame::Cmd_InsertClick() {
    std::optional<std::string> path = ChooseFolder(true);
    if (!path) return;
    // A negative row means the list gave the path no place, and the click ends without a new
    // active directory. Otherwise the new entry is shown, focused and made active.
    const int row = list_.Add(*path);
    SetTag(1);
    if (row < 0) return;
    Refresh(row);
    SetActivateWorkPath(*path);
}

// Needs an active directory to begin with, although the row that gets changed is the focused one.
void WorkDirFrame::Cmd_ModifyClick() {
    if (kiv::plugin::Trim(list_.active()).empty()) return;
    std::optional<std::string> path = ChooseFolder(false);
    if (!path) return;
    const int focused = view_->indexOfTopLevelItem(view_->FocusedNode());
    // A filled focused row is replaced by the new path. With no focus (index -1) or an empty row
    // there is nothing to replace, so the path is added as with the insert button.
    const bool used = focused >= 0 && !list_.rows()[std::size_t(focused)].empty();
    const int row = used ? list_.Edit(focused, *path) : list_.Add(*path);
    SetTag(1);
    Refresh(row);
    if (row >= 0) SetActivateWorkPath(*path);
}

void WorkDirFrame::Cmd_DeleteClick() {
    const int focused = view_->indexOfTopLevelItem(view_->FocusedNode());
    // With nothing focused the index is -1, and Remove has to refuse it: further down the same
    // value is used as an unsigned index.
    if (!list_.Remove(focused)) return;
    SetTag(1);
    Refresh(focused);
    // Whatever now stands at the removed row's index becomes active. If that row is empty, no
    // directory is active, and ValidateOptions refuses until one is chosen.
    list_.SetActive(list_.rows()[std::size_t(focused)]);
    view_->viewport()->update();
}

// ---- compiler tools ---------------------------------------------------------------

CompilerFrame::CompilerFrame(QWidget* parent) : OptionFrame("TFrame_Compiler_1", SLOT_COMPILE_INFO, parent) {
    auto* v = Column(this);
    QGroupBox* g = Group(this, "设置编译器");
    modes_[0] = Radio(g, "Rad_Compiler_0", "系统默认的汇编器和连接器（使用汇编语言编程时，建议选择此项）");
    modes_[1] = Radio(g, "Rad_Compiler_1", "指定路径下的编译工具（使用C语言编程时，建议选择此项）");
    // One index runs through names, captions, edits_, buttons_ and szUserToolPath: 0 the common
    // tool folder, 1 the C compiler, 2 the assembler, 3 the linker, 4 the INC path, 5 the LIB
    // path. Reordering one table means reordering them all.
    static const char* const editNames[6] = {"Txt_Compiler",      "Txt_Compiler_C",   "Txt_Compiler_Asm",
                                             "Txt_Compiler_Link", "Txt_Compiler_Inc", "Txt_Compiler_Lib"};
    static const char* const buttonNames[6] = {"Cmd_Compiler",      "Cmd_Compiler_C",   "Cmd_Compiler_Asm",
                                               "Cmd_Compiler_Link", "Cmd_Compiler_Inc", "Cmd_Compiler_Lib"};
    static const char* const captions[6] = {"", "C编译器", "汇编器", "连接器", "INC路径", "LIB路径"};
    for (int i = 0; i < 6; ++i) {
        edits_[i] = new QLineEdit;
        edits_[i]->setObjectName(editNames[i]);
        edits_[i]->setMinimumWidth(420);
        // Fields 0, 4 and 5 take a folder, 1 to 3 a program file. The click handlers below repeat
        // this test and must agree with the button captions.
        const bool folder = i == 0 || i >= 4;
        buttons_[i] = Button(nullptr, buttonNames[i], folder ? "选择路径..." : "浏览");
        MarkModifiedOnChange(edits_[i]);
    }
    Row(g, "   ", {edits_[0], buttons_[0]});
    modes_[2] = Radio(g, "Rad_Compiler_2", "用户指定编译路径和环境（高级用户使用）");
    QGroupBox* paths = Group(this, "编译工具路径");
    auto* grid = new QGridLayout;
    // Starts at 1 because field 0 sits in the row under the second radio button, the only mode
    // that uses it.
    for (int i = 1; i < 6; ++i) {
        grid->addWidget(new QLabel(Text(captions[i])), i, 0);
        grid->addWidget(edits_[i], i, 1);
        grid->addWidget(buttons_[i], i, 2);
    }
    // The edits and labels were made without a parent; adding the grid to the group's layout makes
    // the group box their owner.
    static_cast<QVBoxLayout*>(paths->layout())->addLayout(grid);
    v->addStretch();
    Exclusive(this, {modes_[0], modes_[1], modes_[2]});
    // The clicked signal comes from the user only, not from setChecked, which is why LoadOptions
    // calls UpdateEnabling itself.
    for (QRadioButton* r : modes_)
        connect(r, &QRadioButton::clicked, this, [this] {
            UpdateEnabling();
            SetTag(1);
        });
    for (int i = 0; i < 6; ++i) {
        const bool folder = i == 0 || i >= 4;
        connect(buttons_[i], &QPushButton::clicked, this, [this, i, folder] {
            if (folder) {
                // The three folder buttons share lastFolder_, so each browse starts from the
                // folder chosen last, whichever field it was for. Working on a copy keeps
                // lastFolder_ and the field unchanged on cancel.
                std::string path = lastFolder_;
                if (!kiv::plugin::BrowseForFolder(Gbk("请选择路径"), "", path, false)) return;
                lastFolder_ = kiv::plugin::Trim(path);
                edits_[i]->setText(kiv::ui::FromGbk(lastFolder_));
                return;
            }
            kiv::FileDialogRequest request;
            request.owner = this;
            // Our own tools carry no extension, so all files can be listed too.
            request.filter = "*.Exe|*.Exe|*|*";
            request.defaultExtension = "*.Exe";
            if (i == 1) request.initialFolder = kiv::plugin::GetSpecialFolderPath(0x0000);
            std::vector<std::string> chosen = kiv::Interaction().OpenFiles(request, false);
            // An empty result leaves the field as it was.
            if (!chosen.empty()) edits_[i]->setText(kiv::ui::FromGbk(chosen.front()));
        });
    }
    UpdateEnabling();
}

// With no button checked the answer is 2, the same as for the last one.
int CompilerFrame::Mode() const {
    return modes_[0]->isChecked() ? 0 : modes_[1]->isChecked() ? 1 : 2;
}

// Mode 0 disables all six fields, mode 1 enables only field 0, and mode 2 only fields 1 to 5.
void CompilerFrame::UpdateEnabling() {
    for (int i = 0; i < 6; ++i) {
        const bool on = (i == 0 && modes_[1]->isChecked()) || (i > 0 && modes_[2]->isChecked());
        edits_[i]->setEnabled(on);
        buttons_[i]->setEnabled(on);
    }
}

void CompilerFrame::LoadOptions(GLOBALDATA* block) {
    // This points into the host's data rather than copying it, so validating and storing write
    // straight to the block.
    info_ = block ? block->pCompileInfo : nullptr;
    if (info_) {
        for (int i = 0; i < 6; ++i)
            // A damaged block may hold a text without its NUL: cut it to what a field holds.
            edits_[i]->setText(kiv::ui::FromGbk(kiv::GbkCut(kiv::FieldText(info_->szUserToolPath[i]), 255)));
        // An exclusive group does not let its checked button be unchecked. Lifting that for the
        // loop makes the buttons follow nToolMode exactly: 1 checks the second alone, and a value
        // outside 0 to 2 leaves none checked.
        auto* group = modes_[0]->group();
        group->setExclusive(false);
        for (int m = 0; m < 3; ++m)
            modes_[m]->setChecked(info_->nToolMode == m);
        group->setExclusive(true);
    }
    UpdateEnabling();
    // Has to stay last, because filling the edits can mark the frame as modified.
    SetTag(0);
}

// Gives the trimmed text as GBK, or nullopt when it cannot be stored unchanged. Validation and
// storing both read the fields through here, so they judge the same text.
std::optional<std::string> CompilerFrame::Entered(int field) const {
    return GbkForField(Utf8(edits_[field]->text().trimmed()));
}

// More than a check: on success it has already written the five effective tool paths to info_.
// StoreOptions adds the mode and the raw entries, so it belongs after a successful call.
bool CompilerFrame::ValidateOptions() {
    if (!info_) return false;
    static const char* const kNames[6] = {"编译工具的路径", "C编译器", "汇编器",
                                          "连接器",         "INC路径", "LIB路径"};
    // Every text is stored as entered, so each must fit its field unchanged.
    for (int i = 0; i < 6; ++i)
        if (!Entered(i)) return Refuse(edits_[i], Text(kNames[i]) + Text("太长，或含有不能保存的字符"));
    // All five paths are converted before the first is copied. If only the library path does not
    // fit, nothing is written and the previous set stays whole.
    auto store = [this](const ToolPaths& t) {
        std::optional<std::string> fields[5] = {FitField(t.compiler), FitField(t.assembler),
                                                FitField(t.linker), FitField(t.include), FitField(t.library)};
        for (const auto& f : fields)
            if (!f) return false;
        // The order must match fields above: compiler, assembler, linker, include, library.
        // Pointers to whole arrays keep the size of 256 in the type, so a member of another size
        // would not compile.
        char(*targets[5])[256] = {&info_->szCompiler, &info_->szAssembler, &info_->szLinker,
                                  &info_->szIncludePath, &info_->szLibraryPath};
        for (int i = 0; i < 5; ++i)
            kiv::GbkCopyToField(*targets[i], *fields[i]);
        return true;
    };
    const QString tooLong = Text("工具的路径太长，或含有不能保存的字符");
    switch (Mode()) {
    case 0:
        // Mode 0 ignores the edits and takes the tools from the program's own folder, so a refusal
        // points at the radio button.
        if (!store(SystemTools(kiv::ProgramDir()))) return Refuse(modes_[0], Text("程序文件夹的") + tooLong);
        return true;
    case 1: {
        const QString entered = edits_[0]->text().trimmed();
        const std::string root = Entered(0).value_or(std::string());
        if (entered.isEmpty()) return Refuse(edits_[0], Text("请输入编译工具所在的路径"));
        // The search reports its own root, which can differ from the text entered.
        std::optional<RootSearchResult> found = root.empty() ? std::nullopt : FindToolRoot(root);
        if (!found)
            return Refuse(edits_[0], Text("在“") + entered + Text("”下找不到C51编译器、汇编器和连接器"));
        if (!FitsPathField(found->root) || !store(found->tools))
            return Refuse(edits_[0], Text("编译") + tooLong);
        // The field takes over the root that was found, so StoreOptions saves that one. This is
        // why the root had to pass FitsPathField first.
        edits_[0]->setText(kiv::ui::FromGbk(found->root));
        return true;
    }
    default: {
        // Every field was checked to have a GBK form above.
        UserTools t{*Entered(1), *Entered(2), *Entered(3), *Entered(4), *Entered(5)};
        // A negative result means all the tools were accepted. Otherwise it is the number of the
        // refused field, which must follow the numbering of edits_ and kNames because it indexes
        // both.
        const int failed = CheckUserTools(t);
        if (failed >= 0) {
            const int field = failed;
            const QString text = edits_[field]->text().trimmed();
            // There are three kinds of message: nothing entered, not a folder, or not the right
            // tool. A wrong program X in the assembler field, for example, gives “X”不是汇编器A51或QAS.
            // An empty compiler field asks for a C compiler or an assembler.
            QString why;
            if (text.isEmpty())
                why = failed == USER_TOOL_COMPILER ? Text("请指定C编译器或汇编器")
                                                   : Text("请指定") + Text(kNames[field]);
            else if (failed == USER_TOOL_INCLUDE || failed == USER_TOOL_LIBRARY)
                why = Text(kNames[field]) + Text("“") + text + Text("”不是一个文件夹");
            else
                why = Text("“") + text + Text("”不是") + Text(kNames[field]) +
                      Text(failed == USER_TOOL_COMPILER    ? "C51"
                           : failed == USER_TOOL_ASSEMBLER ? "A51或QAS"
                                                           : "BL51、L51或QLK");
            return Refuse(edits_[field], why);
        }
        if (!store({t.compiler, t.assembler, t.linker, t.include, t.library}))
            return Refuse(edits_[1], Text("编译") + tooLong);
        return true;
    }
    }
}

// All six entries are saved whatever the mode, so those of the modes not chosen are still there at
// the next load. A text that does not fit is skipped and its stored value kept.
void CompilerFrame::StoreOptions() {
    if (info_) {
        info_->nToolMode = Mode();
        for (int i = 0; i < 6; ++i)
            if (std::optional<std::string> text = Entered(i))
                kiv::GbkCopyToField(info_->szUserToolPath[i], *text);
    }
    SetTag(0);
}

} // namespace kiv::options
