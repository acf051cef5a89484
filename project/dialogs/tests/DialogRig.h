#pragma once
// The project dialogs' test rig: the project controller rig, a small page set
// standing in for the option pages (bound through the page-set factory), a
// find pane that keeps its lines and a way to work a modal window from its
// own event loop.
#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cctype>
#include <functional>

#include "abi/MessageRecords.h"
#include "platform/core/Gbk.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/ui/QtText.h"
#include "project/dialogs/OptionPages.h"
#include "project/dialogs/ProjectDialogHost.h"
#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {

// What the property dialog and the wizard need of the option pages, no more:
// tabs named like the real ones, an output name the check refuses when it
// holds anything but letters, digits and "_", and a text box to type in.
class FakeStep3 : public QWidget {
  public:
    static inline FakeStep3* last = nullptr;

    explicit FakeStep3(QWidget* parent) : QWidget(parent) {
        last = this;
        tabs = new QTabBar(this);
        page = new QWidget(this);
        output = new QLineEdit(page);
        output->setObjectName("output");
        typed = new QLineEdit(page);
        typed->setObjectName("typed");
        auto* inner = new QVBoxLayout(page);
        inner->addWidget(output);
        inner->addWidget(typed);
        inner->addStretch(1);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tabs);
        layout->addWidget(page, 1);
        pageWindow.Register(
            [this](UINT m, WPARAM, LPARAM) -> LRESULT {
                refreshes += m == UM_REFRESH_PAGE;
                return 0;
            },
            page);
    }
    ~FakeStep3() override {
        if (last == this) last = nullptr;
    }

    int Create(QWidget* parent) {
        setParent(parent);
        return 1;
    }
    void SetProjectItem(CKeilProjectItem* i) { item = i; }
    void InitData(unsigned long c, int child) {
        code = c;
        type = static_cast<int>(c);
        file = nullptr;
        if ((c >> 4) == 2) {
            file = item->GetKivGroup()->GetItem(static_cast<unsigned char>(c - 0x10), child < 0 ? 0 : child);
            const int language = file ? file->nFileType : 0;
            type = (c & 0x0F) == 1 && (language == 1 || language == 2) ? language : 3;
        }
    }
    void InitPages() {
        ++initPages;
        while (tabs->count() > 0)
            tabs->removeTab(0);
        for (const char* label : Labels())
            tabs->addTab(QString::fromUtf8(label));
        // A rebuild loads the pages again: whatever was typed is gone.
        typed->clear();
        output->setText(kiv::ui::FromGbk(item->GetOutPutCtrl()->OutPutName));
        // A tab bar filled while hidden keeps no height in its layout.
        tabs->setMinimumHeight(tabs->sizeHint().height());
    }
    void AddLanguagePage() {
        ++languagePages;
        if (!file) return;
        type = file->nFileType == 1 || file->nFileType == 2 ? file->nFileType : 3;
        while (tabs->count() > 1)
            tabs->removeTab(1);
        if (type != 3) tabs->addTab(QString::fromUtf8(type == 1 ? "汇编语言" : "C语言"));
    }
    int SaveProjectTargetPage() {
        ++saves;
        if (type != 0 && type != 4) return 1;
        const std::string name = kiv::ui::ToGbk(output->text());
        for (char ch : name) {
            const auto u = static_cast<unsigned char>(ch);
            if (u < 0x80 && !std::isalnum(u) && u != '_') {
                kiv::Interaction().MessageBox(this, "53010", "", MB_OK);
                return 0;
            }
        }
        item->GetOutPutCtrl()->OutPutName = name;
        return 1;
    }
    void SetOutPutFileInit() {
        ++outputInits;
        if (output->text().isEmpty()) output->setText(kiv::ui::FromGbk(item->GetProjectName()));
    }
    QWidget* GetActivePage() { return page; }

    // The file page's reaction to a new language (and its exclusion box).
    void ChangeLanguage(int language, bool exclude) {
        file->nFileType = static_cast<std::uint8_t>(language);
        file->bExcludeBuild = exclude ? 1 : 0;
        SendMessage(kiv::ui::HandleFromWidget(parentWidget(), true), UM_FILE_TYPE_CHANGED, 0, 0);
    }
    // The tab labels, "|" between them (UTF-8).
    std::string TabTexts() const {
        QStringList out;
        for (int i = 0; i < tabs->count(); ++i)
            out << tabs->tabText(i);
        return out.join('|').toStdString();
    }

    CKeilProjectItem* item = nullptr;
    KivItem* file = nullptr;
    unsigned long code = 0;
    int type = 0;
    int initPages = 0, languagePages = 0, saves = 0, outputInits = 0, refreshes = 0;
    QTabBar* tabs;
    QWidget* page;
    QLineEdit* output;
    QLineEdit* typed;
    kiv::ui::MessageWindow pageWindow;

  private:
    std::vector<const char*> Labels() const {
        switch (type) {
        case 0:
            return {"项目属性", "目标", "汇编语言", "C语言", "连接控制", "输出代码"};
        case 1:
            return {"属性", "汇编语言"};
        case 2:
            return {"属性", "C语言"};
        case 4:
            return {"目标", "汇编语言", "C语言", "连接控制", "输出代码"};
        default:
            return {"属性"};
        }
    }
};

// Runs action once on the next modal window, from that window's event loop.
inline void OnNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

class DialogRig : public ProjectCtrlRig {
  protected:
    void SetUp() override {
        ProjectCtrlRig::SetUp();
        previousFactory =
            SetProjectOptionPagesFactory([] { return std::make_unique<ProjectOptionPagesOf<FakeStep3>>(); });
        pane.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == UM_ADD_MESSAGE_LINE) {
                if (w == 0) paneLines.clear();
                const auto* item = reinterpret_cast<const _MessageLineItem*>(l);
                paneLines.push_back(kiv::FieldText(item->szMessage));
            }
            return 0;
        });
        g.pPaneTable->hSearchWnd = pane.hwnd();
    }
    void TearDown() override {
        SetProjectOptionPagesFactory(previousFactory);
        ProjectCtrlRig::TearDown();
    }
    // How often message id of the project library was shown.
    int ShownProject(unsigned id) {
        int n = 0;
        for (const auto& r : ui.requests())
            n += r.kind == kiv::ScriptedInteraction::Kind::Message && r.text == KivProjectString(id);
        return n;
    }
    int ShownText(const std::string& text) {
        int n = 0;
        for (const auto& r : ui.requests())
            n += r.kind == kiv::ScriptedInteraction::Kind::Message && r.text == text;
        return n;
    }

    ProjectOptionPagesFactory previousFactory;
    kiv::ui::MessageWindow pane;
    std::vector<std::string> paneLines;
    CProjectDialogHost dialogHost;
};

} // namespace kiv::test
