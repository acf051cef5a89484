#pragma once
// The small dialogs of the memory windows: the address box that takes only
// hexadecimal digits and remembers entries, the find dialog and the go-to
// dialog.
#include "abi/GlobalData.h"
#include "memview/DumpOperations.h"

#include <QComboBox>
#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kiv::memview {

class CHistoryComboBox : public QComboBox {
  public:
    explicit CHistoryComboBox(QWidget* parent = nullptr);
    // Selects the entry equal to text ignoring case, or adds text and selects it.
    void AddHistory(const QString& text);
    void SetMaxTextLength(int length) { maxTextLength_ = length; }
    int MaxTextLength() const { return maxTextLength_; }

  private:
    void FilterDigits(const QString& text);
    int maxTextLength_ = 0; // kept for callers; not enforced
};

// Puts text at the front of a history, dropping an equal entry (compared with case).
void PushHistory(std::vector<std::string>& history, const std::string& text);

// Text cut to as many characters as end has in hexadecimal.
std::string CutToEnd(const std::string& text, std::int64_t end);
// The hexadecimal value at the start of text; 0 for an empty text.
std::int64_t ParseHexAddress(const std::string& text);

// The bar above the memory pane's control: address, area, format and label.
// Choices go to the parent frame and the parent window as UM_SEL_CHANGE.
class CDumpMainFrameDlg : public QWidget {
  public:
    explicit CDumpMainFrameDlg(QWidget* parent = nullptr);
    // The windows that hear of choices (0: none).
    void SetTargets(HWND frame, HWND parent) {
        frame_ = frame;
        parent_ = parent;
    }
    void SetAddressLimit(long end) { limit_ = end; }
    // 2: a bit space ("Bit"); otherwise a byte space.
    void FillFormatList(int kind);
    // names: GBK names of all spaces; current: the shown space.
    void FillAreaList(const std::vector<std::string>& names, const _MemoryItem* current);
    void SetLabel(const char* text);
    int GetFormatIndex() const;
    // The chosen area's name (GBK).
    std::string AreaText() const;
    // Cuts the address box's text to the limit, remembers it and returns its value.
    long ParseAddress();

    CHistoryComboBox* AddressBox() const { return address_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Notify(bool frameToo, WPARAM code, LPARAM value);
    CHistoryComboBox* address_;
    QComboBox* area_;
    QComboBox* format_;
    QLineEdit* label_;
    long limit_ = 0xFFFF;
    HWND frame_ = 0;
    HWND parent_ = 0;
};

class CDumpFindDialog : public QDialog {
  public:
    CDumpFindDialog(const std::string& initial, QWidget* parent = nullptr);
    // The settings the dialog was closed with.
    FindSettings Result() const { return result_; }

    // Shared by every find dialog of the process.
    static int s_direction; // 1 down (start), 0 up
    static int s_mismatch;
    static std::vector<std::string> s_history; // GBK texts, most recent first

    // Runs the dialog; false when it was closed without finding.
    static bool Run(QWidget* parent, const std::string& initial, FindSettings& out);

  private:
    void OnFind();
    QComboBox* text_;
    QCheckBox* mismatch_;
    QRadioButton* up_;
    QRadioButton* down_;
    QPushButton* find_;
    FindSettings result_;
};

class CGotoDialog : public QDialog {
  public:
    CGotoDialog(long address, long endAddress, QWidget* parent = nullptr);
    long GetAddr() const { return address_; }
    static void AppendHistory(const char* text);
    static std::vector<std::string> m_arrHistory; // GBK texts, most recent first

  private:
    void OnOK();
    CHistoryComboBox* box_;
    long address_;
    long endAddress_;
};

} // namespace kiv::memview
