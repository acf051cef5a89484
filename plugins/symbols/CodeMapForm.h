#pragma once
// TFrm_CodeMap "代码映象表": the code of every bank page drawn as a grid of
// cells, with address labels, a legend and the page's statistics.
#include "platform/ui/Form.h"
#include "plugins/symbols/CodeMap.h"

#include <functional>

class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTabBar;

namespace kiv::symscope {

class CodeMapGrid;

class TFrm_CodeMap : public kiv::ui::Form {
  public:
    // What the debug information says about the program's code.
    struct Source {
        int bankCount = 0;
        std::vector<CodeListEntry> entries;
        std::function<BankRange(int bank)> range; // a bank's range ({-1,-1} for none)
    };

    explicit TFrm_CodeMap(QWidget* owner = nullptr);
    // Builds the bank maps and shows the first page.
    void Load(const Source& source);

    int BankCount() const { return bankCount_; }
    int Zoom() const { return zoom_; }
    // Values above 3 are ignored.
    void SetZoom(int zoom);
    void ShowPage(int tab);
    const CodeSpaceMap& page() const { return page_; }

  private:
    QLayout* NewMapPage();
    QLayout* NewSidePanel();
    void SetBankCount(int count);
    void UpdateLabels();

    int bankCount_ = 0;
    int zoom_ = 0;
    std::vector<CodeSpaceMap> maps_;
    CodeSpaceMap page_;
    std::function<BankRange(int)> range_;
    QTabBar* tabs_;
    CodeMapGrid* grid_;
    QScrollArea* scroll_;
    QScrollBar* sideBar_;
    QLabel* addressLabels_[8];
    QLabel* analysis_[3];
    QPushButton* zoomOut_;
    QPushButton* zoomIn_;
};

} // namespace kiv::symscope
