#pragma once
// The sub-frames of the option dialogs. Most are built from binding tables by
// the Make* functions; the frames with more behaviour have classes here.
#include "plugins/options/OptionFrame.h"
#include "plugins/options/OptionRules.h"

#include <QStringList>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace kiv::ui {
class TreeList;
}

namespace kiv::options {

// Installed font families that are fixed-pitch and whose names GBK can hold,
// measured once per call.
QStringList FixedPitchFamilies();

// "基本设置"
OptionFrame* MakeGeneral1(QWidget* parent);
OptionFrame* MakeGeneral3(QWidget* parent);
OptionFrame* MakeGeneral4(QWidget* parent);
OptionFrame* MakeGeneral5(QWidget* parent, const QStringList& fonts);
OptionFrame* MakeGeneral6(QWidget* parent);
// "窗口设置": sub-frames 1 to 8, index = number - 1.
OptionFrame* MakeWindowStyle(int number, QWidget* parent);
// "文本编辑设置": sub-frames 1 to 5.
OptionFrame* MakeEditor(int number, QWidget* parent, const QStringList& fonts);
// "窗口配色": 1 the editor, 2 the disassembly window.
OptionFrame* MakeColor(int number, QWidget* parent);
// "调试"
OptionFrame* MakeDebug1(QWidget* parent);

// The work directory list (" 工作目录" and the work directory dialog).
class WorkDirFrame : public OptionFrame {
  public:
    explicit WorkDirFrame(QWidget* parent = nullptr);
    void LoadOptions(GLOBALDATA* block) override;
    void StoreOptions() override;
    void DefaultOptions() override {} // the list keeps its entries
    bool ValidateOptions() const;

    void Cmd_InsertClick();
    void Cmd_DeleteClick();
    void Cmd_ModifyClick();
    const WorkDirList& list() const { return list_; }
    void SetActivateWorkPath(const std::string& path);

  private:
    // A chosen folder, or nothing after a refusal (shown to the user).
    std::optional<std::string> ChooseFolder(bool allowNewFolder);
    void Refresh(int focusRow);
    GLOBALDATA* block_ = nullptr;
    WorkDirList list_;
    kiv::ui::TreeList* view_ = nullptr;
};

// The compiler tools frame of the compiler dialog.
class CompilerFrame : public OptionFrame {
  public:
    explicit CompilerFrame(QWidget* parent = nullptr);
    void LoadOptions(GLOBALDATA* block) override;
    void StoreOptions() override;
    void DefaultOptions() override {}
    // Checks the entries and, when they pass, writes the effective paths.
    // False with the focus on the field to correct.
    bool ValidateOptions();
    int Mode() const;

  private:
    void UpdateEnabling();
    std::optional<std::string> Entered(int field) const; // GBK when it fits
    _CompileInfo* info_ = nullptr;
    QRadioButton* modes_[3] = {};
    QLineEdit* edits_[6] = {}; // root, C compiler, assembler, linker, include, library
    QPushButton* buttons_[6] = {};
    std::string lastFolder_;
};

} // namespace kiv::options
