/*
 * Builds one tab for each interrupt source, with common rows first and then those for an external
 * interrupt, a timer or the serial port. Ticking a source's options enables the controls that
 * depend on them through small rules, which also run once while the tab is built. On the serial
 * tab, UpdateSerial applies the enabling and RecomputeBaud shows the rate, while the hex box and
 * the spin box mirror each other under the guard reentry_. Read finally turns all controls into
 * Settings, including those that are disabled.
 */
#include "plugins/newfile/WizardForms.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/ui/KeyFilter.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/newfile/StepRules.h"
#include "plugins/newfile/WizardControls.h"

namespace kiv::scaffold {

namespace {

// Indexed by the source number and used in the controls' object names, so the order must match
// that of the source constants and of the tab captions.
const char* const kSheetKeys[] = {"Int0", "Time0", "Int1", "Time1", "Serial"};

} // namespace

TFrame_Step_1::TFrame_Step_1(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_1");
    auto* v = new QVBoxLayout(this);
    Page = Named(new QTabWidget(this), "Page");
    v->addWidget(Page);
    static const char* kSheets[] = {"外部中断0 ", "定时器0 ", "外部中断1 ", "定时器1 ", "串行口 "};
    for (int x = 0; x < kSourceCount; ++x) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QString("Sheet_") + kSheetKeys[x]);
        auto* grid = new QGridLayout(sheet);
        // Comes first because the rows added next connect to the source's init box, which is
        // created here.
        AddSourceRows(x, sheet, grid);
        if (x == kInt0 || x == kInt1) {
            AddTriggerRow(x, sheet, grid);
        } else if (x == kTime0 || x == kTime1) {
            AddTimerRows(x, sheet, grid);
        } else {
            AddSerialRows(sheet, grid);
            // Connected after the serial controls have their starting values, so setting those
            // does not trigger the handlers. UpdateSerial then brings the enabling into line with
            // them.
            ConnectSerial();
            UpdateSerial();
        }
        // The serial tab uses rows up to 8, so row 9 is free on every tab and takes the spare
        // height, keeping the controls at the top.
        grid->setRowStretch(9, 1);
        Page->addTab(sheet, U(kSheets[x]));
    }
}

// The rows every source has: initialisation, service routine, register
// group and priority.
void TFrame_Step_1::AddSourceRows(int x, QWidget* sheet, QGridLayout* grid) {
    Source& s = src[x];
    s.init = Named(new QCheckBox(U("产生初始化程序"), sheet), "");
    s.init->setObjectName(QString("Chk_%1_Init").arg(kSheetKeys[x]));
    s.routing = new QCheckBox(U("产生中断服务程序"), sheet);
    s.routing->setObjectName(QString("Chk_%1_Routing").arg(kSheetKeys[x]));
    s.regGroup = new QComboBox(sheet);
    s.regGroup->setObjectName(QString("Cmb_%1_RegGroup").arg(kSheetKeys[x]));
    // Read stores the index and not the group number: "default" is 0, and register group 2 is
    // index 3.
    s.regGroup->addItems({"default", "0", "1", "2", "3"});
    s.regGroupLabel = new QLabel(U("使用寄存器组"), sheet);
    // Qt makes radio buttons with the same parent exclude one another, so each pair gets its own
    // box. Otherwise choosing a trigger would clear the priority.
    auto* prio = new QGroupBox(sheet);
    auto* pl = new QHBoxLayout(prio);
    s.priorityLow = new QRadioButton(U("低优先级"), prio);
    s.priorityLow->setObjectName(QString("Rad_%1_priority_Low").arg(kSheetKeys[x]));
    s.priorityHigh = new QRadioButton(U("高优先级"), prio);
    s.priorityHigh->setObjectName(QString("Rad_%1_priority_High").arg(kSheetKeys[x]));
    s.priorityLow->setChecked(true);
    pl->addWidget(s.priorityLow);
    pl->addWidget(s.priorityHigh);
    grid->addWidget(s.init, 0, 0);
    grid->addWidget(s.routing, 0, 1);
    grid->addWidget(s.regGroupLabel, 1, 0);
    grid->addWidget(s.regGroup, 1, 1);
    grid->addWidget(prio, 2, 0, 1, 2);
    // The register group and the priority can be chosen while a service routine is to be
    // generated.
    auto routingRule = [this, x] {
        Source& s = src[x];
        Colour(s.regGroup, s.routing->isChecked());
        Colour(s.regGroupLabel, s.routing->isChecked());
        s.priorityLow->setEnabled(s.routing->isChecked());
        s.priorityHigh->setEnabled(s.routing->isChecked());
    };
    connect(s.routing, &QCheckBox::toggled, this, routingRule);
    // toggled is sent on a change and not for the initial state, so the rule is run once by hand.
    routingRule();
    // Must follow the call above, which would otherwise disable the two buttons again. Timer 1's
    // priority can thus be set at the start without a service routine.
    if (x == kTime1) s.priorityLow->setEnabled(true), s.priorityHigh->setEnabled(true);
}

