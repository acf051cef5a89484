#include "plugins/newfile/WizardForms.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProxyStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/ui/KeyFilter.h"
#include "platform/ui/MessageBus.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UserInteraction.h"
#include "platform/ui/Utf8Text.h"
#include "platform/ui/WindowTypes.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/newfile/AsmGenerator.h"
#include "plugins/newfile/CGenerator.h"
#include "plugins/newfile/FileWriter.h"
#include "plugins/newfile/StepRules.h"
#include "platform/core/FileSystem.h"

namespace kiv::scaffold {
namespace {

using kiv::ui::U;

std::string G(const QString& text) {
    return kiv::ui::ToGbk(text);
}

// Says why the user's input is refused (GBK text).
void Refuse(QWidget* owner, const std::string& gbk) {
    kiv::ui::Interaction().MessageBox(owner, gbk, G(U("提示")), MB_OK | MB_ICONINFORMATION);
}

// Enabled controls are white with black text, disabled ones grey.
void Colour(QWidget* w, bool enabled) {
    w->setEnabled(enabled);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, enabled ? Qt::white : w->palette().color(QPalette::Button));
    p.setColor(QPalette::Text, enabled ? Qt::black : QColor(128, 128, 128));
    p.setColor(QPalette::WindowText, enabled ? Qt::black : QColor(128, 128, 128));
    w->setPalette(p);
}

// Name boxes take letters, digits and '_' ('?' when allowed); at the start a
// digit is refused. Editing keys (Backspace, Ctrl+C/V/X) never reach here.
void NameFilter(QLineEdit* box, bool allowQuestionMark, bool digitAtStart) {
    kiv::ui::InstallKeyFilter(box, [box, allowQuestionMark, digitAtStart](QChar& key) {
        const char c = key.unicode() < 128 ? char(key.unicode()) : '\0';
        const bool atStart =
            box->cursorPosition() == 0 || (box->hasSelectedText() && box->selectionStart() == 0);
        if (!digitAtStart && atStart && c >= '0' && c <= '9')
            key = QChar();
        else if (!IsNameChar(c, allowQuestionMark))
            key = QChar();
    });
}

QFrame* NewFrame(QFrame* f, const char* name) {
    f->setObjectName(name);
    f->setFixedSize(650, 400);
    return f;
}

QLabel* Heading(const char* utf8, QWidget* parent) {
    auto* l = new QLabel(U(utf8), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// Tabs with half the style's margin beside their captions.
class NarrowTabs : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

// ---- the list dialogs ----------------------------------------------------------

// The buttons of an add/modify dialog: OK adds and stays, AddClose adds and
// closes, Cancel closes.
struct DialogButtons {
    QPushButton *ok, *addClose, *cancel;
};

DialogButtons AddButtons(kiv::ui::Form* form, QBoxLayout* layout, bool modify) {
    DialogButtons b;
    auto* row = new QHBoxLayout;
    b.ok = Named(new QPushButton(modify ? U("修改(&M)") : U("添加(&A)"), form), "Cmd_Ok");
    b.addClose = Named(new QPushButton(U("添加关闭(&O)"), form), "Cmd_AddClose");
    b.cancel = Named(new QPushButton(U("关闭(&C)"), form), "Cmd_Cancel");
    b.addClose->setVisible(!modify);
    row->addStretch();
    row->addWidget(b.ok);
    row->addWidget(b.addClose);
    row->addWidget(b.cancel);
    row->addStretch();
    layout->addLayout(row);
    form->SetCancelButton(b.cancel);
    form->SetButtonResult(b.cancel, kiv::ui::mrCancel);
    form->SetDefaultButton(b.ok);
    return b;
}

class TFrm_MarcoInfo : public kiv::plugin::TFrm_Base_1 {
  public:
    TFrm_MarcoInfo(QWidget* owner, bool modify) : TFrm_Base_1(owner) {
        setObjectName("TFrm_MarcoInfo");
        setWindowTitle(U("宏定义"));
        auto* v = new QVBoxLayout(this);
        auto* grid = new QFormLayout;
        Txt_Marco_Name = Named(new QLineEdit(this), "Txt_Marco_Name");
        Txt_Marco_Para = Named(new QLineEdit(this), "Txt_Marco_Para");
        Txt_Marco_Para->setPlaceholderText(U("(以逗号分隔)"));
        grid->addRow(U("宏名"), Txt_Marco_Name);
        grid->addRow(U("参数"), Txt_Marco_Para);
        v->addLayout(grid);
        NameFilter(Txt_Marco_Name, true, false);
        for (QLineEdit* e : {Txt_Marco_Name, Txt_Marco_Para})
            connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            });
        auto b = AddButtons(this, v, modify);
        connect(b.ok, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrOk); });
        connect(b.addClose, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrYes); });
    }
    std::string Name() const { return plugin::Trim(G(Txt_Marco_Name->text())); }
    std::string Para() const { return plugin::Trim(G(Txt_Marco_Para->text())); }
    QLineEdit *Txt_Marco_Name, *Txt_Marco_Para;

  protected:
    void FormShow() override { Txt_Marco_Name->setFocus(); }

  private:
    void Accept(int result) {
        const NameProblem name = CheckAsmName(Name(), {});
        if (name == NameProblem::Empty || name == NameProblem::Syntax) {
            Refuse(this, NameProblemText(NameKind::Macro, name, Name()));
            return Txt_Marco_Name->setFocus();
        }
        if (!IsIdentifierList(Para(), true)) {
            Refuse(this, ListProblemText({}, Name()));
            return Txt_Marco_Para->setFocus();
        }
        setModalResult(result);
    }
};

