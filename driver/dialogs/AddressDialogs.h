#pragma once
// The driver's small modal dialogs that ask for one address (run to, set a
// breakpoint at, go to), a data range (save and load memory files) or a fill
// pattern, and the symbol list that the first two embed.
#include "driver/DebugInfoReader.h"
#include "plugin-common/forms/AddressField.h"
#include "plugin-common/forms/Base0.h"

#include <QAbstractTableModel>
#include <QFrame>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QTableView;

namespace kiv::driver {

enum TVarRange { vrCode = 0, vrXData = 1, vrData = 2, vrIData = 3, vrBit = 4, vrPData = 5 };

using SymbolRecord = std::array<std::uint8_t, kSymbolRecordSize>;

// Whether a symbol record's memory class belongs to a list range. PData
// lists paged external data (classes 8 and 7), never the constants (5).
bool SymbolInRange(const SymbolRecord& record, TVarRange range);
// The private, then the public, symbols of the range.
std::vector<SymbolRecord> LoadSymbols(const DebugInfoReader& reader, GLOBALDATA* p, TVarRange range);

class TFrame_VariableList : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame_VariableList(QWidget* parent = nullptr);
    ~TFrame_VariableList() override;

    TVarRange _Range = vrCode;
    void Set_Bank(int bank) { bank_ = bank > 0 ? bank - 1 : 0; }
    int _Bank() const { return bank_; }
    std::uint32_t _PC = 0;
    std::uint32_t _Address = 0;
    int _HexDisplay = 0;

    void Load(GLOBALDATA* p, const DebugInfoReader& reader);
    int Count() const { return int(records_.size()); }
    QString NameAt(int row) const;
    QString AddressTextAt(int row) const;
    std::uint32_t AddressAt(int row) const;
    // Selects and focuses a row; _Address follows it.
    void SelectRow(int row);
    QTableView* LV_VariableList() const { return view_; }

  signals:
    void itemDoubleClicked();

  private:
    class Model;
    int bank_ = 0;
    std::vector<SymbolRecord> records_;
    Model* model_;
    QTableView* view_;
};

// Run to / go to: one address with the program's symbols below.
class TFrm_GoTo : public kiv::plugin::TFrm_Base_0 {
    Q_OBJECT
  public:
    // runTo: the run-to form ("运行到..."), else the go-to form ("定位到...").
    TFrm_GoTo(QWidget* owner, HWND host, bool runTo = false);

    void Prepare(int valueModel, int inputModel, int hexDisplay, std::uint32_t largest,
                 std::uint32_t address);
    // Enables the option button when the program has debug information and loads the list.
    void Load(GLOBALDATA* p, const DebugInfoReader& reader, TVarRange range, int bank, std::uint32_t pc);
    // The OK check: true (and the result kept) when the dialog may close.
    bool CheckOk();
    std::uint32_t Address() const { return result_; }
    void ToggleOption();
    bool expanded() const { return tag_ != 0; }

    kiv::plugin::AddressField& addressField() { return address_; }
    TFrame_VariableList* FFrame_VariableList() const { return list_; }
    QPushButton* Cmd_Option() const { return option_; }
    QPushButton* Cmd_Ok() const { return ok_; }

  protected:
    void DoInputModelChange() override;
    QWidget* FirstField() const override;

  private:
    bool runTo_;
    int valueModel_ = 0, hexDisplay_ = 0;
    std::uint32_t largest_ = 0xFFFF;
    std::uint32_t result_ = 0;
    int tag_ = 0;
    kiv::plugin::AddressField address_;
    TFrame_VariableList* list_;
    QLabel* listLabel_;
    QPushButton* option_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Start address and length of a memory file.
class TFrm_DataRange : public kiv::plugin::TFrm_Base_0 {
    Q_OBJECT
  public:
    TFrm_DataRange(QWidget* owner, HWND host);
    void Prepare(const QString& caption, int valueModel, int hexDisplay, int inputModel,
                 std::uint32_t largest, std::uint32_t start, std::uint32_t length);
    bool CheckOk();
    std::uint32_t Address() const { return address_; }
    std::uint32_t Length() const { return length_; }
    kiv::plugin::AddressField& addressField() { return addr_; }
    kiv::plugin::AddressField& lengthField() { return len_; }

  protected:
    void DoInputModelChange() override;
    QWidget* FirstField() const override;

  private:
    std::uint32_t largest_ = 0xFF, address_ = 0, length_ = 0;
    int valueModel_ = 0, hexDisplay_ = 0;
    kiv::plugin::AddressField addr_, len_;
};

// Range, data type and value of a fill.
class TFrm_FillMemory : public kiv::plugin::TFrm_Base_0 {
    Q_OBJECT
  public:
    TFrm_FillMemory(QWidget* owner, HWND host);
    void Set_ValueModel(int model) { valueModel_ = model; }
    void Set_HexDisplay(int style) { hexDisplay_ = style; }
    void Set_MaxAddress(std::uint32_t largest);
    void Set_FillType(int type);
    int _FillType() const { return fillType_; }
    void Set_FillValue(int choice);
    void Set_SAddress(std::uint32_t a);
    void Set_EAddress(std::uint32_t a);
    bool CheckOk();
    std::uint32_t _SAddress() const { return start_; }
    std::uint32_t _EAddress() const { return end_; }
    std::uint32_t _Length() const { return end_ - start_ + 1; }
    std::uint32_t _FillValue() const { return value_; }

    kiv::plugin::AddressField& startField() { return start0_; }
    kiv::plugin::AddressField& endField() { return end0_; }
    kiv::plugin::AddressField& valueField() { return value0_; }
    QRadioButton* FillTypeItem(int i) const { return types_[i]; }

  protected:
    void DoInputModelChange() override;
    QWidget* FirstField() const override;

  private:
    int valueModel_ = 0, hexDisplay_ = 0, fillType_ = 0, fillChoice_ = 0;
    std::uint32_t largest_ = 0xFF, start_ = 0, end_ = 0, value_ = 0;
    kiv::plugin::AddressField start0_, end0_, value0_;
    QRadioButton* types_[3];
};

} // namespace kiv::driver