// The external interrupt's trigger: low level or falling edge.
void TFrame_Step_1::AddTriggerRow(int x, QWidget* sheet, QGridLayout* grid) {
    auto* trig = new QGroupBox(sheet);
    auto* tl = new QHBoxLayout(trig);
    auto* low = new QRadioButton(U("低电平触发"), trig);
    auto* down = new QRadioButton(U("下降沿触发"), trig);
    low->setObjectName(QString("Rad_%1_LowExec").arg(kSheetKeys[x]));
    down->setObjectName(QString("Rad_%1_DownExec").arg(kSheetKeys[x]));
    low->setChecked(true);
    tl->addWidget(low);
    tl->addWidget(down);
    grid->addWidget(trig, 3, 0, 1, 2);
    (x == kInt0 ? Rad_Int0_LowExec : Rad_Int1_LowExec) = low;
    (x == kInt0 ? Rad_Int0_DownExec : Rad_Int1_DownExec) = down;
    // The trigger is part of the initialisation, so it can be chosen while that is ticked.
    auto rule = [low, down, this, x] {
        low->setEnabled(src[x].init->isChecked());
        down->setEnabled(src[x].init->isChecked());
    };
    connect(src[x].init, &QCheckBox::toggled, this, rule);
    rule();
}

// The timer's mode, timer or counter, and gate.
void TFrame_Step_1::AddTimerRows(int x, QWidget* sheet, QGridLayout* grid) {
    // timer has two entries, unlike src, so the source number is mapped to 0 or 1 before it is
    // used as an index.
    Timer& t = timer[x == kTime0 ? 0 : 1];
    const QString n = x == kTime0 ? "0" : "1";
    t.modelLabel = new QLabel(U("工作模式"), sheet);
    t.model = new QComboBox(sheet);
    t.model->setObjectName(QString("Cmb_%1_Model").arg(kSheetKeys[x]));
    // The position is the mode number, which Read and the baud-rate handler rely on, so the
    // entries must not be reordered.
    t.model->addItems({U("模式0：13位定时器/计数器方式"), U("模式1：16位定时器/计数器方式"),
                       U("模式2：8位自动重装定时器/计数器方式"), U("模式3：2个8位定时器/计数器方式")});
    t.time = new QRadioButton(U("定时器"), sheet);
    t.time->setObjectName("Rad_Timer" + n + "_Time");
    t.count = new QRadioButton(U("计数器"), sheet);
    t.count->setObjectName("Rad_Timer" + n + "_Count");
    t.time->setChecked(true);
    // The two buttons sit directly on the sheet without a box of their own, and the group makes
    // them exclude each other.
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
    // t refers to an element of the member array, not to a local, so capturing it by reference
    // remains valid after this method returns.
    auto rule = [&t, this, x] {
        const bool on = src[x].init->isChecked();
        t.time->setEnabled(on);
        t.count->setEnabled(on);
        t.gate->setEnabled(on);
        Colour(t.model, on);
        Colour(t.modelLabel, on);
    };
    connect(src[x].init, &QCheckBox::toggled, this, rule);
    rule();
}

