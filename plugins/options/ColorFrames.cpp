// The sub-frames of the page "窗口配色": colour schemes, element colours and
// previews of the editor and of the disassembly window.
#include "plugins/options/FrameKit.h"
#include "plugins/options/OptionFrames.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/TreeList.h"
#include "platform/core/UserInteraction.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cstring>

namespace kiv::options {
namespace {

using namespace kit;
using kiv::ui::ToQColor;

// ---- what the previews show ---------------------------------------------------------

struct Run {
    // Drawn one byte per cell, since the painter and the hit test both measure it with strlen, so
    // keep this text plain ASCII.
    const char* text;
    int cls; // editor: colour class 1-15
};
struct SampleLine {
    // Classes 8, 12, 13 and 14 override the classes of the runs, while 15 only replaces the
    // background behind them.
    int lineClass; // a class painted across the line (8, 12, 13, 14, 15), or 0
    std::vector<Run> runs;
};

const std::vector<SampleLine>& EditorSample() {
    // There are 17 rows here and 17 in PaneSample, the number sizeHint() allows for. Text past
    // column 40 would not be drawn.
    static const std::vector<SampleLine> lines = {
        {0, {{"/* LED flasher */", 2}}},
        {0, {{"#include", 10}, {" ", 1}, {"<reg51.h>", 6}}},
        {0, {{"#include", 10}, {" ", 1}, {"\"delay.h\"", 6}}},
        {0, {}},
        {0, {{"unsigned char", 3}, {" ", 1}, {"count", 4}, {" ", 1}, {"=", 5}, {" ", 1}, {"0", 9}, {";", 5}}},
        {0, {{"void", 3}, {" ", 1}, {"delay", 11}, {"(", 5}, {"int", 3}, {" ", 1}, {"n", 4}, {")", 5}}},
        {0, {{"{", 5}}},
        {0, {{"    ", 1}, {"while", 3}, {" ", 1}, {"(", 5}, {"n", 4}, {"--", 5}, {")", 5}}},
        {12, {{"        count++;", 1}}},
        {0, {{"}", 5}}},
        {0, {{"void", 3}, {" ", 1}, {"main", 11}, {"(", 5}, {"void", 3}, {")", 5}}},
        {13, {{"{", 1}}},
        {0, {{"    ", 1}, {"count", 4}, {" ", 1}, {"=", 5}, {" ", 1}, {"10", 9}, {";", 5}}},
        {14, {{"    delay(count);", 1}}},
        {15, {{"    ", 1}, {"P1", 4}, {" ", 1}, {"=", 5}, {" ", 1}, {"count", 4}, {";", 5}}},
        {8, {{"    P3 = count +;", 1}}},
        {0, {{"    ", 1}, {"P2 = 0x55;", 7}}},
    };
    return lines;
}

// Disassembly rows: kind (1 source, 2 disassembly, 3 PC, 4 caret, 5 breakpoint), text.
const std::vector<std::pair<int, const char*>>& PaneSample() {
    // A row's kind doubles as the number of the element it shows, so a click on a row can be
    // passed straight to SelectNumber().
    static const std::vector<std::pair<int, const char*>> rows = {
        {1, "    MOV   P1,#0FFH      ; all off"},
        {2, "MOV P1,#0FFH"},
        {1, "LOOP:  CPL   P1.0"},
        {2, "CPL P1.0"},
        {3, "LCALL 0012H"},
        {2, "SJMP 0003H"},
        {1, "DELAY: MOV   R7,#200"},
        {2, "MOV R7,#0C8H"},
        {4, "DJNZ R7,0010H"},
        {2, "RET"},
        {5, "MOV A,R7"},
        {2, "ADD A,#01H"},
        {2, "MOV R7,A"},
        {1, "       END"},
        {2, "NOP"},
        {2, "NOP"},
        {2, "NOP"},
    };
    return rows;
}

class ColorFrame;

// Draws the sample and turns clicks into element selections. It holds no colours of its own: each
// paint asks the frame for the current ones, so the frame only has to call update() after a
// change.
class Preview : public QWidget {
  public:
    Preview(ColorFrame* frame, bool editor, QWidget* parent);
    // Room for 40 cells of 9 pixels plus 2, or a fixed 400, by 17 rows of 14 pixels. The literals
    // must follow kCellWidth and kRowHeight, which are declared further down.
    QSize sizeHint() const override { return {editor_ ? 40 * 9 + 2 : 400, 17 * 14}; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    ColorFrame* frame_;
    bool editor_;
};

struct Element {
    const char* caption;
    int number; // the element's class (editor) or row kind (disassembly)
    int fg;     // colour index of the foreground, -1 for background-only elements
    // Index into the frame's colours_, like fg. It is valid for each element, which lets
    // background-only elements fall back on it.
    int bg;
};

// For classes 1 to 14 the indices are fg = (number - 1) * 2 and bg = fg + 1, the same rule
// EditorColours() computes. Class 15 has the single colour 28. A change here must be made there
// too.
const Element kEditorElements[] = {
    {"文本", 1, 0, 1},    {"注释", 2, 2, 3},          {"关键字", 3, 4, 5},        {"变量", 4, 6, 7},
    {"操作符", 5, 8, 9},  {"字符串", 6, 10, 11},      {"文本选择", 7, 12, 13},    {"错误行", 8, 14, 15},
    {"数字", 9, 16, 17},  {"预处理", 10, 18, 19},     {"函数名", 11, 20, 21},     {"断点", 12, 22, 23},
    {"书签", 13, 24, 25}, {"程序计数器", 14, 26, 27}, {"当前活动行", 15, -1, 28},
};
// In this table the background comes before the foreground in each pair. Number 0 is the address
// column; 3, 4 and 5 use background number + 3, which Preview::paintEvent() relies on.
const Element kPaneElements[] = {
    {"地址栏", 0, 1, 0}, {"源程序", 1, 3, 2}, {"反汇编", 2, 5, 4},
    {"PC", 3, -1, 6},    {"光标", 4, -1, 7},  {"断点", 5, -1, 8},
};

// Entry c names colours_[c], so the order has to match the indices in kEditorElements: foreground
// on even places, background on odd ones, and the lone active-line colour last.
const char* const kEditorProperties[kEditorColours] = {
    "_Text_FG",       "_Text_BG",       "_Comment_FG",   "_Comment_BG",   "_KeyWord_FG",  "_KeyWord_BG",
    "_Variable_FG",   "_Variable_BG",   "_Operate_FG",   "_Operate_BG",   "_String_FG",   "_String_BG",
    "_SelectText_FG", "_SelectText_BG", "_ErrorLine_FG", "_ErrorLine_BG", "_Number_FG",   "_Number_BG",
    "_PreProcess_FG", "_PreProcess_BG", "_Function_FG",  "_Function_BG",  "_Break_FG",    "_Break_BG",
    "_BookMark_FG",   "_BookMark_BG",   "_PC_FG",        "_PC_BG",        "_ActivateLine"};
// Same scheme as above, but with the background first, matching the indices in kPaneElements.
const char* const kPaneProperties[kPaneColours] = {"_Head_BG",    "_Head_FG",  "_SrcText_BG",
                                                   "_SrcText_FG", "_Text_BG",  "_Text_FG",
                                                   "_PC_BG",      "_Caret_BG", "_BkPt_BG"};

// One class serves both pages, chosen by editor_. colours_ is the working copy: schemes, stored
// options, bound properties and the swatches all write to it, and the preview and swatches are
// refreshed from it. User edits end in SetTag(1), loading in SetTag(0).
class ColorFrame : public OptionFrame {
  public:
    ColorFrame(bool editor, QWidget* parent)
        : OptionFrame(editor ? "TFrame_Color_1" : "TFrame_Color_2", SLOT_COLOR_OPTION, parent),
          editor_(editor), colours_(editor ? kEditorColours : kPaneColours) {
        auto* h = new QHBoxLayout(this);
        auto* left = new QGroupBox(Text("元素"), this);
        new QVBoxLayout(left);
        h->addWidget(left);
        elements_ = Add(left, new kiv::ui::TreeList(left));
        elements_->setObjectName("TView_Element");
        elements_->AddColumn("Column_Color_Caption", QString(), 120);
        elements_->AddColumn("Column_Color_Index", QString(), 20, false);
        elements_->setHeaderHidden(true);
        elements_->setRootIsDecorated(false);
        elements_->setFixedWidth(110);
        elements_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Nodes are added in table order, because Current() and SelectNumber() use the row in the
        // list as the index into the table.
        for (int i = 0; i < elementCount(); ++i)
            elements_->AddNode({Text(elementList()[i].caption), QString::number(elementList()[i].number)});
        auto* right = new QWidget(this);
        auto* v = Column(right);
        v->setContentsMargins(0, 0, 0, 0);
        h->addWidget(right, 1);
        QGroupBox* sampleBox = Group(right, "范例");
        preview_ = Add(sampleBox, new Preview(this, editor, sampleBox));
        preview_->setObjectName("Grd_Editor");
        QGroupBox* theme = Group(right, "主题");
        scheme_ = new kiv::ui::ImageCombo;
        scheme_->setObjectName("Cmb_Color_SpeedSet");
        // The item values count up from 0 and are the scheme numbers SetScheme() receives and uses
        // to index the preset tables, so the order of the names matters.
        int i = 0;
        for (const char* name : {"默认", "古典", "黄昏", "海洋", "自定义"})
            scheme_->AddItem(Text(name), i++);
        front_ = new kiv::ui::ColourButton;
        front_->setObjectName("Txt_Color_Front");
        front_->setProperty("Tag", 0);
        back_ = new kiv::ui::ColourButton;
        back_->setObjectName("Txt_Color_Back");
        back_->setProperty("Tag", 1);
        for (kiv::ui::ColourButton* b : {front_, back_}) {
            b->setFixedSize(60, 22);
            // The swatch runs the colour dialog itself, below.
            disconnect(b, &QPushButton::clicked, nullptr, nullptr);
            // Connected only after the old clicked connections are dropped; the other way round,
            // this one would be removed as well.
            connect(b, &QPushButton::clicked, this, [this, b] { ChangeColour(b == back_); });
        }
        QWidget* swatches =
            Row(theme, "", {scheme_, new QLabel(Text("前景")), front_, new QLabel(Text("背景")), back_});
        // Only the editor page gets these controls. On the disassembly page colorTextBox_ stays
        // null, which SetColorText() checks for.
        if (editor) {
            colorTextBox_ = new QCheckBox(Text("彩色语法显示"), swatches);
            colorTextBox_->setObjectName("Chk_ColorText");
            swatches->layout()->addWidget(colorTextBox_);
            auto* sameFg = Button(theme, "Cmd_Same_FrontGround", "与文本字符颜色一致");
            auto* sameBg = Button(theme, "Cmd_Same_BackGround", "与文本字符背景一致");
            Row(theme, "", {sameFg, sameBg});
            connect(sameFg, &QPushButton::clicked, this, [this] { SameColour(false); });
            connect(sameBg, &QPushButton::clicked, this, [this] { SameColour(true); });
            // Uses clicked rather than toggled, because setChecked() in SetColorText() does not
            // emit clicked. Loading options therefore cannot pass for an edit by the user.
            connect(colorTextBox_, &QCheckBox::clicked, this, [this](bool on) {
                SetColorText(on);
                SetTag(1);
            });
        }
        v->addStretch();
        connect(scheme_, &QComboBox::currentIndexChanged, this, [this] {
            // SetScheme() also sets the combo box; without this check its own update would come
            // back here and be marked as a user change.
            if (settingScheme_) return;
            SetScheme(scheme_->Value());
            SetTag(1);
        });
        connect(elements_, &kiv::ui::TreeList::focusedNodeChanged, this, [this] {
            RefreshSwatches();
            RestartBlink();
        });

        // The setter goes through SetScheme(), which overwrites all colours when the number is a
        // preset. A colour set before the scheme is then lost, one set after it stays.
        Bind({"_SchemeIndex",
              editor ? offsetof(_ColorOption, EditorSchemeIndex) : offsetof(_ColorOption, PaneSchemeIndex),
              false, 0, [this] { return QVariant(scheme_number_); },
              [this](const QVariant& v) { SetScheme(v.toInt()); }});
        if (editor)
            Bind({"_ColorText", offsetof(_ColorOption, ColorText), false, 1,
                  [this] { return QVariant(colorText_ ? 1 : 0); },
                  [this](const QVariant& v) { SetColorText(v.toInt() != 0); }});
        for (int c = 0; c < int(colours_.size()); ++c)
            Bind({editor ? kEditorProperties[c] : kPaneProperties[c],
                  editor ? EditorColourOffset(c) : PaneColourOffset(c), false, QVariant(),
                  [this, c] { return QVariant(int(colours_[std::size_t(c)])); },
                  [this, c](const QVariant& v) {
                      // Leaves the scheme number alone, unlike ChangeColour(), so setting a colour
                      // as a property does not switch the scheme to custom.
                      colours_[std::size_t(c)] = COLORREF(v.toUInt());
                      RefreshSwatches();
                      preview_->update();
                  }});
        // Gives the page a complete state before any options are loaded. Both calls touch the
        // combo box, swatches, list and preview, so they must come after those are created.
        SetScheme(0);
        SetColorText(true);

        // Single shot, because the two phases differ in length: each timeout flips phase_ and
        // starts the next interval, 200 ms with the text hidden and 400 ms with it shown.
        blink_.setSingleShot(true);
        connect(&blink_, &QTimer::timeout, this, [this] {
            phase_ = !phase_;
            blink_.start(phase_ ? 200 : 400);
            preview_->update();
        });
        // The signal covers the whole application, so it is filtered to widgets inside this frame.
        // Moving between two of them leaves the timer running; leaving the frame stops it and
        // resets phase_, so that the text is not left hidden.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            const bool inside = now && isAncestorOf(now);
            if (inside && !blink_.isActive())
                RestartBlink();
            else if (!inside && blink_.isActive()) {
                blink_.stop();
                phase_ = false;
                preview_->update();
            }
        });
        elements_->SetFocusedNode(elements_->topLevelItem(0));
    }