class TFrm_SegmentInfo : public kiv::plugin::TFrm_Base_1 {
  public:
    TFrm_SegmentInfo(QWidget* owner, int type, bool modify) : TFrm_Base_1(owner) {
        setObjectName("TFrm_SegmentInfo");
        setWindowTitle(U("段名"));
        auto* v = new QVBoxLayout(this);
        auto* grid = new QFormLayout;
        Txt_Name = Named(new QLineEdit(this), "Txt_Name");
        grid->addRow(U("段名"), Txt_Name);
        v->addLayout(grid);
        RBox_Parm = Named(new QGroupBox(U(" 段参数 "), this), "RBox_Parm");
        auto* rv = new QVBoxLayout(RBox_Parm);
        static const std::vector<const char*> kItems[kSegmentTypes] = {
            {"NONE", "OVERLAYABLE", "INBLOCK", "INPAGE", "PAGE"},
            {"NONE", "OVERLAYABLE", "BITADDRESSABLE"},
            {"NONE", "OVERLAYABLE"},
            {"NONE", "OVERLAYABLE", "INPAGE", "PAGE"},
            {"NONE"}};
        for (const char* item : kItems[type]) {
            auto* r = new QRadioButton(item, RBox_Parm);
            rv->addWidget(r);
            params_.push_back(r);
        }
        params_[0]->setChecked(true);
        RBox_Parm->setVisible(type != kSegBit);
        v->addWidget(RBox_Parm);
        auto b = AddButtons(this, v, modify);
        connect(b.ok, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrOk); });
        connect(b.addClose, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrYes); });
    }
    SegmentRow Info() const {
        SegmentRow r{plugin::Trim(G(Txt_Name->text())), ""};
        for (QRadioButton* p : params_)
            if (p->isChecked() && p != params_[0]) r.parameter = G(p->text());
        return r;
    }
    void SetInfo(const SegmentRow& r) {
        Txt_Name->setText(kiv::ui::FromGbk(r.name));
        params_[0]->setChecked(true);
        for (QRadioButton* p : params_)
            if (G(p->text()) == r.parameter) p->setChecked(true);
    }
    QLineEdit* Txt_Name;
    QGroupBox* RBox_Parm;

  private:
    void Accept(int result) {
        if (Info().name.empty()) {
            Refuse(this, NameProblemText(NameKind::Segment, NameProblem::Empty, {}));
            return Txt_Name->setFocus();
        }
        setModalResult(result);
    }
    std::vector<QRadioButton*> params_;
};

class TFrm_FunctionInfo : public kiv::plugin::TFrm_Base_1 {
  public:
    TFrm_FunctionInfo(QWidget* owner, bool modify, bool variable) : TFrm_Base_1(owner), variable_(variable) {
        setObjectName(variable ? "TFrm_VariableInfo" : "TFrm_FunctionInfo");
        setWindowTitle(variable ? U("添加变量") : U("添加函数"));
        auto* v = new QVBoxLayout(this);
        auto* grid = new QFormLayout;
        Txt_Name = Named(new QLineEdit(this), "Txt_Name");
        NameFilter(Txt_Name, false, false);
        if (variable) {
            grid->addRow(U("变量名"), Txt_Name);
            auto* box = new QGroupBox(U(" 变量类型 "), this);
            auto* bv = new QVBoxLayout(box);
            static const char* kNames[] = {"Rad_Bit",  "Rad_Char", "Rad_UChar", "Rad_Int",
                                           "Rad_UInt", "Rad_Long", "Rad_ULong", "Rad_Float"};
            for (int t = 0; t < int(kVariableTypes.size()); ++t) {
                auto* r = Named(new QRadioButton(t == 0 ? "Bit" : kVariableTypes[t], box), kNames[t]);
                bv->addWidget(r);
                types_.push_back(r);
            }
            types_[0]->setChecked(true);
            v->addLayout(grid);
            v->addWidget(box);
        } else {
            Cmb_Type = Named(new QComboBox(this), "Cmb_Type");
            for (const char* t : kFunctionTypes)
                Cmb_Type->addItem(t);
            Cmb_Type->setCurrentIndex(8);
            Txt_Para = Named(new QLineEdit(this), "Txt_Para");
            grid->addRow(U("返回类型"), Cmb_Type);
            grid->addRow(U("函数"), Txt_Name);
            grid->addRow(U("形参"), Txt_Para);
            v->addLayout(grid);
        }
        auto b = AddButtons(this, v, modify);
        if (modify && !variable) b.ok->setText(U("修改"));
        connect(b.ok, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrOk); });
        connect(b.addClose, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrYes); });
    }
    int Type() const {
        if (!variable_) return Cmb_Type->currentIndex();
        for (int t = 0; t < int(types_.size()); ++t)
            if (types_[t]->isChecked()) return t;
        return 0;
    }
    void SetType(int t) {
        if (!variable_)
            Cmb_Type->setCurrentIndex(t);
        else if (t >= 0 && t < int(types_.size()))
            types_[t]->setChecked(true);
    }
    std::string Name() const { return plugin::Trim(G(Txt_Name->text())); }
    QLineEdit* Txt_Name;
    QLineEdit* Txt_Para = nullptr;
    QComboBox* Cmb_Type = nullptr;

  protected:
    void FormShow() override { Txt_Name->setFocus(); }

  private:
    void Accept(int result) {
        if (!variable_ && Cmb_Type->currentIndex() < 0) {
            Refuse(this, G(U("请选择返回类型")));
            return Cmb_Type->setFocus();
        }
        const NameProblem name = CheckCName(Name(), {}, false);
        if (name == NameProblem::Empty || name == NameProblem::Syntax) {
            Refuse(this, NameProblemText(variable_ ? NameKind::Variable : NameKind::Function, name, Name()));
            return Txt_Name->setFocus();
        }
        setModalResult(result);
    }
    bool variable_;
    std::vector<QRadioButton*> types_;
};

} // namespace

// ---- step 0 ---------------------------------------------------------------------

