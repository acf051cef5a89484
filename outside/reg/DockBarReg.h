#pragma once
// KivReg's CPU register pane: the registers of the two lists of
// _RegisterTable, each once (a name in both lists keeps its row of the
// first), and the program counter. Values are read through the main window
// (UM_CALL_DRIVER_EXPORT with each row's read export); a value that changed
// since the last read is drawn in red; an edited value is written through
// the row's write export.
#include "platform/ui/Pane.h"
#include "platform/core/WindowTypes.h"

#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class CDockBarReg : public kiv::ui::Pane {
    Q_OBJECT
  public:
    // host: the window that answers UM_GET_GLOBALDATA and UM_CALL_DRIVER_EXPORT.
    CDockBarReg(int id, const QString& caption, HWND host, QWidget* parent = nullptr);

    // Rebuilds the rows from the register lists (mode 1) and reads them.
    void RefreshWindow(int mode);
    // Reads every row's value again, marking the ones that changed.
    void RefreshWindowData();
    // Writes text (hexadecimal; a bit takes 0 or 1) through row's write
    // export; false when the text is not a value or the write was refused.
    bool WriteRow(int row, const std::string& text);

    int RowCount() const { return int(rows_.size()); }
    std::string RowName(int row) const;
    std::string RowValue(int row) const; // "" when unread
    bool RowChanged(int row) const;
    QTreeWidget* Tree() const { return tree_; }

  private:
    struct Row {
        std::string name;
        std::string readExport;
        std::string writeExport;
        int type = 3; // 1 bit, 3 byte, 5 word
        bool pc = false;
        bool valid = false;
        unsigned value = 0;
        bool changed = false;
        QTreeWidgetItem* item = nullptr;
    };
    bool ReadRow(Row& row);
    void ShowRow(const Row& row);
    void OnItemChanged(QTreeWidgetItem* item, int column);

    HWND host_;
    QTreeWidget* tree_;
    std::vector<Row> rows_;
    bool filling_ = false;
};