    // Takes the scheme first and the single colours second, since SetScheme() fills colours_ from
    // a preset. With no buffer the current colours stay and only the display is refreshed.
    void LoadOptions(GLOBALDATA* block) override {
        Attach(block);
        if (const std::uint8_t* b = buffer()) {
            // The block is read as raw bytes; memcpy avoids assuming that the offset is aligned
            // for a 32-bit read.
            auto field = [b](std::size_t offset) {
                std::int32_t v;
                std::memcpy(&v, b + offset, sizeof v);
                return v;
            };
            SetScheme(SchemeFromStore(field(editor_ ? 0 : 132)));
            // Stored colours count only for the custom scheme. For a preset they are ignored and
            // the built-in table applies.
            if (scheme_number_ == kCustomScheme)
                for (int c = 0; c < int(colours_.size()); ++c)
                    colours_[std::size_t(c)] =
                        COLORREF(field(editor_ ? EditorColourOffset(c) : PaneColourOffset(c)));
            if (editor_) SetColorText(field(4) != 0);
        }
        RefreshSwatches();
        preview_->update();
        // Comes last, so that the freshly loaded state counts as unchanged.
        SetTag(0);
    }

    // The element list's entries, and the selected one.
    const Element* elementList() const { return editor_ ? kEditorElements : kPaneElements; }
    // Must equal the lengths of kEditorElements and kPaneElements, as the loops over elementList()
    // have no other bound.
    int elementCount() const { return editor_ ? 15 : 6; }
    const Element& Current() const {
        // With no focused node the row is -1 and the first element is used, so callers always get
        // a valid entry.
        int row = elements_->indexOfTopLevelItem(elements_->FocusedNode());
        return elementList()[row < 0 ? 0 : row];
    }
    // Lets a click in the preview move the selection in the list. A number that is not in the
    // table leaves the selection as it is.
    void SelectNumber(int number) {
        for (int i = 0; i < elementCount(); ++i)
            if (elementList()[i].number == number) elements_->SetFocusedNode(elements_->topLevelItem(i));
    }

