// The sub-frames of the pages "窗口设置", "文本编辑设置" and "调试".
#include "plugins/options/FrameKit.h"
#include "plugins/options/OptionFrames.h"

#include "platform/core/Gbk.h"
#include "plugin-common/ModuleFunction.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Images.h"
#include "platform/ui/QtText.h"

#include <QComboBox>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <QPainter>

#include <cmath>
#include <cstddef>

namespace kiv::options {

void BindFontChoice(OptionFrame* frame, QWidget* parent, const char* nameProperty, std::size_t nameOffset,
                    const char* sizeProperty, std::size_t sizeOffset, const QStringList& fonts,
                    std::initializer_list<int> sizes, int defaultSize,
                    const std::function<void(OptionFrame::Binding)>& bind);

namespace {

using namespace kit;

#define WO(field) offsetof(_WindowOption, field)
#define EO(field) offsetof(_EditorOption, field)
#define DO(field) offsetof(_DebugOption, field)

class Page : public OptionFrame {
  public:
    Page(const char* name, int slot, QWidget* parent) : OptionFrame(name, slot, parent) { Column(this); }
    // Run at every load with the block (the samples that read it).
    std::function<void(GLOBALDATA*)> onLoad;
    void Finish() { layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding)); }
    // A check box that enables the given controls while it is checked.
    void Enables(QCheckBox* box, std::vector<QAbstractButton*> controls) {
        for (QAbstractButton* c : controls)
            c->setEnabled(false);
        connect(box, &QCheckBox::toggled, this, [controls](bool on) {
            for (QAbstractButton* c : controls)
                c->setEnabled(on);
        });
    }
    // A bank of check boxes bound to the fields of the table.
    struct CheckRow {
        const char* name;
        const char* caption;
        const char* property;
        std::size_t offset;
        int defaultValue;
    };
    void Checks(QWidget* parent, std::initializer_list<CheckRow> rows) {
        for (const CheckRow& r : rows)
            BindCheck(r.property, r.offset, Check(parent, r.name, r.caption), r.defaultValue);
    }
    std::vector<QAbstractButton*> Radios(QWidget* parent,
                                         std::initializer_list<std::pair<const char*, const char*>> rows) {
        std::vector<QAbstractButton*> buttons;
        for (const auto& [name, caption] : rows)
            buttons.push_back(Radio(parent, name, caption));
        return buttons;
    }

  protected:
    void LoadExtra(GLOBALDATA* block) override {
        if (onLoad) onLoad(block);
    }
};

// ---- 窗口设置 --------------------------------------------------------------------

