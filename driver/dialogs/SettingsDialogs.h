#pragma once
// The driver's settings windows: the emulator settings dialog with its two
// memory map frames and the add-range dialog, the port settings dialog and
// the power-down status window.
#include "abi/GlobalData.h"
#include "driver/dialogs/EmulatorSettings.h"
#include "driver/dialogs/MemoryMap.h"
#include "platform/ui/Form.h"
#include "platform/ui/WidgetWindow.h"
#include "plugin-common/forms/AddressField.h"
#include "plugin-common/forms/Base0.h"
#include "plugin-common/forms/Base1.h"

#include <QFrame>

#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kiv::ui {
class TreeList;
}

namespace kiv::driver {

class Tq38Driver;

// "添加Map": one range and where it maps to.
class TFrm_Map : public kiv::plugin::TFrm_Base_0 {
    Q_OBJECT
  public:
    TFrm_Map(QWidget* owner, HWND host);
    void Prepare(int valueModel, int inputModel, int hexDisplay, std::uint32_t start, std::uint32_t end);
    bool CheckOk();
    std::uint32_t Start() const { return start_; }
    std::uint32_t End() const { return end_; }
    std::uint32_t Length() const { return end_ - start_ + 1; }
    int Target() const;
    kiv::plugin::AddressField& startField() { return startField_; }
    kiv::plugin::AddressField& endField() { return endField_; }
    QRadioButton* TargetItem(int i) const { return targets_[i]; }

  protected:
    void DoInputModelChange() override;
    QWidget* FirstField() const override;

  private:
    std::uint32_t start_ = 0, end_ = 0xFFFF;
    kiv::plugin::AddressField startField_, endField_;
    QRadioButton* targets_[2];
};

// A memory map as a list of runs (TFrame_MapView_Code, TFrame_MapView_Data).
class TFrame_MapView : public QFrame {
    Q_OBJECT
  public:
    TFrame_MapView(const QString& name, QWidget* parent = nullptr);
    void Attach(GLOBALDATA* p) { p_ = p; }
    void Set_BaseAddr(std::uint32_t base) { map_.SetBaseAddress(base); }
    void Set_ChipRom(std::uint32_t size) { map_.SetChipRom(size); }
    void Set_CanMap(bool can);
    bool _CanMap() const { return canMap_; }
    // Draws every cell grey on white, whether editable or not.
    void SetAlwaysGrey(bool grey) { alwaysGrey_ = grey; }
    // -1 without a selected row, 1 target system, 0 emulator.
    int _Target() const;

    bool Read(Tq38Driver& driver);
    int Write(Tq38Driver& driver);
    // Marks and shows the result; a mark that would need more ranges than
    // the emulator holds is refused with a message.
    bool Mark(int target, std::uint32_t first, std::uint32_t length);
    void Reset(int target);
    void Toggle();
    // The add-range dialog, then the mark; true after OK.
    bool Add();

    MemoryMap& map() { return map_; }
    kiv::ui::TreeList* TView_Map() const { return list_; }

  signals:
    void selectionMoved();

  private:
    void ShowRows();

    GLOBALDATA* p_ = nullptr;
    MemoryMap map_;
    bool canMap_ = true;
    bool alwaysGrey_ = false;
    kiv::ui::TreeList* list_;
};

// "仿真器设置".
class TFrm_EmulatorSet : public kiv::ui::Form {
    Q_OBJECT
  public:
    TFrm_EmulatorSet(Tq38Driver& driver, QWidget* owner = nullptr);
    // Reads the library's CPUs and the emulator's settings; false when a read failed.
    bool Load(GLOBALDATA* p);
    // OK and Apply both run it.
    bool Apply();
    void ChooseCpu(const std::string& key);
    SettingsChoice Choice() const;

    kiv::ui::TreeList* TView_CpuList() const { return cpus_; }
    TFrame_MapView* FFrame_CodeMap() const { return codeMap_; }
    TFrame_MapView* FFrame_DataMap() const { return dataMap_; }
    QCheckBox* Chk_Reset(int i) const { return reset_[i]; }
    QRadioButton* ClockItem(int i) const { return clock_[i]; }
    QRadioButton* ModelItem(int i) const { return model_[i]; }
    QRadioButton* VoltageItem(int i) const { return volt_[i]; }
    QPushButton* Cmd_Apply() const { return apply_; }
    QAction* Action_1() const { return action1_; }
    QAction* Action_3() const { return action3_; }
    QTabWidget* MainPage() const { return pages_; }
    const EmulatorSettings& settings() const { return settings_; }

  private:
    QWidget* NewCpuSheet();
    QWidget* NewClockSheet();
    QWidget* NewModeSheet();
    QWidget* NewOptionsSheet();
    void AddMapSheets();
    QLayout* NewButtons();
    void ConnectCpuList();
    void Changed();
    void ShowClockMemo(int clock);
    void ShowBlock();
    void UpdateMapActions();
    int FocusedCpu() const;

    Tq38Driver& driver_;
    GLOBALDATA* p_ = nullptr;
    EmulatorSettings settings_;
    std::vector<LibraryCpu> cpuRecords_;
    std::string currentKey_;
    bool loading_ = false;
    bool codeMapEditable_ = false;
    QTabWidget* pages_;
    kiv::ui::TreeList* cpus_;
    QPlainTextEdit* cpuDesc_;
    QRadioButton* clock_[5];
    QPlainTextEdit* clockMemo_[5];
    QRadioButton* model_[4];
    QPlainTextEdit* targetDesc_;
    QCheckBox* reset_[3];
    QRadioButton* volt_[2];
    TFrame_MapView* codeMap_;
    TFrame_MapView* dataMap_;
    QPushButton* codeEmulator_;
    QPushButton* newCode_;
    QPushButton* dataEmulator_;
    QPushButton* newData_;
    QPushButton* apply_;
    QAction* action1_;
    QAction* action3_;
};

// "设备驱动设置": USB or one of three parallel ports.
class TFrm_Drive_Config : public kiv::plugin::TFrm_Base_1 {
    Q_OBJECT
  public:
    TFrm_Drive_Config(Tq38Driver& driver, GLOBALDATA* p, QWidget* owner, HWND host);
    void SetItem(int item);
    int Item() const;
    // Tries the other kind of port first, then the chosen kind; false when nothing answered.
    bool Detect();
    QRadioButton* PortItem(int i) const { return items_[i]; }

  private:
    bool DetectUsb();
    bool DetectParallel();
    // The session's own link (interface 1 serial, 0 parallel) is open and
    // the emulator answered its last poll: detection takes it as found and
    // leaves it alone.
    bool LiveLinkAnswers(int interface) const;

    Tq38Driver& driver_;
    GLOBALDATA* p_;
    QRadioButton* items_[4];
};

// "仿真器状态": shown while the target is powered down or idle.
class TFrm_PowerDown : public kiv::plugin::TFrm_Base_1 {
    Q_OBJECT
  public:
    TFrm_PowerDown(Tq38Driver& driver, GLOBALDATA* p, QWidget* owner, HWND host);
    ~TFrm_PowerDown() override;
    HWND hwnd() const { return window_.hwnd(); }
    QPushButton* Cmd_ReSet() const { return reset_; }
    // The Reset button's work; a close that arrives meanwhile is carried out after it.
    void RunReset();

  private:
    void RequestClose();

    Tq38Driver& driver_;
    GLOBALDATA* p_;
    kiv::ui::MessageWindow window_;
    QPushButton* reset_;
    bool inReset_ = false;
    bool closePending_ = false;
};

} // namespace kiv::driver