    // Editor colours of a class as the editor draws them.
    std::pair<QColor, QColor> EditorColours(int cls) const {
        auto at = [this](int i) { return ToQColor(colours_[std::size_t(i)]); };
        // The active line has one colour only, returned twice; the pair formula below would run
        // past the end with index 29.
        if (cls == 15) return {at(28), at(28)};
        // Class 3, for example, gives foreground 4 and background 5.
        const int fg = (cls - 1) * 2, bg = fg + 1;
        if (colorText_) return {at(fg), at(bg)};
        // With syntax colouring off, selection, error line, breakpoint, bookmark and program
        // counter keep their colours; the other classes turn black on white.
        const bool special = cls == 7 || cls == 8 || cls == 12 || cls == 13 || cls == 14;
        return {special ? at(fg) : QColor(Qt::black), special ? at(bg) : QColor(Qt::white)};
    }
    QColor PaneColour(int index) const { return ToQColor(colours_[std::size_t(index)]); }
    // True only during the hidden phase, and only for the class selected in the list. Without
    // syntax colouring nothing blinks.
    bool Blinking(int cls) const {
        return editor_ && colorText_ && phase_ && blink_.isActive() && Current().number == cls;
    }

  private:
    // Any number outside the known range becomes the custom scheme. A preset replaces the whole of
    // colours_, while custom keeps what is there, which lets ChangeColour() switch to it without
    // losing the new colour.
    void SetScheme(int number) {
        scheme_number_ = number >= 0 && number <= kCustomScheme ? number : kCustomScheme;
        if (scheme_number_ < kCustomScheme) {
            for (std::size_t c = 0; c < colours_.size(); ++c)
                colours_[c] = editor_ ? kEditorSchemes[std::size_t(scheme_number_)][c]
                                      : kPaneSchemes[std::size_t(scheme_number_)][c];
        }
        settingScheme_ = true;
        scheme_->SetValue(scheme_number_);
        settingScheme_ = false;
        RefreshSwatches();
        preview_->update();
    }

