#pragma once
// TFrm_ProgramInfo "程序结构表": the modules of the loaded program, their
// module-level variables, their scopes and the scopes' variables, as a tree.
#include "platform/ui/Form.h"
#include "plugins/symbols/ProgramStructure.h"

namespace kiv::ui {
class TreeList;
}

namespace kiv::symscope {

class TFrm_ProgramInfo : public kiv::ui::Form {
  public:
    explicit TFrm_ProgramInfo(QWidget* owner = nullptr);
    // Builds the tree and expands it fully (hexDisplay: 0 "0100H", 1 "0x0100").
    void Load(const std::vector<ProgramModule>& program, int hexDisplay);
    kiv::ui::TreeList* tree() const { return tree_; }

  private:
    kiv::ui::TreeList* tree_;
};

} // namespace kiv::symscope
