#include "plugins/options/OptionsForm.h"

#include "abi/EnvironmentExports.h"
#include "abi/Messages.h"
#include "platform/ui/Fonts.h"
#include "platform/core/MessageBus.h"
#include "platform/ui/TreeList.h"
#include "plugins/options/FrameKit.h"

#include <QGridLayout>
#include <QTabWidget>
#include <QTimer>

namespace kiv::options {

using namespace kit;

// ---- containers --------------------------------------------------------------------

PageContainer::PageContainer(const char* name, const char* treeName, std::vector<OptionFrame*> frames,
                             std::initializer_list<Node> nodes, int noDefaults, QWidget* parent)
    : Frame(parent), frames_(std::move(frames)), noDefaults_(noDefaults) {
    setObjectName(name);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(4, 4, 4, 4);
    tree_ = new kiv::ui::TreeList(this);
    tree_->setObjectName(treeName);
    tree_->AddColumn("Column_Caption", QString(), 150);
    tree_->AddColumn("Column_Index", QString(), 20, false);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setFixedWidth(170);
    for (const Node& n : nodes)
        tree_->AddNode({Text(n.caption), QString::number(n.index)});
    h->addWidget(tree_);
    auto* stack = new QWidget(this);
    auto* grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);
    for (OptionFrame* f : frames_) {
        f->setParent(stack);
        grid->addWidget(f, 0, 0);
        f->setVisible(f == frames_.front());
    }
    h->addWidget(stack, 1);
    connect(tree_, &kiv::ui::TreeList::focusedNodeChanged, this,
            [this](QTreeWidgetItem* node, QTreeWidgetItem* previous) {
                if (previous) ShowIndex(previous->text(1).toInt(), false);
                if (node) ShowIndex(node->text(1).toInt(), true);
            });
    if (tree_->topLevelItemCount()) tree_->SetFocusedNode(tree_->topLevelItem(0));
}

void PageContainer::ShowIndex(int index, bool show) {
    if (index >= 0 && index < int(frames_.size())) frames_[std::size_t(index)]->setVisible(show);
}

void PageContainer::LoadOptions(GLOBALDATA* block) {
    for (OptionFrame* f : frames_)
        f->LoadOptions(block);
}

void PageContainer::StoreOptions() {
    for (OptionFrame* f : frames_)
        f->StoreOptions();
}

void PageContainer::DefaultOptions() {
    for (int i = 0; i < int(frames_.size()); ++i)
        if (i != noDefaults_) frames_[std::size_t(i)]->DefaultOptions();
}

bool PageContainer::AnyModified() const {
    for (OptionFrame* f : frames_)
        if (f->Tag() == 1) return true;
    return false;
}

// ---- the options dialog --------------------------------------------------------------

TFrm_Options::TFrm_Options(GLOBALDATA* block, QWidget* owner, HWND mainWnd)
    : TFrm_Base_1(owner, mainWnd), block_(block), state_(block ? block->pOptionDialogState : nullptr),
      mainWnd_(mainWnd) {
    setObjectName("TFrm_Options");
    setWindowTitle(Text("选项"));
    kiv::ui::InstallFontSubstitutes();
    setFont(kiv::ui::DefaultUiFont(15));
    const QStringList fonts = FixedPitchFamilies();

    auto* v = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("MainPage");
    v->addWidget(pages_, 1);
    NewPages(fonts);
    v->addLayout(NewButtons());
    for (PageContainer* c : containers_)
        for (OptionFrame* f : c->frames())
            connect(f, &kiv::ui::Frame::tagChanged, this, [this] { ScheduleApplyUpdate(); });
    setFixedSize(793, 501);
}