TFrame_Step_0::TFrame_Step_0(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_0");
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading("文件类型", this));
    auto* kinds = new QHBoxLayout;
    Rad_Asm = Named(new QRadioButton(U("汇编语言程序"), this), "Rad_Asm");
    Rad_C = Named(new QRadioButton(U("C语言程序"), this), "Rad_C");
    kinds->addWidget(Rad_Asm);
    kinds->addWidget(Rad_C);
    kinds->addStretch();
    v->addLayout(kinds);
    v->addWidget(Heading("文件名", this));
    auto* name = new QHBoxLayout;
    Txt_FileName = Named(new QLineEdit(this), "Txt_FileName");
    Txt_FileName->setMaxLength(32);
    Txt_ExtFileName = Named(new QLineEdit(this), "Txt_ExtFileName");
    Txt_ExtFileName->setReadOnly(true);
    Txt_ExtFileName->setMaxLength(3);
    Txt_ExtFileName->setFocusPolicy(Qt::NoFocus);
    Txt_ExtFileName->setFixedWidth(50);
    name->addWidget(Txt_FileName);
    name->addWidget(Heading(".", this));
    name->addWidget(Txt_ExtFileName);
    v->addLayout(name);
    v->addWidget(Heading("文件描述", this));
    Txt_Desc_Asm = Named(new QPlainTextEdit(this), "Txt_Desc_Asm");
    Txt_Desc_Asm->setPlainText(
        U("新建汇编程序文件向导请按以下几步进行：\n"
          "1. 选择汇编语言程序，输入文件名；文件名不能含有“-”、“?”、“*”、“.”等字符，扩展名为.ASM；\n"
          "   文件名最好以字母或下划线开头，简短，不含中文字符。\n"
          "2. 可按“下一步”继续设置，或按“完成”直接生成文件。\n"
          "3. 第二步为中断、定时器和串行口产生初始化程序和中断服务程序。\n"
          "4. 标准80C51以外的寄存器可用DATA伪指令在文件中定义，如：\n"
          "   T2CON DATA 0C8H  T2MOD DATA 0C9H  RCAP2L DATA 0CAH\n"
          "   RCAP2H DATA 0CBH  TL2 DATA 0CCH  TH2 DATA 0CDH\n"
          "   或嵌入SFR定义文件。\n"
          "5. 同名的INC文件存放可供其他文件使用的标号和汇编控制。\n"
          "6. 可选择产生复位程序代码。\n"
          "7. 可设置汇编控制SET、RESET和宏定义。\n"
          "8. 多模块程序可建立代码段、数据段和位段模板。\n"
          "9. 预览生成的文件，可返回修改或按“完成”生成文件。"));
    Txt_Desc_C = Named(new QPlainTextEdit(this), "Txt_Desc_C");
    Txt_Desc_C->setPlainText(
        U("新建C程序文件向导请按以下几步进行：\n"
          "1. 选择C语言程序，输入文件名；文件名不能含有“-”、“?”、“*”、“.”等字符，扩展名为.C。\n"
          "2. 可按“下一步”继续设置，或按“完成”直接生成文件。\n"
          "3. 第二步为中断、定时器和串行口产生初始化函数和中断服务函数。\n"
          "4. 从列表中选择寄存器定义头文件。\n"
          "5. 同名的H文件存放可供其他文件使用的函数名和条件编译控制。\n"
          "6. 设置程序框架中的函数、变量和void main()函数。\n"
          "7. 预览生成的文件，可返回修改或按“完成”生成文件。"));
    for (QPlainTextEdit* d : {Txt_Desc_Asm, Txt_Desc_C}) {
        d->setReadOnly(true);
        v->addWidget(d);
    }
    NameFilter(Txt_FileName, false, true);
    for (QRadioButton* r : {Rad_Asm, Rad_C})
        connect(r, &QRadioButton::clicked, this, [this, r] { SetKind(r == Rad_C ? 1 : 0); });
}

int TFrame_Step_0::Kind() const {
    return Rad_Asm->isChecked() ? 0 : 1;
}

void TFrame_Step_0::SetKind(int kind) {
    (kind != 0 ? Rad_C : Rad_Asm)->setChecked(true);
    Txt_ExtFileName->setText(QString(kind != 0 ? ".c" : ".asm").mid(1));
    Txt_Desc_C->setVisible(kind != 0);
    Txt_Desc_Asm->setVisible(kind == 0);
}

std::string TFrame_Step_0::FileName() const {
    return plugin::Trim(G(Txt_FileName->text()));
}

// ---- step 1 ---------------------------------------------------------------------