    void SetColorText(bool on) {
        colorText_ = on;
        if (colorTextBox_) colorTextBox_->setChecked(on);
        // The disassembly page has no such switch, so its controls stay enabled. RefreshSwatches()
        // has to follow, because it disables the front swatch again for background-only elements.
        scheme_->setEnabled(on || !editor_);
        front_->setEnabled(on || !editor_);
        back_->setEnabled(on || !editor_);
        RefreshSwatches();
        preview_->update();
    }

    void RefreshSwatches() {
        if (!elements_) return;
        const Element& e = Current();
        if (editor_) {
            // Asks for the colours as drawn, not as stored, so with syntax colouring off a keyword
            // shows black and white here too.
            auto [fg, bg] = EditorColours(e.number);
            front_->SetColour(kiv::ui::FromQColor(fg));
            back_->SetColour(kiv::ui::FromQColor(bg));
        } else {
            // A background-only element shows its background in both swatches, and the front one
            // is disabled.
            front_->SetColour(colours_[std::size_t(e.fg >= 0 ? e.fg : e.bg)]);
            back_->SetColour(colours_[std::size_t(e.bg)]);
            front_->setEnabled(e.fg >= 0);
        }
    }

    void ChangeColour(bool background) {
        const Element& e = Current();
        // An element without a foreground is edited through its background, so either button
        // changes index 28 for the active line. For class 2 the front button changes index 2 and
        // the back button 3.
        const int index = background || e.fg < 0 ? e.bg : e.fg;
        COLORREF colour = colours_[std::size_t(index)];
        // The dialog works on a copy; if it is cancelled, neither colours, scheme nor tag change.
        if (!kiv::Interaction().ChooseColour(this, colour)) return;
        colours_[std::size_t(index)] = colour;
        if (scheme_number_ != kCustomScheme) SetScheme(kCustomScheme);
        RefreshSwatches();
        preview_->update();
        SetTag(1);
    }