// The five sheets, each a tree of option frames.
void TFrm_Options::NewPages(const QStringList& fonts) {
    auto* general = new PageContainer(
        "TFrame_General", "TView_General",
        {MakeGeneral1(nullptr), new WorkDirFrame, MakeGeneral3(nullptr), MakeGeneral4(nullptr),
         MakeGeneral5(nullptr, fonts), MakeGeneral6(nullptr)},
        {{" 常规", 0}, {" 工作目录", 1}, {" 汇编语言程序", 2}, {" C语言程序", 3}, {" 窗口", 4}, {" 杂项", 5}},
        1, nullptr);
    std::vector<OptionFrame*> styles;
    for (int i = 1; i <= 8; ++i)
        styles.push_back(MakeWindowStyle(i, nullptr));
    auto* style = new PageContainer("TFrame_WindowStyle", "TView_Style", styles,
                                    {{" 编辑", 0},
                                     {" 反汇编", 6},
                                     {" 数据", 3},
                                     {" 观察/变量", 1},
                                     {" 寄存器", 5},
                                     {" 特殊功能寄存器", 4},
                                     {" 项目管理器", 7}},
                                    -1, nullptr);
    auto* color =
        new PageContainer("TFrame_WindowColor", "TView_Color", {MakeColor(1, nullptr), MakeColor(2, nullptr)},
                          {{" 编辑", 0}, {" 反汇编", 1}}, -1, nullptr);
    std::vector<OptionFrame*> editors;
    for (int i = 1; i <= 5; ++i)
        editors.push_back(MakeEditor(i, nullptr, fonts));
    auto* editor = new PageContainer(
        "TFrame_Editor", "TView_Editor", editors,
        {{" 常规", 0}, {" 光标", 1}, {" 查找/替换", 2}, {" 编辑", 3}, {" 文件", 4}}, -1, nullptr);
    auto* debug =
        new PageContainer("TFrame_Debug", "TView_Debug", {MakeDebug1(nullptr)}, {{"常规", 0}}, -1, nullptr);
    containers_ = {general, style, color, editor, debug};
    const char* sheets[][2] = {{"Sheet_General", "基本设置"},
                               {"Sheet_Window_Set", "窗口设置"},
                               {"Sheet_Window_Color", "窗口配色"},
                               {"Sheet_Window_Editor", "文本编辑设置"},
                               {"Sheet_Debug", "调试"}};
    for (int i = 0; i < 5; ++i) {
        auto* sheet = new QWidget;
        sheet->setObjectName(sheets[i][0]);
        auto* l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(containers_[std::size_t(i)]);
        pages_->addTab(sheet, Text(sheets[i][1]));
    }
}

QLayout* TFrm_Options::NewButtons() {
    auto* ok = Button(this, "Cmd_OK", "确定(&O)");
    auto* cancel = Button(this, "Cmd_Cacnel", "取消(&C)");
    apply_ = Button(this, "Cmd_Apply", "应用(&A)");
    apply_->setEnabled(false);
    auto* defaults = Button(this, "Cmd_Default", "缺省(&D)");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, apply_})
        buttons->addWidget(b);
    SetDefaultButton(ok);
    SetCancelButton(cancel);
    connect(ok, &QPushButton::clicked, this, [this] { Cmd_OKClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Cmd_CacnelClick(); });
    connect(apply_, &QPushButton::clicked, this, [this] { Cmd_ApplyClick(); });
    connect(defaults, &QPushButton::clicked, this, [this] { Cmd_DefaultClick(); });
    return buttons;
}

void TFrm_Options::LoadOptions() {
    if (state_) {
        const int page = state_->nActivePage;
        if (page >= 0 && page < pages_->count()) {
            pages_->setCurrentIndex(page);
            kiv::ui::TreeList* tree = containers_[std::size_t(page)]->tree();
            const int node = state_->nFocusedNode;
            if (node >= 0 && node < tree->topLevelItemCount()) tree->SetFocusedNode(tree->topLevelItem(node));
        }
    }
    for (int i : {0, 1, 3, 2, 4})
        containers_[std::size_t(i)]->LoadOptions(block_);
    applyLatch_ = false;
    apply_->setEnabled(false);
}

void TFrm_Options::StoreAll() {
    for (int i : {0, 1, 3, 2, 4})
        containers_[std::size_t(i)]->StoreOptions();
    if (block_) WriteEnvironment(block_);
}