// The serial port's mode, flags, reload value, crystal and baud rate.
void TFrame_Step_1::AddSerialRows(QWidget* sheet, QGridLayout* grid) {
    auto* modelLabel = Named(new QLabel(U("工作模式"), sheet), "Lab_Serial_Model");
    Cmb_Serial_Model = Named(new QComboBox(sheet), "Cmb_Serial_Model");
    Cmb_Serial_Model->addItems({U("模式0: 8位同步移位寄存器方式,波特率等于fosc/12"),
                                U("模式1: 10位异步通讯方式,波特率软件设定"),
                                U("模式2: 11位异步通讯方式,固定波特率等于fosc/32或fosc/64"),
                                U("模式3: 11位异步通讯方式,波特率软件设定")});
    Chk_Serial_Receive = Named(new QCheckBox(U("允许接收"), sheet), "Chk_Serial_Receive");
    Chk_Serial_Host = Named(new QCheckBox(U("多机通讯"), sheet), "Chk_Serial_Host");
    Chk_Serial_BaudDouble = Named(new QCheckBox(U("波特率加倍"), sheet), "Chk_Serial_BaudDouble");
    Chk_Serial_BaudMaker = Named(new QCheckBox(U("定时器1为波特率发生器"), sheet), "Chk_Serial_BaudMaker");
    Txt_Serial_LoadValue = Named(new kiv::plugin::THexEdit(sheet), "Txt_Serial_LoadValue");
    Txt_Serial_LoadValue->SetValueType(kiv::plugin::vtByte);
    // The box and the spin box must start with the same value, hex FF being 255, because the
    // handlers that keep them equal are not connected yet.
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
    // Has to agree with the starting values, since the rate is not computed during construction:
    // mode 0 gives the crystal divided by 12, and 11,059,200 / 12 = 921,600.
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
}

void TFrame_Step_1::ConnectSerial() {
    // isDigit also accepts digits of other scripts, such as full-width ones, so the test for codes
    // below 128 limits the box to 0 to 9 and the point. Other keys are replaced by a null
    // character.
    kiv::ui::InstallKeyFilter(Txt_Serial_InputBaud, [](QChar& key) {
        if (!(key.isDigit() && key.unicode() < 128) && key != '.') key = QChar();
    });
    connect(src[kSerial].init, &QCheckBox::toggled, this, [this] { UpdateSerial(); });
    // The mode affects both which controls apply and how the rate is calculated.
    connect(Cmb_Serial_Model, &QComboBox::currentIndexChanged, this, [this] {
        UpdateSerial();
        RecomputeBaud();
    });
    // Ticking the box sets up timer 1 to suit: initialised, mode 2 with its 8-bit automatic
    // reload, counting time and not external pulses, and not gated. Unticking it leaves timer 1 as
    // it is. clicked limits this to the user's own action.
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
            // A crystal without a text of its own leaves the typed frequency in place. A new text
            // reaches RecomputeBaud through the box's textChanged.
            if (const char* text = CrystalText(k)) Txt_Serial_InputBaud->setText(text);
            UpdateSerial();
        });
    connect(Chk_Serial_BaudDouble, &QCheckBox::toggled, this, [this] { RecomputeBaud(); });
    connect(Txt_Serial_InputBaud, &QLineEdit::textChanged, this, [this] { RecomputeBaud(); });
    // Without the guard, setting the spin box would write back into the box being typed in: after
    // a first F the text would at once become 0F.
    connect(Txt_Serial_LoadValue, &QLineEdit::textChanged, this, [this] {
        if (reentry_) return;
        reentry_ = true;
        const std::string t = plugin::Trim(G(Txt_Serial_LoadValue->text()));
        // An empty box counts as 0 without being converted. The mask keeps the low byte, so 1FF
        // becomes FF, or 255, and stays in the spin box's range.
        UD_Serial_LoadValue->setValue(t.empty() ? 0 : plugin::HexStrToInt(t) & 0xFF);
        RecomputeBaud();
        reentry_ = false;
    });
    UD_Serial_LoadValue->SetVeto([this](int, int proposed) { return proposed <= 255; });
    // The same coupling in the other direction. The value is written as two upper-case hex digits,
    // so 10 becomes 0A.
    connect(UD_Serial_LoadValue, &QSpinBox::valueChanged, this, [this](int value) {
        if (reentry_) return;
        reentry_ = true;
        Txt_Serial_LoadValue->setText(QString("%1").arg(value, 2, 16, QChar('0')).toUpper());
        // Called after the text is set, because the calculation reads the hex box and not the spin
        // box.
        RecomputeBaud();
        reentry_ = false;
    });
}