    // Copies the text colour (or its background) to the syntax classes.
    void SameColour(bool background) {
        // Class 1 is the source, and the classes for marked lines and the selection are left out
        // so they remain distinguishable. Class 9, for example, receives colour 0 in index 16, or
        // colour 1 in index 17.
        for (int cls : {2, 3, 4, 5, 6, 9, 10, 11}) {
            const int fg = (cls - 1) * 2;
            colours_[std::size_t(background ? fg + 1 : fg)] = colours_[background ? 1u : 0u];
        }
        RefreshSwatches();
        preview_->update();
        SetTag(1);
    }

    void RestartBlink() {
        if (!editor_ || !isVisible()) return;
        // Starts with the text visible, so a newly selected element shows its colours for 200 ms
        // before it first disappears.
        phase_ = false;
        blink_.start(200);
    }

    bool editor_;
    // Its size is fixed in the constructor, and the indices in the element and property tables
    // refer to it.
    std::vector<COLORREF> colours_;
    int scheme_number_ = 0;
    bool colorText_ = true;
    // Set while SetScheme() updates the combo box, to keep the change handler from reacting.
    bool settingScheme_ = false;
    // True while the text of the selected class is hidden.
    bool phase_ = false;
    QTimer blink_;
    kiv::ui::TreeList* elements_ = nullptr;
    Preview* preview_ = nullptr;
    kiv::ui::ImageCombo* scheme_ = nullptr;
    kiv::ui::ColourButton* front_ = nullptr;
    kiv::ui::ColourButton* back_ = nullptr;
    QCheckBox* colorTextBox_ = nullptr;
};

Preview::Preview(ColorFrame* frame, bool editor, QWidget* parent)
    : QWidget(parent), frame_(frame), editor_(editor) {
    // sizeHint() depends on editor_, which the initialiser list has already set.
    setMinimumSize(sizeHint());
    setFont(kiv::ui::FixedFont("\xCB\xCE\xCC\xE5", 9));
}

// Shared by painting and hit testing, so that a click lands on the cell that was drawn there.
constexpr int kRowHeight = 14;
constexpr int kCellWidth = 9;
constexpr int kAddressWidth = 55;

void Preview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    if (editor_) {
        const auto& lines = EditorSample();
        for (int row = 0; row < int(lines.size()); ++row) {
            const SampleLine& line = lines[std::size_t(row)];
            // Runs in parallel with text, one class per character, so a column indexes both.
            std::vector<int> classes;
            std::string text;
            for (const Run& r : line.runs) {
                text += r.text;
                classes.insert(classes.end(), std::strlen(r.text), r.cls);
            }
            // Goes on past the end of the text with class 1, so that the background fills all 40
            // columns, even on the empty line.
            for (int col = 0; col < 40; ++col) {
                int cls = col < int(classes.size()) ? classes[std::size_t(col)] : 1;
                const bool across = line.lineClass == 8 || line.lineClass == 12 || line.lineClass == 13 ||
                                    line.lineClass == 14;
                if (across) cls = line.lineClass;
                auto [fg, bg] = frame_->EditorColours(cls);
                // The active line keeps the foreground of each class and changes only what lies
                // behind it; selected text would keep its own background.
                if (line.lineClass == 15 && cls != 7) bg = frame_->EditorColours(15).second;
                // Hides the glyph by drawing it in its background colour. It has to come after the
                // line above, or the text would show up against the active-line colour.
                if (frame_->Blinking(cls)) fg = bg;
                const QRect cell(col * kCellWidth, row * kRowHeight, kCellWidth, kRowHeight);
                p.fillRect(cell, bg);
                if (col < int(text.size()) && text[std::size_t(col)] != ' ') {
                    p.setPen(fg);
                    p.drawText(cell, Qt::AlignCenter, QString(QChar(text[std::size_t(col)])));
                }
            }
        }
        return;
    }
    const auto& rows = PaneSample();
    unsigned address = 0;
    for (int row = 0; row < int(rows.size()); ++row) {
        const auto& [kind, text] = rows[std::size_t(row)];
        const QRect head(0, row * kRowHeight, kAddressWidth, kRowHeight);
        const QRect body(kAddressWidth, row * kRowHeight, width() - kAddressWidth, kRowHeight);
        p.fillRect(head, frame_->PaneColour(0));
        p.setPen(frame_->PaneColour(1));
        // Source rows have no address of their own, so their head stays blank.
        if (kind != 1)
            p.drawText(head.adjusted(2, 0, 0, 0), Qt::AlignVCenter,
                       QString("%1").arg(address, 4, 16, QChar('0')).toUpper());
        QColor fg, bg;
        switch (kind) {
        case 1:
            bg = frame_->PaneColour(2), fg = frame_->PaneColour(3);
            break;
        case 2:
            bg = frame_->PaneColour(4), fg = frame_->PaneColour(5);
            break;
        default:
            // Kinds 3, 4 and 5 map to colours 6, 7 and 8, which have no foreground partner.
            bg = frame_->PaneColour(kind + 3);
            // Inverts the background to get a contrasting text colour: 000080 gives FFFF7F.
            fg = QColor(bg.rgb() ^ 0xFFFFFF);
            break;
        }
        p.fillRect(body, bg);
        p.setPen(fg);
        p.drawText(body.adjusted(4, 0, 0, 0), Qt::AlignVCenter, QString::fromLatin1(text));
        // A flat step per instruction row, whatever its real length: the first four show 0000,
        // 0002, 0004 and 0006, with source rows not counted.
        if (kind != 1) address += 2;
    }
}