TFrame_Step_1::TFrame_Step_1(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_1");
    auto* v = new QVBoxLayout(this);
    Page = Named(new QTabWidget(this), "Page");
    v->addWidget(Page);
    static const char* kSheets[] = {"外部中断0 ", "定时器0 ", "外部中断1 ", "定时器1 ", "串行口 "};
    static const char* kKeys[] = {"Int0", "Time0", "Int1", "Time1", "Serial"};
    for (int x = 0; x < kSourceCount; ++x) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QString("Sheet_") + kKeys[x]);
        auto* grid = new QGridLayout(sheet);
        Source& s = src[x];
        s.init = Named(new QCheckBox(U("产生初始化程序"), sheet), "");
        s.init->setObjectName(QString("Chk_%1_Init").arg(kKeys[x]));
        s.routing = new QCheckBox(U("产生中断服务程序"), sheet);
        s.routing->setObjectName(QString("Chk_%1_Routing").arg(kKeys[x]));
        s.regGroup = new QComboBox(sheet);
        s.regGroup->setObjectName(QString("Cmb_%1_RegGroup").arg(kKeys[x]));
        s.regGroup->addItems({"default", "0", "1", "2", "3"});
        s.regGroupLabel = new QLabel(U("使用寄存器组"), sheet);
        auto* prio = new QGroupBox(sheet);
        auto* pl = new QHBoxLayout(prio);
        s.priorityLow = new QRadioButton(U("低优先级"), prio);
        s.priorityLow->setObjectName(QString("Rad_%1_priority_Low").arg(kKeys[x]));
        s.priorityHigh = new QRadioButton(U("高优先级"), prio);
        s.priorityHigh->setObjectName(QString("Rad_%1_priority_High").arg(kKeys[x]));
        s.priorityLow->setChecked(true);
        pl->addWidget(s.priorityLow);
        pl->addWidget(s.priorityHigh);
        grid->addWidget(s.init, 0, 0);
        grid->addWidget(s.routing, 0, 1);
        grid->addWidget(s.regGroupLabel, 1, 0);
        grid->addWidget(s.regGroup, 1, 1);
        grid->addWidget(prio, 2, 0, 1, 2);
        auto routingRule = [this, x] {
            Source& s = src[x];
            Colour(s.regGroup, s.routing->isChecked());
            Colour(s.regGroupLabel, s.routing->isChecked());
            s.priorityLow->setEnabled(s.routing->isChecked());
            s.priorityHigh->setEnabled(s.routing->isChecked());
        };
        connect(s.routing, &QCheckBox::toggled, this, routingRule);
        routingRule();
        if (x == kTime1) s.priorityLow->setEnabled(true), s.priorityHigh->setEnabled(true);

        if (x == kInt0 || x == kInt1) {
            auto* trig = new QGroupBox(sheet);
            auto* tl = new QHBoxLayout(trig);
            auto* low = new QRadioButton(U("低电平触发"), trig);
            auto* down = new QRadioButton(U("下降沿触发"), trig);
            low->setObjectName(QString("Rad_%1_LowExec").arg(kKeys[x]));
            down->setObjectName(QString("Rad_%1_DownExec").arg(kKeys[x]));
            low->setChecked(true);
            tl->addWidget(low);
            tl->addWidget(down);
            grid->addWidget(trig, 3, 0, 1, 2);
            (x == kInt0 ? Rad_Int0_LowExec : Rad_Int1_LowExec) = low;
            (x == kInt0 ? Rad_Int0_DownExec : Rad_Int1_DownExec) = down;
            auto rule = [low, down, this, x] {
                low->setEnabled(src[x].init->isChecked());
                down->setEnabled(src[x].init->isChecked());
            };
            connect(s.init, &QCheckBox::toggled, this, rule);
            rule();
        } else if (x == kTime0 || x == kTime1) {
            Timer& t = timer[x == kTime0 ? 0 : 1];
            const QString n = x == kTime0 ? "0" : "1";
            t.modelLabel = new QLabel(U("工作模式"), sheet);
            t.model = new QComboBox(sheet);
            t.model->setObjectName(QString("Cmb_%1_Model").arg(kKeys[x]));
            t.model->addItems({U("模式0：13位定时器/计数器方式"), U("模式1：16位定时器/计数器方式"),
                               U("模式2：8位自动重装定时器/计数器方式"),
                               U("模式3：2个8位定时器/计数器方式")});
            t.time = new QRadioButton(U("定时器"), sheet);
            t.time->setObjectName("Rad_Timer" + n + "_Time");
            t.count = new QRadioButton(U("计数器"), sheet);
            t.count->setObjectName("Rad_Timer" + n + "_Count");
            t.time->setChecked(true);
            auto* kind = new QButtonGroup(sheet);
            kind->addButton(t.time);
            kind->addButton(t.count);
            t.gate = new QCheckBox(U("门控使能"), sheet);
            t.gate->setObjectName("Chk_Timer" + n + "_Gate");
            t.gate->setChecked(true);
            grid->addWidget(t.modelLabel, 3, 0);
            grid->addWidget(t.model, 3, 1);
            grid->addWidget(t.time, 4, 0);
            grid->addWidget(t.count, 4, 1);
            grid->addWidget(t.gate, 5, 0);
            auto rule = [&t, this, x] {
                const bool on = src[x].init->isChecked();
                t.time->setEnabled(on);
                t.count->setEnabled(on);
                t.gate->setEnabled(on);
                Colour(t.model, on);
                Colour(t.modelLabel, on);
            };
            connect(s.init, &QCheckBox::toggled, this, rule);
            rule();
        } else {
            auto* modelLabel = Named(new QLabel(U("工作模式"), sheet), "Lab_Serial_Model");
            Cmb_Serial_Model = Named(new QComboBox(sheet), "Cmb_Serial_Model");
            Cmb_Serial_Model->addItems({U("模式0: 8位同步移位寄存器方式,波特率等于fosc/12"),
                                        U("模式1: 10位异步通讯方式,波特率软件设定"),
                                        U("模式2: 11位异步通讯方式,固定波特率等于fosc/32或fosc/64"),
                                        U("模式3: 11位异步通讯方式,波特率软件设定")});
            Chk_Serial_Receive = Named(new QCheckBox(U("允许接收"), sheet), "Chk_Serial_Receive");
            Chk_Serial_Host = Named(new QCheckBox(U("多机通讯"), sheet), "Chk_Serial_Host");
            Chk_Serial_BaudDouble = Named(new QCheckBox(U("波特率加倍"), sheet), "Chk_Serial_BaudDouble");
            Chk_Serial_BaudMaker =
                Named(new QCheckBox(U("定时器1为波特率发生器"), sheet), "Chk_Serial_BaudMaker");
            Txt_Serial_LoadValue = Named(new kiv::plugin::THexEdit(sheet), "Txt_Serial_LoadValue");
            Txt_Serial_LoadValue->SetValueType(kiv::plugin::vtByte);
            Txt_Serial_LoadValue->setText("FF");
            UD_Serial_LoadValue = Named(new kiv::ui::UpDown(sheet, 0, 255), "UD_Serial_LoadValue");
            UD_Serial_LoadValue->setWrapping(false);
            UD_Serial_LoadValue->setValue(255);
            auto* rates = new QGroupBox(sheet);
            auto* rl = new QHBoxLayout(rates);
            static const char* kRates[] = {"11.0592MHz", "22.1184MHz", "12MHz", "24MHz", "其它"};
            for (int k = 0; k < 5; ++k) {
                Rad_Serial_Rate[k] = new QRadioButton(U(kRates[k]), rates);
                Rad_Serial_Rate[k]->setObjectName(QString("Rad_Serial_Rate%1").arg(k + 1));
                rl->addWidget(Rad_Serial_Rate[k]);
            }
            Rad_Serial_Rate[0]->setChecked(true);
            Txt_Serial_InputBaud = Named(new QLineEdit("11.0592", sheet), "Txt_Serial_InputBaud");
            Txt_Serial_Baud = Named(new QLineEdit("921600", sheet), "Txt_Serial_Baud");
            Txt_Serial_Baud->setReadOnly(true);
            grid->addWidget(modelLabel, 3, 0);
            grid->addWidget(Cmb_Serial_Model, 3, 1, 1, 3);
            grid->addWidget(Chk_Serial_Receive, 4, 0);
            grid->addWidget(Chk_Serial_Host, 4, 1);
            grid->addWidget(Chk_Serial_BaudDouble, 4, 2);
            // The long check box spans two columns, so the mode list keeps the width its texts need.
            grid->addWidget(Chk_Serial_BaudMaker, 5, 0, 1, 2);
            grid->addWidget(Named(new QLabel(U("定时器1重装值"), sheet), "Lab_Serial_Title3"), 5, 2);
            auto* reload = new QHBoxLayout;
            reload->addWidget(Txt_Serial_LoadValue);
            reload->addWidget(UD_Serial_LoadValue);
            grid->addLayout(reload, 5, 3);
            grid->addWidget(rates, 6, 0, 1, 4);
            grid->addWidget(Txt_Serial_InputBaud, 7, 0);
            grid->addWidget(new QLabel("MHz", sheet), 7, 1);
            grid->addWidget(new QLabel(U("波特率"), sheet), 8, 0);
            grid->addWidget(Txt_Serial_Baud, 8, 1);
            grid->addWidget(new QLabel("bps", sheet), 8, 2);
            kiv::ui::InstallKeyFilter(Txt_Serial_InputBaud, [](QChar& key) {
                if (!(key.isDigit() && key.unicode() < 128) && key != '.') key = QChar();
            });
            connect(s.init, &QCheckBox::toggled, this, [this] { UpdateSerial(); });
            connect(Cmb_Serial_Model, &QComboBox::currentIndexChanged, this, [this] {
                UpdateSerial();
                RecomputeBaud();
            });
            connect(Chk_Serial_BaudMaker, &QCheckBox::clicked, this, [this] {
                UpdateSerial();
                if (!Chk_Serial_BaudMaker->isChecked()) return;
                src[kTime1].init->setChecked(true);
                timer[1].model->setCurrentIndex(2);
                timer[1].time->setChecked(true);
                timer[1].gate->setChecked(false);
            });
            for (int k = 0; k < 5; ++k)
                connect(Rad_Serial_Rate[k], &QRadioButton::clicked, this, [this, k] {
                    if (const char* text = CrystalText(k)) Txt_Serial_InputBaud->setText(text);
                    UpdateSerial();
                });
            connect(Chk_Serial_BaudDouble, &QCheckBox::toggled, this, [this] { RecomputeBaud(); });
            connect(Txt_Serial_InputBaud, &QLineEdit::textChanged, this, [this] { RecomputeBaud(); });
            connect(Txt_Serial_LoadValue, &QLineEdit::textChanged, this, [this] {
                if (reentry_) return;
                reentry_ = true;
                const std::string t = plugin::Trim(G(Txt_Serial_LoadValue->text()));
                UD_Serial_LoadValue->setValue(t.empty() ? 0 : plugin::HexStrToInt(t) & 0xFF);
                RecomputeBaud();
                reentry_ = false;
            });
            UD_Serial_LoadValue->SetVeto([this](int, int proposed) { return proposed <= 255; });
            connect(UD_Serial_LoadValue, &QSpinBox::valueChanged, this, [this](int value) {
                if (reentry_) return;
                reentry_ = true;
                Txt_Serial_LoadValue->setText(QString("%1").arg(value, 2, 16, QChar('0')).toUpper());
                RecomputeBaud();
                reentry_ = false;
            });
            UpdateSerial();
        }
        grid->setRowStretch(9, 1);
        Page->addTab(sheet, U(kSheets[x]));
    }
}

