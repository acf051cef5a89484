#pragma once
// The three dialogs of the options plug-in: the options dialog with its five
// pages, the compiler tools dialog and the work directory dialog.
#include "abi/GlobalData.h"
#include "plugin-common/forms/Base1.h"
#include "plugins/options/OptionFrames.h"

#include <QPointer>
#include <QStringList>

class QLayout;
class QPushButton;
class QTabWidget;

namespace kiv::options {

// A page's container: its navigation tree and its sub-frames, stacked.
class PageContainer : public kiv::ui::Frame {
  public:
    struct Node {
        const char* caption;
        int index;
    };
    // frames: by index; nodes: in tree order. noDefaults: an index whose
    // frame Defaults leaves alone (-1: none).
    PageContainer(const char* name, const char* treeName, std::vector<OptionFrame*> frames,
                  std::initializer_list<Node> nodes, int noDefaults, QWidget* parent);
    void LoadOptions(GLOBALDATA* block);
    void StoreOptions() override;
    void DefaultOptions() override;
    bool AnyModified() const;
    kiv::ui::TreeList* tree() const { return tree_; }
    const std::vector<OptionFrame*>& frames() const { return frames_; }

  private:
    void ShowIndex(int index, bool show);
    kiv::ui::TreeList* tree_;
    std::vector<OptionFrame*> frames_;
    int noDefaults_;
};

class TFrm_Options : public kiv::plugin::TFrm_Base_1 {
    Q_OBJECT
  public:
    TFrm_Options(GLOBALDATA* block, QWidget* owner, HWND mainWnd);
    void LoadOptions();
    bool applied() const { return applied_; }

    void Cmd_OKClick();
    void Cmd_ApplyClick();
    void Cmd_CacnelClick();
    void Cmd_DefaultClick();
    void Action_ApplyUpdate();

  protected:
    void FormClose(int result) override;

  private:
    void NewPages(const QStringList& fonts);
    QLayout* NewButtons();
    void StoreAll();
    void ScheduleApplyUpdate();
    GLOBALDATA* block_;
    _OptionDialogState* state_;
    HWND mainWnd_;
    QTabWidget* pages_;
    std::vector<PageContainer*> containers_; // in page order
    QPushButton* apply_;
    bool applied_ = false;
    bool applyLatch_ = false;
    bool updateQueued_ = false;
};

// The compiler tools and work directory dialogs: one frame, OK, Cancel, Apply.
class SingleFrameForm : public kiv::plugin::TFrm_Base_1 {
    Q_OBJECT
  public:
    SingleFrameForm(GLOBALDATA* block, QWidget* owner, HWND mainWnd, const char* name, const char* caption,
                    OptionFrame* frame, std::function<bool()> validate);
    void LoadOptions();
    bool Commit(); // validate, store, persist; false when the check failed

  private:
    GLOBALDATA* block_;
    OptionFrame* frame_;
    std::function<bool()> validate_;
};

// Makes the two single-frame dialogs.
SingleFrameForm* MakeCompilerForm(GLOBALDATA* block, QWidget* owner, HWND mainWnd);
SingleFrameForm* MakeWorkDirForm(GLOBALDATA* block, QWidget* owner, HWND mainWnd);

} // namespace kiv::options
