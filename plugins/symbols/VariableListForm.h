#pragma once
// TFrm_VariableList "变量名表": every public and private symbol of the loaded
// program, as a flat table or a tree by module, filtered by memory space;
// ticked symbols go to the watch pane.
#include "platform/ui/Form.h"
#include "plugins/symbols/VariableTexts.h"

#include <QHash>
#include <QList>
#include <QTreeWidgetItem>

#include <functional>
#include <vector>

class QCheckBox;

namespace kiv::ui {
class TreeList;
}

namespace kiv::symscope {

class TFrm_VariableList : public kiv::ui::Form {
  public:
    using Symbols = SymbolLists;
    struct Source {
        std::function<Symbols()> load;                    // asked on every view or filter change
        int hexDisplay = 0;                               // 0 "0100H", 1 "0x0100"
        std::function<void(const std::string&)> addWatch; // one call per ticked symbol, raw name
    };

    explicit TFrm_VariableList(QWidget* owner = nullptr);
    // Keeps the source and shows the flat view.
    void Load(Source source);

    int ViewType() const { return viewType_; }
    // 1 flat, 2 tree: reloads every symbol and clears the ticks.
    void SetViewType(int viewType);

    kiv::ui::TreeList* list() const { return list_; }
    // The raw value of a cell (the displayed text may differ).
    static QString Raw(const class QTreeWidgetItem* node, int column);

    void AddWatch();
    void RestoreLoadOrder();

  protected:
    // Space flips the focused row's tick, whichever cell is current.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Reload();
    struct Batch {
        SpaceFilter filter;
        QList<QTreeWidgetItem*> top;
        QHash<QByteArray, QTreeWidgetItem*> modules;
    };
    void AddRow(const SymVariableRecord& record, bool isPublic, Batch& batch);
    void OnChecked(class QTreeWidgetItem* node, bool checked);

    Source source_;
    int viewType_ = 1;
    long loadPosition_ = 0;
    bool propagating_ = false;
    kiv::ui::TreeList* list_;
    QCheckBox* boxes_[6];
    class QPushButton* default_;
    class QPushButton* view_;
};

} // namespace kiv::symscope