void TFrame_Step_1::UpdateSerial() {
    SerialState st;
    st.init = src[kSerial].init->isChecked();
    st.mode = Cmb_Serial_Model->currentIndex();
    st.baudMaker = Chk_Serial_BaudMaker->isChecked();
    st.otherCrystal = Rad_Serial_Rate[4]->isChecked();
    const SerialEnabling e = SerialControls(st);
    Colour(Cmb_Serial_Model, e.modeList);
    Chk_Serial_Receive->setEnabled(e.receive);
    Chk_Serial_Host->setEnabled(e.multiprocessor);
    Chk_Serial_BaudDouble->setEnabled(e.baudDouble);
    for (QRadioButton* r : Rad_Serial_Rate)
        r->setEnabled(e.crystalRadios);
    Chk_Serial_BaudMaker->setEnabled(e.baudMaker);
    Txt_Serial_InputBaud->setReadOnly(!st.init);
    QPalette p = Txt_Serial_InputBaud->palette();
    p.setColor(QPalette::Base, e.crystalWhite ? Qt::white : palette().color(QPalette::Button));
    Txt_Serial_InputBaud->setPalette(p);
    Txt_Serial_LoadValue->setReadOnly(!e.reloadEditable);
    QPalette r = Txt_Serial_LoadValue->palette();
    r.setColor(QPalette::Base, e.reloadEditable ? Qt::white : palette().color(QPalette::Button));
    Txt_Serial_LoadValue->setPalette(r);
    UD_Serial_LoadValue->setEnabled(e.reloadEditable);
}

void TFrame_Step_1::RecomputeBaud() {
    Txt_Serial_Baud->setText(
        QString::number(BaudRate(G(Txt_Serial_InputBaud->text()), G(Txt_Serial_LoadValue->text()),
                                 Cmb_Serial_Model->currentIndex(), Chk_Serial_BaudDouble->isChecked())));
}

void TFrame_Step_1::Read(Settings& s) const {
    for (int x = 0; x < kSourceCount; ++x) {
        s.sources[x].program = src[x].init->isChecked();
        s.sources[x].routing = src[x].routing->isChecked();
        s.sources[x].regGroup = src[x].regGroup->currentIndex();
        s.sources[x].priority = src[x].priorityHigh->isChecked() ? 0 : 1;
    }
    s.int0Trig = Rad_Int0_LowExec->isChecked() ? 0 : 1;
    s.int1Trig = Rad_Int1_LowExec->isChecked() ? 0 : 1;
    for (int k = 0; k < 2; ++k) {
        TimerSettings& t = k == 0 ? s.time0 : s.time1;
        t.model = std::max(0, timer[k].model->currentIndex());
        t.type = timer[k].time->isChecked() ? 0 : 1;
        t.gate = timer[k].gate->isChecked();
    }
    s.serialSCON = SerialSCON(Cmb_Serial_Model->currentIndex(), Chk_Serial_Receive->isChecked(),
                              Chk_Serial_Host->isChecked());
    s.serialDoubleBaud = Chk_Serial_BaudDouble->isChecked();
    s.serialLoadValue = plugin::Trim(G(Txt_Serial_LoadValue->text()));
    s.serialBaudMaker = Chk_Serial_BaudMaker->isChecked();
}

// ---- step 2, assembly --------------------------------------------------------------