void TFrm_Options::Cmd_OKClick() {
    StoreAll();
    PostMessage(mainWnd_, UM_OPTIONS_CHANGED, 0, 0);
    setModalResult(kiv::ui::mrOk);
}

void TFrm_Options::Cmd_ApplyClick() {
    StoreAll();
    applied_ = true;
    applyLatch_ = false;
    apply_->setEnabled(false);
    SendMessage(mainWnd_, UM_OPTIONS_CHANGED, 0, 0);
}

void TFrm_Options::Cmd_CacnelClick() {
    setModalResult(applied_ ? kiv::ui::mrOk : kiv::ui::mrCancel);
}

void TFrm_Options::Cmd_DefaultClick() {
    for (PageContainer* c : containers_)
        c->DefaultOptions();
}

void TFrm_Options::ScheduleApplyUpdate() {
    if (updateQueued_) return;
    updateQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        updateQueued_ = false;
        Action_ApplyUpdate();
    });
}

void TFrm_Options::Action_ApplyUpdate() {
    if (!applyLatch_)
        for (PageContainer* c : containers_)
            if (c->AnyModified()) {
                applyLatch_ = true;
                break;
            }
    apply_->setEnabled(applyLatch_);
}

void TFrm_Options::FormClose(int) {
    if (!state_) return;
    const int page = pages_->currentIndex();
    state_->nActivePage = page;
    if (page >= 0 && page < int(containers_.size())) {
        kiv::ui::TreeList* tree = containers_[std::size_t(page)]->tree();
        if (QTreeWidgetItem* node = tree->FocusedNode())
            state_->nFocusedNode = tree->indexOfTopLevelItem(node);
    }
}

// ---- the single-frame dialogs ----------------------------------------------------------

SingleFrameForm::SingleFrameForm(GLOBALDATA* block, QWidget* owner, HWND mainWnd, const char* name,
                                 const char* caption, OptionFrame* frame, std::function<bool()> validate)
    : TFrm_Base_1(owner, mainWnd), block_(block), frame_(frame), validate_(std::move(validate)) {
    setObjectName(name);
    setWindowTitle(Text(caption));
    setFont(kiv::ui::DefaultUiFont(15));
    auto* v = new QVBoxLayout(this);
    frame->setParent(this);
    v->addWidget(frame, 1);
    auto* ok = Button(this, "Cmd_OK", "确定(&O)");
    auto* cancel = Button(this, "Cmd_Cacnel", "取消(&C)");
    auto* apply = Button(this, "Cmd_Apply", "应用(&A)");
    apply->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, apply})
        buttons->addWidget(b);
    v->addLayout(buttons);
    SetDefaultButton(ok);
    SetCancelButton(cancel);
    SetButtonResult(cancel, kiv::ui::mrCancel);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Commit()) setModalResult(kiv::ui::mrOk);
    });
    connect(apply, &QPushButton::clicked, this, [this] { Commit(); });
    connect(frame, &kiv::ui::Frame::tagChanged, apply, [apply](int tag) { apply->setEnabled(tag == 1); });
}

void SingleFrameForm::LoadOptions() {
    frame_->LoadOptions(block_);
}

bool SingleFrameForm::Commit() {
    if (!validate_()) return false;
    frame_->StoreOptions();
    if (block_) WriteEnvironment(block_);
    return true;
}

SingleFrameForm* MakeCompilerForm(GLOBALDATA* block, QWidget* owner, HWND mainWnd) {
    auto* frame = new CompilerFrame;
    return new SingleFrameForm(block, owner, mainWnd, "TFrm_Compiler", "设置编译器", frame,
                               [frame] { return frame->ValidateOptions(); });
}

SingleFrameForm* MakeWorkDirForm(GLOBALDATA* block, QWidget* owner, HWND mainWnd) {
    auto* frame = new WorkDirFrame;
    frame->setMinimumSize(560, 360);
    return new SingleFrameForm(block, owner, mainWnd, "TFrm_WorkDir", "设置工作目录", frame,
                               [frame] { return frame->ValidateOptions(); });
}

} // namespace kiv::options