// The editor margin as the options draw it: seven sample lines, the mark
// margin, the left margin and the text; marks shown as bands colour their line.
class MarginPreview : public QWidget {
  public:
    MarginPreview(OptionFrame* frame, QWidget* parent) : QWidget(parent), frame_(frame) {
        setObjectName("Grd_Editor");
        setFont(kiv::ui::FixedFont("\xCB\xCE\xCC\xE5", 9));
        setMinimumHeight(7 * kRow + 2);
    }
    int Margin() const {
        const QFontMetrics m(font());
        return MarginWidth(Options(), m.horizontalAdvance(" 000 "), m.horizontalAdvance("0000000"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        static const char* const lines[7] = {"#include <reg51.h>", "", "void main(void)", "{", "    P1 = 0;",
                                             "    delay(10);",     "}"};
        const MarginOptions o = Options();
        const int margin = Margin();
        const int left = frame_->Value("_LeftMargin").toInt() * 9 + 9;
        QPainter p(this);
        p.setFont(font());
        const QFontMetrics m(font());
        // The mark columns after the line numbers: one shared by every mark
        // shown as "标记", or one each when the margin is expanded; the
        // valid-line mark takes the program counter's column, or the last
        // mark column, or one of its own.
        const int numbers = o.lineNumber ? m.horizontalAdvance(" 000 ") : 0;
        int next = numbers, bookMarkX = -1, breakPointX = -1, pcX = -1;
        auto column = [&](bool shown, int& x) {
            if (!shown) return;
            x = next;
            if (o.gutterStyle == 1) next += kMark;
        };
        column(o.bookMark && o.bookMarkStyle == 1, bookMarkX);
        column(o.breakPoint && o.breakPointStyle == 1, breakPointX);
        column(o.pc && o.pcStyle == 1, pcX);
        const int lastMark = std::max({bookMarkX, breakPointX, pcX});
        const int validX = pcX >= 0 ? pcX : lastMark >= 0 ? lastMark : numbers;
        const int addressX = o.gutterStyle == 1 || lastMark < 0 ? next : next + kMark;
        for (int row = 0; row < 7; ++row) {
            const QRect line(0, row * kRow, width(), kRow);
            // Lines 4-6 hold a bookmark, 5-6 a breakpoint, 5 the program counter.
            const bool bookMark = row >= 3 && row <= 5, breakPoint = row == 4 || row == 5, pc = row == 4;
            const bool code = row >= 3;
            QColor band;
            if (o.bookMark && o.bookMarkStyle == 0 && bookMark) band = Qt::cyan;
            if (o.breakPoint && o.breakPointStyle == 0 && breakPoint) band = Qt::red;
            if (o.pc && o.pcStyle == 0 && pc) band = Qt::yellow;
            p.fillRect(line, band.isValid() ? band : QColor(Qt::white));
            p.fillRect(QRect(0, line.top(), margin, kRow), QColor(0xE8, 0xE8, 0xE8));
            p.setPen(Qt::black);
            if (o.lineNumber)
                p.drawText(QRect(0, line.top(), numbers, kRow), Qt::AlignCenter, QString::number(row + 1));
            auto mark = [&](int x, int image) {
                p.drawPixmap(QRect(x + (kMark - kRow) / 2, line.top(), kRow, kRow),
                             kiv::ui::ResourceImage(image));
            };
            if (bookMark && bookMarkX >= 0) mark(bookMarkX, 239);
            if (breakPoint && breakPointX >= 0) mark(breakPointX, 235);
            if (code && o.validAddr && o.validAddrStyle == 0) mark(validX, 234);
            if (pc && pcX >= 0) mark(pcX, 238);
            if (code && o.validAddr && o.validAddrStyle == 1)
                p.drawText(QRect(addressX, line.top(), margin - addressX, kRow), Qt::AlignVCenter,
                           QString("%1").arg(0x100 + row * 2, 6, 16, QChar('0')).toUpper());
            p.setPen(band.isValid() ? QColor(Qt::white) : QColor(Qt::black));
            p.drawText(QRect(margin + left, line.top(), width(), kRow), Qt::AlignVCenter, lines[row]);
        }
    }

  private:
    static constexpr int kRow = 14;
    static constexpr int kMark = 20; // a mark column
    MarginOptions Options() const {
        auto v = [this](const char* property) { return frame_->Value(property).toInt(); };
        MarginOptions o;
        o.validAddr = v("_View_ValidAddr");
        o.validAddrStyle = v("_View_ValidAddrStyle");
        o.pc = v("_View_ProgramCount");
        o.pcStyle = v("_View_ProgramCountStyle");
        o.breakPoint = v("_View_BreakPoint");
        o.breakPointStyle = v("_View_BreakPointStyle");
        o.bookMark = v("_View_BookMark");
        o.bookMarkStyle = v("_View_BookMarkStyle");
        o.gutterStyle = v("_View_GutterStyle");
        o.lineNumber = v("_View_LineNumber");
        return o;
    }
    OptionFrame* frame_;
};

OptionFrame* WindowStyle1(QWidget* parent) {
    auto* f = new Page("TFrame_WindowStyle_1", SLOT_WINDOW_OPTION, parent);
    QGroupBox* marks = Group(f, "显示方式");
    struct Mark {
        const char* check;
        const char* caption;
        const char* property;
        std::size_t offset;
        const char* radio0;
        const char* caption0;
        const char* radio1;
        const char* caption1;
        const char* styleProperty;
        std::size_t styleOffset;
        int styleDefault;
    } rows[] = {
        {"Chk_View_ValidAddr", "程序地址", "_View_ValidAddr", WO(View_ValidAddr), "Rad_View_ValidAddr_0",
         "有效行标记", "Rad_View_ValidAddr_1", "显示地址", "_View_ValidAddrStyle", WO(View_ValidAddrStyle),
         0},
        {"Chk_View_ProgramCount", "程序计数器", "_View_ProgramCount", WO(View_ProgramCount),
         "Rad_View_ProgramCount_0", "光带", "Rad_View_ProgramCount_1", "标记", "_View_ProgramCountStyle",
         WO(View_ProgramCountStyle), 1},
        {"Chk_View_BreakPoint", "断点", "_View_BreakPoint", WO(View_BreakPoint), "Rad_View_BreakPoint_0",
         "光带", "Rad_View_BreakPoint_1", "标记", "_View_BreakPointStyle", WO(View_BreakPointStyle), 1},
        {"Chk_View_BookMark", "书签", "_View_BookMark", WO(View_BookMark), "Rad_View_BookMark_0", "光带",
         "Rad_View_BookMark_1", "标记", "_View_BookMarkStyle", WO(View_BookMarkStyle), 1},
    };
    for (const Mark& m : rows) {
        auto* box = new QCheckBox(Text(m.caption));
        box->setObjectName(m.check);
        box->setMinimumWidth(110);
        auto* r0 = new QRadioButton(Text(m.caption0));
        r0->setObjectName(m.radio0);
        auto* r1 = new QRadioButton(Text(m.caption1));
        r1->setObjectName(m.radio1);
        Row(marks, "", {box, r0, r1});
        f->Enables(box, {r0, r1});
        f->BindCheck(m.property, m.offset, box, 1);
        f->BindRadio(m.styleProperty, m.styleOffset, {r0, r1}, m.styleDefault);
    }
    QGroupBox* gutter = Group(f, "行标记");
    auto g = f->Radios(
        gutter, {{"Rad_View_Gutter_0", "状态栏标记－合并"}, {"Rad_View_Gutter_1", "状态栏标记－展开"}});
    f->BindRadio("_View_GutterStyle", WO(View_GutterStyle), g, 0);
    TwoColumns(gutter);
    auto* margin = Spin(f, "Txt_LeftMargin", 1, 4);
    auto* lineNumber = new QCheckBox(Text("显示行号"));
    lineNumber->setObjectName("Chk_View_LineNumber");
    Row(f, "文本左边距(字符)", {margin, new QLabel("    "), lineNumber});
    f->BindSpin("_LeftMargin", WO(LeftMargin), margin, 1);
    f->BindCheck("_View_LineNumber", WO(View_LineNumber), lineNumber, 1);
    QGroupBox* sample = Group(f, "示例");
    auto* preview = Add(sample, new MarginPreview(f, sample));
    for (auto* b : f->findChildren<QAbstractButton*>())
        QObject::connect(b, &QAbstractButton::toggled, preview, [preview] { preview->update(); });
    QObject::connect(margin, &QSpinBox::valueChanged, preview, [preview] { preview->update(); });
    f->Finish();
    return f;
}

// The samples of the other window-style pages: a small tree that follows
// the page's choices. They show fixed sample contents and write nothing.
void SamplePreview(Page* f, int number) {
    auto sfr = std::make_shared<SfrSample>();
    QGroupBox* box = Group(f, "示例");
    auto* tree = Add(box, new QTreeWidget(box));
    tree->setObjectName("TView_Sample");
    tree->setMinimumHeight(150);
    tree->setRootIsDecorated(number == 3 || number == 5 || number == 6);
    auto refresh = [f, tree, number, sfr] {
        const SampleTree sample = WindowStyleSample(
            number, [f](const char* property) { return f->Value(property).toInt(); }, *sfr);
        tree->clear();
        if (!sample.headers.empty()) {
            QStringList headers;
            for (const char* h : sample.headers)
                headers << Text(h);
            tree->setHeaderLabels(headers);
        }
        std::function<void(QTreeWidgetItem*, const std::vector<SampleNode>&)> add =
            [&](QTreeWidgetItem* parent, const std::vector<SampleNode>& nodes) {
                for (const SampleNode& n : nodes) {
                    QStringList texts;
                    for (const std::string& t : n.texts)
                        texts << kiv::ui::FromGbk(t);
                    add(parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(tree, texts),
                        n.children);
                }
            };
        add(nullptr, sample.nodes);
        if (sample.expanded) *sample.expanded ? tree->expandAll() : tree->collapseAll();
    };
    for (auto* b : f->findChildren<QAbstractButton*>())
        QObject::connect(b, &QAbstractButton::toggled, tree, refresh);
    for (auto* c : f->findChildren<QComboBox*>())
        QObject::connect(c, &QComboBox::currentIndexChanged, tree, refresh);
    for (auto* e : f->findChildren<QLineEdit*>())
        QObject::connect(e, &QLineEdit::textChanged, tree, refresh);
    if (number == 5)
        f->onLoad = [sfr, refresh](GLOBALDATA* block) {
            *sfr = ReadSfrSample(block ? block->pSfrTable : nullptr);
            refresh();
        };
    refresh();
}

OptionFrame* WindowStyle(int number, QWidget* parent) {
    static const char* const names[] = {
        "TFrame_WindowStyle_1", "TFrame_WindowStyle_2", "TFrame_WindowStyle_3", "TFrame_WindowStyle_4",
        "TFrame_WindowStyle_5", "TFrame_WindowStyle_6", "TFrame_WindowStyle_7", "TFrame_WindowStyle_8"};
    auto* f = new Page(names[number - 1], SLOT_WINDOW_OPTION, parent);
    switch (number) {
    case 2: {
        QGroupBox* g = Group(f, "值显示进制");
        f->BindRadio("_View_Value_Display", WO(View_Value_Display),
                     f->Radios(g, {{"Rad_Value_Display_0", "自动"},
                                   {"Rad_Value_Display_1", "16进制"},
                                   {"Rad_Value_Display_2", "十进制"}}),
                     0);
        break;
    }
    case 3: {
        QGroupBox* g = Group(f, "显示方式");
        f->BindRadio("_View_Message_Expend", WO(View_Message_Expend),
                     f->Radios(g, {{"Rad_Expend", "展开"}, {"Rad_Collapse", "折叠"}}), 0);
        break;
    }
    case 4: {
        QGroupBox* g = Group(f, "显示方式");
        auto* format = new kiv::ui::ImageCombo;
        format->setObjectName("Txt_Format");
        int i = 0;
        for (const char* item : {"BYTE", "WORD", "LONG", "FLOAT"})
            format->AddItem(Text(item), i++);
        auto* area = new kiv::ui::ImageCombo;
        area->setObjectName("Txt_Area");
        area->setEditable(true);
        area->lineEdit()->setMaxLength(255);
        auto* start = new QLineEdit;
        start->setObjectName("Txt_StartAddr");
        start->setMaxLength(10);
        auto* symbol = new kiv::ui::ImageCombo;
        symbol->setObjectName("Txt_Symbole");
        symbol->setEditable(true);
        Row(g, "格式", {format});
        Row(g, "区域", {area});
        Row(g, "地址", {start});
        Row(g, "标号", {symbol});
        auto modify = f->Radios(g, {{"Rad_Modify_Action0", "数据修改后，地址增量"},
                                    {"Rad_Modify_Action1", "数据修改后，地址不变"}});
        for (QObject* c : std::initializer_list<QObject*>{format, area, start})
            f->MarkModifiedOnChange(c);
        f->Bind({"_View_Data_Format", WO(View_Data_Format), false, 0,
                 [format] { return QVariant(format->Value()); },
                 [format](const QVariant& v) { format->SetValue(v.toInt()); }});
        f->Bind({"_View_Data_Area", WO(View_Data_Area), true, QString(),
                 [area] { return QVariant(area->currentText().trimmed()); },
                 [area](const QVariant& v) { area->setEditText(v.toString()); }});
        f->Bind({"_View_Data_StartAddr", WO(View_Data_StartAddr), false, 0,
                 [start] { return QVariant(int(kiv::plugin::HexStrToInt(kiv::ui::ToGbk(start->text())))); },
                 [start](const QVariant& v) {
                     start->setText(QString("%1H").arg(uint(v.toInt()), 4, 16, QChar('0')).toUpper());
                 }});
        f->BindRadio("_View_Data_ModifyAction", WO(View_Data_ModifyAction), modify, 0);
        break;
    }
    case 5: {
        QGroupBox* g = Group(f, "显示方式");
        f->BindRadio("_View_SFR_DisplayModel", WO(View_SFR_DisplayModel),
                     f->Radios(g, {{"Rad_View_Grd", "表格方式显示"}, {"Rad_View_Function", "功能方式显示"}}),
                     1);
        f->Checks(g, {{"Chk_View_Expend", "展开", "_View_SFR_Expend", WO(View_SFR_Expend), 1}});
        break;
    }
    case 6: {
        QGroupBox* g = Group(f, "显示方式");
        auto modes = f->Radios(g, {{"Rad_View_Grd", "按表格方式显示"}, {"Rad_View_Tree", "按树状方式显示"}});
        f->BindRadio("_View_REG_DisplayModel", WO(View_REG_DisplayModel), modes, 1);
        auto* expand = Check(g, "Chk_View_Expend", "展开");
        f->BindCheck("_View_REG_Expend", WO(View_REG_Expend), expand, 1);
        expand->setEnabled(false);
        QObject::connect(modes[1], &QAbstractButton::toggled, expand, &QWidget::setEnabled);
        break;
    }
    case 7: {
        QGroupBox* g = Group(f, "显示方式");
        f->BindRadio(
            "_View_Disasm_DisplayModel", WO(View_Disasm_DisplayModel),
            f->Radios(g, {{"Rad_Disasm_Display0", "反汇编方式"}, {"Rad_Disasm_Display1", "源程序方式"}}), 0);
        break;
    }
    case 8: {
        QGroupBox* g = Group(f, "显示与排序");
        f->BindRadio("_View_Scaffold_DisplayModel", WO(View_Scaffold_DisplayModel),
                     f->Radios(g, {{"Rad_Display_0", "项目名称"},
                                   {"Rad_Display_1", "项目别名"},
                                   {"Rad_Display_2", "项目名称和别名"}}),
                     0);
        auto* sortBox = Add(g, new QGroupBox(g));
        new QVBoxLayout(sortBox);
        f->BindRadio("_View_Scaffold_SortModel", WO(View_Scaffold_SortModel),
                     f->Radios(sortBox, {{"Rad_Sort_0", "按项目激活顺序"}, {"Rad_Sort_1", "按项目打开顺序"}}),
                     0);
        break;
    }
    default:
        break;
    }
    SamplePreview(f, number);
    f->Finish();
    return f;
}

// ---- 文本编辑设置 ----------------------------------------------------------------

// A spin edit and a track bar that follow each other; values at or below the
// spin edit's minimum become the minimum.
void Coupled(Page* f, const char* property, std::size_t offset, int defaultValue, QSpinBox* spin,
             QSlider* track) {
    auto latch = std::make_shared<bool>(true);
    auto set = [spin, track](int v) {
        if (v <= spin->minimum()) v = spin->minimum();
        spin->setValue(v);
        track->setValue(v);
    };
    QObject::connect(spin, &QSpinBox::valueChanged, f, [spin, track, latch, set, f](int v) {
        if (!spin->text().isEmpty() && v > spin->minimum()) {
            set(v);
        } else {
            *latch = false;
            track->setValue(spin->minimum());
            *latch = true;
        }
        f->SetTag(1);
    });
    QObject::connect(track, &QSlider::valueChanged, f, [latch, set, f](int v) {
        if (*latch) set(v);
        f->SetTag(1);
    });
    f->Bind({property, offset, false, defaultValue, [spin] { return QVariant(spin->value()); },
             [set](const QVariant& v) { set(v.toInt()); }});
}

OptionFrame* Editor(int number, QWidget* parent, const QStringList& fonts) {
    static const char* const names[] = {"TFrame_Editor_1", "TFrame_Editor_2", "TFrame_Editor_3",
                                        "TFrame_Editor_4", "TFrame_Editor_5"};
    auto* f = new Page(names[number - 1], SLOT_EDITOR_OPTION, parent);
    switch (number) {
    case 1: {
        QGroupBox* g = Group(f, "显示程序结构");
        f->Checks(g, {{"Chk_StructView_C", "C语言程序", "_StructView_C", EO(StructView_C), 1},
                      {"Chk_StructView_Asm", "汇编语言程序", "_StructView_Asm", EO(StructView_Asm), 1},
                      {"Chk_AutoIndent", "自动缩进", "_AutoIndent", EO(AutoIndent), 1},
                      {"Chk_FullEdit", "全屏幕编辑", "_FullEdit", EO(FullEdit), 0}});
        QGroupBox* font = Group(f, "字体和尺寸");
        BindFontChoice(f, font, "_FontName", EO(FontName), "_FontSize", EO(FontSize), fonts,
                       {9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, 9,
                       [f](OptionFrame::Binding b) { f->Bind(std::move(b)); });
        break;
    }
    case 2: {
        QGroupBox* home = Group(f, "Home与End");
        f->BindRadio("_HomeKeyAction", EO(HomeKeyAction),
                     f->Radios(home, {{"Rad_HomeKeyAction_0", "Home键定位到行第一列"},
                                      {"Rad_HomeKeyAction_1", "Home键定位到行首字符"}}),
                     0);
        f->Checks(home, {{"Chk_KeepLineEndPos", "End键保持行末光标移动位置", "_KeepLineEndPos",
                          EO(KeepLineEndPos), 1}});
        QGroupBox* del = Group(f, "删除与退格");
        f->Checks(del, {{"Chk_BackKeyToPrev", "行首按退格键，将当前行合并到上一行", "_BackKeyToPrev",
                         EO(BackKeyToPrev), 1},
                        {"Chk_KeyDelCombineNextLine", "行末按删除键，将下一行合并到当前行",
                         "_DelKeyCombineNextLine", EO(DelKeyCombineNextLine), 1}});
        QGroupBox* block = Group(f, "文本块");
        f->Checks(block, {{"Chk_CutLineSelect", "Ctrl+X直接删除行并添加到剪贴板", "_CutLineSelect",
                           EO(CutLineSelect), 0},
                          {"Chk_CopyLineSelect", "Ctrl+C直接拷贝行并添加到剪贴板", "_CopyLineSelect",
                           EO(CopyLineSelect), 1},
                          {"Chk_EnableDrag", "允许拖拽操作", "_EnableDrag", EO(EnableDrag), 1},
                          {"Chk_KeepSelectBlock", "块保持", "_KeepSelectBlock", EO(KeepSelectBlock), 0}});
        break;
    }
    case 3: {
        QGroupBox* find = Group(f, "查找");
        f->Checks(find, {{"Chk_MatchWithSelectText", "将光标处的单词作为查找内容进行查找",
                          "_MatchWithSelectText", EO(MatchWithSelectText), 1},
                         {"Chk_SearchAround", "查找操作到达文件尾后，继续从文件头开始循环查找",
                          "_SearchAround", EO(SearchAround), 1},
                         {"Chk_SearchCloseWindow", "查找对话框在查找后，关闭对话框", "_SearchCloseWindow",
                          EO(SearchCloseWindow), 1}});
        auto* findPos = Add(find, new QWidget(find));
        new QVBoxLayout(findPos);
        f->BindRadio("_AfterFindCursPos", EO(AfterFindCursPos),
                     f->Radios(findPos, {{"Chk_AfterFindCursPos_0", "光标定位于查找对象的首字符"},
                                         {"Chk_AfterFindCursPos_1", "光标定位于查找对象后的字符"}}),
                     1);
        QGroupBox* replace = Group(f, "替换与粘贴");
        f->Checks(replace, {{"Chk_ReplacePosAtFirstMacth", "替换操作完成后，光标位于第一个被替换的位置",
                             "_ReplacePosAtFirstMacth", EO(ReplacePosAtFirstMacth), 1},
                            {"Chk_ReplaceQuestion", "替换操作时，是否弹出询问窗口", "_ReplaceQuestion",
                             EO(ReplaceQuestion), 1}});
        f->BindRadio("_AfterPastCursPos", EO(AfterPastCursPos),
                     f->Radios(replace, {{"Rad_AfterPastCursPos_0", "光标定位于粘贴对象的首字符"},
                                         {"Rad_AfterPastCursPos_1", "光标定位于粘贴对象后的字符"}}),
                     1);
        break;
    }
    case 4: {
        QGroupBox* edit = Group(f, "编辑");
        f->Checks(edit, {{"Chk_SmartTab", "智能Tab", "_SmartTab", EO(SmartTab), 0},
                         {"Chk_UseTabCharacter", "使用Tab字符", "_UseTabCharacter", EO(UseTabCharacter), 1},
                         {"Chk_AutoSymbolMatch", "括号自动配对( } ] )  )", "_AutoSymbolMatch",
                          EO(AutoSymbolMatch), 1},
                         {"Chk_AutoQuotationMatch", "引号自动配对( \" ' ) ", "_AutoQuotationMatch",
                          EO(AutoQuotationMatch), 1}});
        TwoColumns(edit);
        QGroupBox* line = Group(f, "文本显示宽度");
        auto* maxLine = Spin(line, "Txt_MaxLine", 128, 2048);
        auto* lineBar = new kiv::ui::TrackBar(nullptr, 0, 2048);
        lineBar->setObjectName("TBar_MaxLine");
        lineBar->setTickInterval(256);
        lineBar->setTickPosition(QSlider::TicksBelow);
        lineBar->setMinimumWidth(260);
        Row(line, "0", {lineBar, new QLabel("2048"), maxLine});
        Coupled(f, "_MaxEditLine", EO(MaxEditLine), 2048, maxLine, lineBar);
        f->BindRadio("_LineTooLong", EO(LineTooLong),
                     f->Radios(line, {{"Rad_LineTooLong_0", "自动截除超过行缓冲长度的部分"},
                                      {"Rad_LineTooLong_1", "将超过行缓冲长度的部分自动换行到一个新行"}}),
                     0);
        QGroupBox* undo = Group(f, "撤消缓冲区尺寸");
        auto* maxUndo = Spin(undo, "Txt_MaxUndo", 2048, 32768);
        auto* undoBar = new kiv::ui::TrackBar(nullptr, 0, 32768);
        undoBar->setObjectName("TBar_MaxUndo");
        undoBar->setTickInterval(4096);
        undoBar->setTickPosition(QSlider::TicksBelow);
        undoBar->setMinimumWidth(260);
        Row(undo, "0", {undoBar, new QLabel("32K"), maxUndo});
        Coupled(f, "_MaxUndo", EO(MaxUndo), 16384, maxUndo, undoBar);
        QGroupBox* show = Group(f, "显示");
        f->BindRadio("_BreackDisplay", EO(BreackDisplay),
                     f->Radios(show, {{"Rad_BreackDisplay_1", "配对括号加粗，大括号范围显示底色"},
                                      {"Rad_BreackDisplay_2", "配对括号加粗"},
                                      {"Rad_BreackDisplay_3", "常规显示"}}),
                     0);
        break;
    }
    case 5: {
        f->defaultsSetTag_ = false;
        QGroupBox* save = Group(f, "文件保存");
        f->Checks(save, {{"Chk_SaveBackUp", "保存文件副本", "_SaveBackUp", EO(SaveBackUp), 0},
                         {"Chk_ClearUndoAfterSave", "保存文件后，清除撤消缓冲区", "_ClearUndoAfterSave",
                          EO(ClearUndoAfterSave), 0},
                         {"Chk_AutoRTrim", "自动去除尾空格", "_AutoRTrim", EO(AutoRTrim), 0}});
        auto* autoSave = Check(save, "Chk_AutoSave", "文件自动定时存盘");
        auto* minutes = Spin(save, "Txt_AutoSaveTime", 1, 60);
        minutes->setEnabled(false);
        Row(save, "时间间隔", {minutes, new QLabel(Text("分钟"))});
        QObject::connect(autoSave, &QCheckBox::toggled, minutes, &QWidget::setEnabled);
        f->BindCheck("_AutoSave", EO(AutoSave), autoSave, 0);
        f->BindSpin("_AutoSaveTime", EO(AutoSaveTime), minutes, 5);
        f->BindRadio("_TabCharacterDone", EO(TabCharacterDone),
                     f->Radios(save, {{"Rad_TabCharacterDone_0", "不处理Tab和空格字符"},
                                      {"Rad_TabCharacterDone_1", "根据Tab的尺寸，将Tab转换为空格"},
                                      {"Rad_TabCharacterDone_2", "根据Tab的尺寸，将空格转换为Tab"}}),
                     0);
        break;
    }
    default:
        break;
    }
    f->Finish();
    return f;
}

// ---- 调试 ------------------------------------------------------------------------

OptionFrame* Debug1(QWidget* parent) {
    auto* f = new Page("TFrame_Debug_1", SLOT_DEBUG_OPTION, parent);
    QGroupBox* complete = Group(f, "代码完成");
    auto* reserve = Check(complete, "Chk_ReserveKey", "保留字,关键字");
    auto* variable = Check(complete, "Chk_Variable", "标号,变量");
    auto* smart = Check(complete, "Chk_AI", "智能");
    auto* all = Radio(complete, "Rad_All", "显示全部数据");
    auto* match = Radio(complete, "Rad_Match", "只提示与输入匹配的数据");
    QGroupBox* hint = Group(f, "提示");
    auto* delay = new kiv::ui::DecimalSpinEdit(nullptr, 0.1, 1.5, 0.1);
    delay->setObjectName("Txt_Delay_Time");
    auto* delayBar = new kiv::ui::TrackBar(nullptr, 1, 15);
    delayBar->setObjectName("TBar_Delay_Time");
    delayBar->setMinimumWidth(200);
    Row(hint, "延时时间   0.1S", {delayBar, new QLabel("1.5S"), delay, new QLabel(Text("秒"))});
    auto* hold = Spin(nullptr, "Txt_Hit_Time", 1, 10);
    auto* holdBar = new kiv::ui::TrackBar(nullptr, 1, 10);
    holdBar->setObjectName("TBar_Hit_Time");
    holdBar->setMinimumWidth(200);
    Row(hint, "保留时间   1S", {holdBar, new QLabel("10S"), hold, new QLabel(Text("秒"))});
    QGroupBox* download = Group(f, "程序下载");
    auto init =
        f->Radios(download, {{"Rad_Init_0", "初始化程序代码存储器"}, {"Rad_Init_1", "保持程序代码数据"}});

    // "智能" excludes the other two kinds; the radio buttons need some kind.
    auto enabling = [reserve, variable, smart, all, match] {
        reserve->setEnabled(!smart->isChecked());
        variable->setEnabled(!smart->isChecked());
        const bool any = reserve->isChecked() || variable->isChecked() || smart->isChecked();
        all->setEnabled(any);
        match->setEnabled(any);
    };
    for (QCheckBox* box : {reserve, variable, smart})
        QObject::connect(box, &QCheckBox::toggled, f, enabling);
    enabling();
    for (QObject* c :
         std::initializer_list<QObject*>{reserve, variable, smart, delay, delayBar, hold, holdBar})
        f->MarkModifiedOnChange(c);
    QObject::connect(delayBar, &QSlider::valueChanged, delay, [delay](int v) { delay->setValue(v / 10.0); });
    QObject::connect(delay, &QDoubleSpinBox::valueChanged, delayBar,
                     [delayBar](double v) { delayBar->setValue(int(std::lround(v * 10))); });
    QObject::connect(holdBar, &QSlider::valueChanged, hold, &QSpinBox::setValue);
    QObject::connect(hold, &QSpinBox::valueChanged, holdBar, &QSlider::setValue);

    f->Bind({"_ShowListMember", DO(ShowListMember), false, 0,
             [reserve, variable, smart] {
                 return QVariant(reserve->isChecked() || variable->isChecked() || smart->isChecked() ? 1 : 0);
             },
             [](const QVariant&) {}});
    f->Bind({"_ShowListMemberStye", DO(ShowListMemberStye), false, 2,
             [reserve, variable, smart] {
                 if (smart->isChecked()) return QVariant(3);
                 if (reserve->isChecked() && variable->isChecked()) return QVariant(2);
                 return QVariant(reserve->isChecked() ? 0 : 1);
             },
             [reserve, variable, smart](const QVariant& v) {
                 switch (v.toInt()) {
                 case 0:
                     reserve->setChecked(true);
                     smart->setChecked(false);
                     break;
                 case 1:
                     variable->setChecked(true);
                     smart->setChecked(false);
                     break;
                 case 2:
                     reserve->setChecked(true);
                     variable->setChecked(true);
                     smart->setChecked(false);
                     break;
                 case 3:
                     reserve->setChecked(false);
                     variable->setChecked(false);
                     smart->setChecked(true);
                     break;
                 default:
                     break;
                 }
             }});
    f->BindRadio("_ShowListMemberSelect", DO(ShowListMemberSelect), {all, match}, 0);
    f->Bind({"_HitTime", DO(HitTime), false, 1, [hold] { return QVariant(hold->value()); },
             [hold, holdBar](const QVariant& v) {
                 hold->setValue(v.toInt());
                 holdBar->setValue(v.toInt());
             }});
    f->Bind({"_ListMemberTime", DO(ListMemberTime), false, 1,
             [delay] { return QVariant(int(std::lround(delay->value() * 10))); },
             [delay, delayBar](const QVariant& v) {
                 delay->setValue(v.toInt() / 10.0);
                 delayBar->setValue(v.toInt());
             }});
    f->BindRadio("_InitAction", DO(InitAction), init, 0);
    f->Finish();
    return f;
}

} // namespace

OptionFrame* MakeWindowStyle(int number, QWidget* parent) {
    return number == 1 ? WindowStyle1(parent) : WindowStyle(number, parent);
}
OptionFrame* MakeEditor(int number, QWidget* parent, const QStringList& fonts) {
    return Editor(number, parent, fonts);
}
OptionFrame* MakeDebug1(QWidget* parent) {
    return Debug1(parent);
}

} // namespace kiv::options