TFrame_Step_2_0::TFrame_Step_2_0(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_2_0");
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading("汇编程序设置", this));
    Chk_Include_MainCode = Named(new QCheckBox(U("产生复位程序代码"), this), "Chk_Include_MainCode");
    v->addWidget(Chk_Include_MainCode);
    auto* setRow = new QHBoxLayout;
    Chk_Include_Set = Named(new QCheckBox(U("汇编控制 SET"), this), "Chk_Include_Set");
    Txt_Include_Set = Named(new QLineEdit(this), "Txt_Include_Set");
    setRow->addWidget(Chk_Include_Set);
    setRow->addWidget(new QLabel(U("参数"), this));
    setRow->addWidget(Txt_Include_Set);
    setRow->addWidget(new QLabel(U("(以逗号分隔)"), this));
    v->addLayout(setRow);
    auto* resetRow = new QHBoxLayout;
    Chk_Include_ReSet = Named(new QCheckBox(U("汇编控制 RESET"), this), "Chk_Include_ReSet");
    Txt_Include_ReSet = Named(new QLineEdit(this), "Txt_Include_ReSet");
    resetRow->addWidget(Chk_Include_ReSet);
    resetRow->addWidget(new QLabel(U("参数"), this));
    resetRow->addWidget(Txt_Include_ReSet);
    resetRow->addWidget(new QLabel(U("(以逗号分隔)"), this));
    v->addLayout(resetRow);
    Chk_Include_Marco = Named(new QCheckBox(U("定义宏"), this), "Chk_Include_Marco");
    v->addWidget(Chk_Include_Marco);
    auto* macroRow = new QHBoxLayout;
    TView_Marco = Named(new kiv::ui::TreeList(this), "TView_Marco");
    TView_Marco->AddColumn("Column_Marco_Name", U("宏名"), 150);
    TView_Marco->AddColumn("Column_Marco_Para", U("参数"), 250);
    TView_Marco->setRootIsDecorated(false);
    macroRow->addWidget(TView_Marco);
    auto* buttons = new QVBoxLayout;
    Cmd_Code_New = Named(new QPushButton(U("添加(&A)"), this), "Cmd_Code_New");
    Cmd_Code_Delete = Named(new QPushButton(U("删除(&D)"), this), "Cmd_Code_Delete");
    Cmd_Code_Modify = Named(new QPushButton(U("修改(&M)"), this), "Cmd_Code_Modify");
    for (QPushButton* b : {Cmd_Code_New, Cmd_Code_Delete, Cmd_Code_Modify})
        buttons->addWidget(b);
    buttons->addStretch();
    macroRow->addLayout(buttons);
    v->addLayout(macroRow);
    v->addWidget(Heading("嵌入文件设置", this));
    auto* sfrRow = new QHBoxLayout;
    Chk_Include_SFR = Named(new QCheckBox(U("嵌入SFR定义文件"), this), "Chk_Include_SFR");
    Cmb_Include_SFR = Named(new QComboBox(this), "Cmb_Include_SFR");
    Cmb_Include_SFR->addItems({"REG51.INC", "REG52.INC"});
    sfrRow->addWidget(Chk_Include_SFR);
    sfrRow->addWidget(new QLabel(U("选择SFR定义文件"), this));
    sfrRow->addWidget(Cmb_Include_SFR);
    v->addLayout(sfrRow);
    Chk_Include_Inc = Named(new QCheckBox(U("产生同名的嵌入(INC)文件"), this), "Chk_Include_Inc");
    Chk_Include_Inc->setChecked(true);
    v->addWidget(Chk_Include_Inc);
    for (QLineEdit* e : {Txt_Include_Set, Txt_Include_ReSet})
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(pos);
        });
    for (QCheckBox* c : {Chk_Include_SFR, Chk_Include_Set, Chk_Include_ReSet, Chk_Include_Marco})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(Cmd_Code_New, &QPushButton::clicked, this, [this] { AddMacro(); });
    connect(Cmd_Code_Modify, &QPushButton::clicked, this, [this] { ModifyMacro(); });
    connect(Cmd_Code_Delete, &QPushButton::clicked, this, [this] {
        if (auto* item = TView_Marco->FocusedNode()) delete item;
        UpdateEnabling();
    });
    connect(TView_Marco, &QTreeWidget::itemDoubleClicked, this, [this] { ModifyMacro(); });
    UpdateEnabling();
}

void TFrame_Step_2_0::UpdateEnabling() {
    Colour(Cmb_Include_SFR, Chk_Include_SFR->isChecked());
    Colour(Txt_Include_Set, Chk_Include_Set->isChecked());
    Colour(Txt_Include_ReSet, Chk_Include_ReSet->isChecked());
    const bool macros = Chk_Include_Marco->isChecked();
    Colour(TView_Marco, macros);
    Cmd_Code_New->setEnabled(macros);
    Cmd_Code_Delete->setEnabled(macros && TView_Marco->topLevelItemCount() > 0);
    Cmd_Code_Modify->setEnabled(macros && TView_Marco->topLevelItemCount() > 0);
}

void TFrame_Step_2_0::AddMacro() {
    TFrm_MarcoInfo form(this, false);
    while (true) {
        const int result = form.ShowModal();
        if (result != kiv::ui::mrOk && result != kiv::ui::mrYes) break;
        std::vector<std::string> names = otherNames;
        for (int k = 0; k < TView_Marco->topLevelItemCount(); ++k)
            names.push_back(G(TView_Marco->topLevelItem(k)->text(0)));
        const NameProblem problem = CheckAsmName(form.Name(), names);
        if (problem != NameProblem::None) {
            Refuse(&form, NameProblemText(NameKind::Macro, problem, form.Name()));
            form.Txt_Marco_Name->setFocus();
            continue;
        }
        TView_Marco->AddNode({kiv::ui::FromGbk(form.Name()), kiv::ui::FromGbk(form.Para())});
        if (result == kiv::ui::mrYes) break;
        form.Txt_Marco_Name->clear();
        form.Txt_Marco_Para->clear();
    }
    UpdateEnabling();
}

void TFrame_Step_2_0::ModifyMacro() {
    QTreeWidgetItem* row = TView_Marco->FocusedNode();
    if (!row || !Chk_Include_Marco->isChecked()) return;
    TFrm_MarcoInfo form(this, true);
    form.Txt_Marco_Name->setText(row->text(0).trimmed());
    form.Txt_Marco_Para->setText(row->text(1).trimmed());
    while (form.ShowModal() == kiv::ui::mrOk) {
        std::vector<std::string> names = otherNames;
        for (int k = 0; k < TView_Marco->topLevelItemCount(); ++k)
            if (TView_Marco->topLevelItem(k) != row)
                names.push_back(G(TView_Marco->topLevelItem(k)->text(0)));
        const NameProblem problem = CheckAsmName(form.Name(), names);
        if (problem != NameProblem::None) {
            Refuse(&form, NameProblemText(NameKind::Macro, problem, form.Name()));
            form.Txt_Marco_Name->setFocus();
            continue;
        }
        row->setText(0, kiv::ui::FromGbk(form.Name()));
        row->setText(1, kiv::ui::FromGbk(form.Para()));
        break;
    }
}