// Collects the state, lets SerialControls decide and applies the answer. It changes no values, so
// it can be called at any time once the serial controls exist.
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
    // palette() gives a read-only reference, so a copy is changed and set again. The grey is taken
    // from this frame's button colour and so follows the theme.
    QPalette p = Txt_Serial_InputBaud->palette();
    p.setColor(QPalette::Base, e.crystalWhite ? Qt::white : palette().color(QPalette::Button));
    Txt_Serial_InputBaud->setPalette(p);
    Txt_Serial_LoadValue->setReadOnly(!e.reloadEditable);
    QPalette r = Txt_Serial_LoadValue->palette();
    r.setColor(QPalette::Base, e.reloadEditable ? Qt::white : palette().color(QPalette::Button));
    Txt_Serial_LoadValue->setPalette(r);
    UD_Serial_LoadValue->setEnabled(e.reloadEditable);
}

// Must be called after a change of crystal, reload value, mode or doubling. Nothing here listens
// to the result box, so writing it starts no further updates.
void TFrame_Step_1::RecomputeBaud() {
    Txt_Serial_Baud->setText(
        QString::number(BaudRate(G(Txt_Serial_InputBaud->text()), G(Txt_Serial_LoadValue->text()),
                                 Cmb_Serial_Model->currentIndex(), Chk_Serial_BaudDouble->isChecked())));
}

// Disabled controls are read as well, so a priority or trigger is present even when its option is
// off; program and routing tell whether it was asked for.
void TFrame_Step_1::Read(Settings& s) const {
    for (int x = 0; x < kSourceCount; ++x) {
        s.sources[x].program = src[x].init->isChecked();
        s.sources[x].routing = src[x].routing->isChecked();
        s.sources[x].regGroup = src[x].regGroup->currentIndex();
        // The number runs against expectation: 0 is high priority and 1 is low.
        s.sources[x].priority = src[x].priorityHigh->isChecked() ? 0 : 1;
    }
    // 0 stands for the low level and 1 for the falling edge.
    s.int0Trig = Rad_Int0_LowExec->isChecked() ? 0 : 1;
    s.int1Trig = Rad_Int1_LowExec->isChecked() ? 0 : 1;
    for (int k = 0; k < 2; ++k) {
        TimerSettings& t = k == 0 ? s.time0 : s.time1;
        // A combo box without a selection gives -1, which is stored as mode 0.
        t.model = std::max(0, timer[k].model->currentIndex());
        // 0 is the timer and 1 is the counter.
        t.type = timer[k].time->isChecked() ? 0 : 1;
        t.gate = timer[k].gate->isChecked();
    }
    // Mode, receive enable and multiprocessor flag are merged into one value here, so they are not
    // kept separately in the settings.
    s.serialSCON = SerialSCON(Cmb_Serial_Model->currentIndex(), Chk_Serial_Receive->isChecked(),
                              Chk_Serial_Host->isChecked());
    s.serialDoubleBaud = Chk_Serial_BaudDouble->isChecked();
    // The reload value is passed on as trimmed text from the hex box, not as the spin box's
    // number.
    s.serialLoadValue = plugin::Trim(G(Txt_Serial_LoadValue->text()));
    s.serialBaudMaker = Chk_Serial_BaudMaker->isChecked();
}

} // namespace kiv::scaffold