// Selects in the list the element under the mouse, following the same layout as paintEvent().
void Preview::mousePressEvent(QMouseEvent* event) {
    const int row = int(event->position().y()) / kRowHeight;
    const int x = int(event->position().x());
    if (editor_) {
        const auto& lines = EditorSample();
        if (row >= int(lines.size())) return;
        const SampleLine& line = lines[std::size_t(row)];
        // A class painted across the line wins in every column. Otherwise class 1 is the default,
        // which also covers clicks to the right of the text.
        int cls = line.lineClass && line.lineClass != 15 ? line.lineClass : 1;
        if (!line.lineClass || line.lineClass == 15) {
            // Walks the runs by their start column. On the fifth line, x = 130 gives column 14;
            // the first two runs fill columns 0 to 13, so the hit is "count", class 4.
            int col = x / kCellWidth, at = 0;
            for (const Run& r : line.runs) {
                const int n = int(std::strlen(r.text));
                if (col >= at && col < at + n) cls = r.cls;
                at += n;
            }
            // Plain text, blanks and the empty rest of the active line stand for the line itself;
            // coloured words on it still select their own class.
            if (line.lineClass == 15 && cls == 1) cls = 15;
        }
        frame_->SelectNumber(cls);
    } else {
        const auto& rows = PaneSample();
        if (row >= int(rows.size())) return;
        // The address column selects element 0 on any row; elsewhere the row kind is the element
        // number.
        frame_->SelectNumber(x < kAddressWidth ? 0 : rows[std::size_t(row)].first);
    }
}

} // namespace

// Number 1 is the editor page; any other number gives the disassembly page.
OptionFrame* MakeColor(int number, QWidget* parent) {
    return new ColorFrame(number == 1, parent);
}

} // namespace kiv::options