void TFrame_Step_2_0::Read(Settings& s) const {
    s.asmIncludeSFR = Chk_Include_SFR->isChecked();
    s.asmSFRName = G(Cmb_Include_SFR->currentText());
    s.includeInc = Chk_Include_Inc->isChecked();
    s.mainCode = Chk_Include_MainCode->isChecked();
    s.includeSet = Chk_Include_Set->isChecked();
    s.setText = plugin::Trim(G(Txt_Include_Set->text()));
    s.includeReSet = Chk_Include_ReSet->isChecked();
    s.reSetText = plugin::Trim(G(Txt_Include_ReSet->text()));
    s.defineMacro = Chk_Include_Marco->isChecked();
    s.macros.clear();
    for (int k = 0; k < TView_Marco->topLevelItemCount(); ++k)
        s.macros.push_back(
            {G(TView_Marco->topLevelItem(k)->text(0)), G(TView_Marco->topLevelItem(k)->text(1))});
}

// ---- step 2, C -------------------------------------------------------------------------

TFrame_Step_2_1::TFrame_Step_2_1(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_2_1");
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading("C程序设置", this));
    static const char* kTexts[kStdHeaderCount] = {
        "标准输入输出(STDIO.H)", "数学运算(MATH.H)",     "字符函数(CTYPE.H)",
        "串操作函数(STRING.H)",  "标准库函数(STDLIB.H)", "绝对地址访问(ABSACC.H)",
        "内部函数(INTRINS.H)",   "内部参数表(STDARG.H)", "全程跳转(SETJMP.H)"};
    auto* grid = new QGridLayout;
    for (int k = 0; k < kStdHeaderCount; ++k) {
        Chk_Template_H[k] = new QCheckBox(U(kTexts[k]), this);
        Chk_Template_H[k]->setObjectName(QString("Chk_Template_H_%1").arg(k + 2));
        grid->addWidget(Chk_Template_H[k], k / 3, k % 3);
    }
    v->addLayout(grid);
    v->addWidget(Heading("头文件设置", this));
    auto* sfrRow = new QHBoxLayout;
    Chk_Include_SFR = Named(new QCheckBox(U("嵌入SFR定义文件"), this), "Chk_Include_SFR");
    Chk_Include_SFR->setChecked(true);
    Cmb_Include_SFR = Named(new QComboBox(this), "Cmb_Include_SFR");
    Cmb_Include_SFR->addItems({"REG51.H", "REG52.H"});
    sfrRow->addWidget(Chk_Include_SFR);
    sfrRow->addWidget(new QLabel(U("选择SFR定义文件"), this));
    sfrRow->addWidget(Cmb_Include_SFR);
    v->addLayout(sfrRow);
    Chk_Include_H = Named(new QCheckBox(U("产生同名的头文件"), this), "Chk_Include_H");
    Chk_Include_H->setChecked(true);
    v->addWidget(Chk_Include_H);
    v->addStretch();
    connect(Chk_Include_SFR, &QCheckBox::toggled, this, [this](bool on) { Colour(Cmb_Include_SFR, on); });
    Colour(Cmb_Include_SFR, true);
}

void TFrame_Step_2_1::Read(Settings& s) const {
    s.cIncludeSFR = Chk_Include_SFR->isChecked();
    s.cSFRName = G(Cmb_Include_SFR->currentText());
    s.includeH = Chk_Include_H->isChecked();
    for (int k = 0; k < kStdHeaderCount; ++k)
        s.stdHeaders[k] = Chk_Template_H[k]->isChecked();
}

// ---- step 3, segments ----------------------------------------------------------------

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
        auto update = [this, k, del, mod] {
            del->setEnabled(lists[k]->topLevelItemCount() > 0);
            mod->setEnabled(lists[k]->topLevelItemCount() > 0);
        };
        connect(lists[k]->model(), &QAbstractItemModel::rowsInserted, this, update);
        connect(lists[k]->model(), &QAbstractItemModel::rowsRemoved, this, update);
        update();
        Page_Segment->addTab(sheet, U(kSheets[k]));
    }
    v->addWidget(Page_Segment);
    // Five captions share the step's width: a narrower margin beside each.
    auto* tabs = new NarrowTabs;
    tabs->setParent(this);
    Page_Segment->tabBar()->setStyle(tabs);
}

std::vector<std::string> TFrame_Step_3_0::AllNames() const {
    std::vector<std::string> names = macroNames;
    for (auto* list : lists)
        for (int k = 0; k < list->topLevelItemCount(); ++k)
            names.push_back(G(list->topLevelItem(k)->text(0)));
    return names;
}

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
        working.name.clear();
    }
}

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

void TFrame_Step_3_0::DeleteSegment() {
    if (QTreeWidgetItem* row = lists[Page_Segment->currentIndex()]->FocusedNode()) delete row;
}

void TFrame_Step_3_0::Read(Settings& s) const {
    for (int t = 0; t < kSegmentTypes; ++t) {
        s.segments[t].clear();
        for (int k = 0; k < lists[t]->topLevelItemCount(); ++k) {
            QTreeWidgetItem* row = lists[t]->topLevelItem(k);
            s.segments[t].push_back({G(row->text(0)), t == kSegBit ? "" : G(row->text(1))});
        }
    }
}

// ---- step 3, functions and variables ----------------------------------------------------

namespace {
enum { kColCaption = 0, kColType, kColName, kColPara, kColFlag };
}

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

void TFrame_Step_3_1::SetFileName(const QString& name) {
    root->setText(kColName, name);
    Redraw();
}

// The caption column shows each row as C would declare it.
void TFrame_Step_3_1::Redraw() {
    root->setText(kColCaption, root->text(kColName));
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) {
        for (int k = 0; k < node->childCount(); ++k) {
            QTreeWidgetItem* row = node->child(k);
            const int type = row->text(kColType).toInt();
            if (row->text(kColFlag) == "1") {
                const QString params = row->text(kColPara).trimmed();
                row->setText(kColCaption,
                             QString("%1 %2%3").arg(kFunctionTypes[type], row->text(kColName),
                                                    params.isEmpty() ? "(void)" : "(" + params + ")"));
            } else {
                row->setText(kColCaption, QString("%1 %2").arg(kVariableTypes[type], row->text(kColName)));
            }
            walk(row);
        }
    };
    walk(root);
    TView_Function->expandAll();
    Cmd_Function_Delete->setEnabled(root->childCount() > 0);
    Cmd_Function_Modify->setEnabled(root->childCount() > 0);
}

namespace {
std::vector<std::string> NamesOfKind(QTreeWidgetItem* parent, const QString& flag, QTreeWidgetItem* except) {
    std::vector<std::string> names;
    for (int k = 0; k < parent->childCount(); ++k)
        if (parent->child(k)->text(kColFlag) == flag && parent->child(k) != except)
            names.push_back(G(parent->child(k)->text(kColName)));
    return names;
}
} // namespace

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
        TView_Function->AddNode(
            {"", QString::number(form.Type()), kiv::ui::FromGbk(form.Name()), form.Txt_Para->text(), "1"},
            root);
        Redraw();
        if (result == kiv::ui::mrYes) break;
        form.Txt_Name->clear();
        form.Txt_Para->clear();
    }
}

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
        parent->insertChild(0, row);
        Redraw();
        if (result == kiv::ui::mrYes) break;
        form.Txt_Name->clear();
    }
}

void TFrame_Step_3_1::ModifyRow() {
    QTreeWidgetItem* row = TView_Function->FocusedNode();
    if (!row || row == root) return;
    const bool function = row->text(kColFlag) == "1";
    TFrm_FunctionInfo form(this, true, !function);
    form.SetType(row->text(kColType).toInt());
    form.Txt_Name->setText(row->text(kColName));
    if (function) form.Txt_Para->setText(row->text(kColPara));
    while (form.ShowModal() == kiv::ui::mrOk) {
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

void TFrame_Step_3_1::DeleteRow() {
    QTreeWidgetItem* row = TView_Function->FocusedNode();
    if (row && row != root) delete row;
    Redraw();
}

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

// ---- step 4 -----------------------------------------------------------------------------

TFrame_Step_4::TFrame_Step_4(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_4");
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading("文件预览", this));
    Lab_Title_1 = Named(new QLabel("A.C", this), "Lab_Title_1");
    Memo_Code = Named(new QPlainTextEdit(this), "Memo_Code");
    Lab_Title_2 = Named(new QLabel("A.H", this), "Lab_Title_2");
    Memo_Head = Named(new QPlainTextEdit(this), "Memo_Head");
    for (QPlainTextEdit* m : {Memo_Code, Memo_Head}) {
        m->setReadOnly(true);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setFixedWidth(510);
    }
    v->addWidget(Lab_Title_1);
    v->addWidget(Memo_Code, 3);
    v->addWidget(Lab_Title_2);
    v->addWidget(Memo_Head, 2);
}

// ---- the wizard -------------------------------------------------------------------------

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
    for (QFrame* f : findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        if (f->objectName().startsWith("FFrame_Step_")) f->hide();
    step_ = index;
    if (index == 3) {
        FFrame_Step_3_1->SetFileName(kiv::ui::FromGbk(FFrame_Step_0->FileName()));
        // Segment and macro names share one name space.
        std::vector<std::string> macros;
        for (int k = 0; k < FFrame_Step_2_0->TView_Marco->topLevelItemCount(); ++k)
            macros.push_back(G(FFrame_Step_2_0->TView_Marco->topLevelItem(k)->text(0)));
        FFrame_Step_3_0->macroNames = macros;
    }
    if (index == 2) FFrame_Step_2_0->otherNames = FFrame_Step_3_0->AllNames();
    FrameOf(index)->show();
    setWindowTitle(U("新建文件向导-第%1步").arg(index + 1));
    Cmd_Pre->setEnabled(index != 0);
    Cmd_Next->setEnabled(index != 4);
    Cmd_Finish->setEnabled(true);
}

std::string TFrm_NewFile::CodeFileName() const {
    return kiv::scaffold::CodeFileName(CurrentSettings());
}

std::string TFrm_NewFile::HeadFileName() const {
    return kiv::scaffold::HeadFileName(CurrentSettings());
}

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
    case SettingsProblem::Macro:
        FFrame_Step_2_0->TView_Marco->SetFocusedNode(FFrame_Step_2_0->TView_Marco->topLevelItem(p.row));
        focus = FFrame_Step_2_0->TView_Marco;
        break;
    case SettingsProblem::Segment: {
        kiv::ui::TreeList* list = FFrame_Step_3_0->lists[p.list];
        FFrame_Step_3_0->Page_Segment->setCurrentIndex(p.list);
        list->SetFocusedNode(list->topLevelItem(p.row));
        focus = list;
        break;
    }
    case SettingsProblem::CRow: {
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
    FFrame_Step_4->Memo_Head->clear();
    if (HeaderWanted(s)) {
        FFrame_Step_4->Lab_Title_2->setText(kiv::ui::FromGbk(kiv::scaffold::HeadFileName(s)));
        FFrame_Step_4->Memo_Head->setPlainText(text(generated_.head));
    } else {
        FFrame_Step_4->Lab_Title_2->clear();
    }
}

void TFrm_NewFile::Cmd_NextClick() {
    if (!Validate(false) || step_ >= 4) return;
    SetStepIndex(step_ + 1);
    if (step_ == 4) Generate();
}

void TFrm_NewFile::Cmd_PreClick() {
    if (step_ > 0) SetStepIndex(step_ - 1);
}

void TFrm_NewFile::Cmd_FinishClick() {
    if (!Validate(true)) return;
    Generate();
    const Settings s = CurrentSettings();
    for (const std::string& path : TargetPaths(folder_, s)) {
        struct stat st {};
        if (kiv::SysLstat(path, &st) != 0) continue;
        const std::string text = G(U("文件“%1”已存在，是否覆盖？").arg(kiv::ui::FromGbk(path)));
        if (kiv::ui::Interaction().MessageBox(this, text, G(U("询问")), MB_OKCANCEL | MB_ICONQUESTION) !=
            IDOK)
            return;
    }
    std::string error;
    if (!WriteGenerated(folder_, s, generated_, &error)) {
        kiv::ui::Interaction().MessageBox(this, error, G(U("错误")), MB_OK | MB_ICONERROR);
        return;
    }
    headWritten_ = HeaderWanted(s);
    setModalResult(kiv::ui::mrOk);
}

} // namespace kiv::scaffold
