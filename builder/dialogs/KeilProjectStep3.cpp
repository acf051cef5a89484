/*
 * Maps a property type to a row of tabs, and each tab to one of eight page widgets that live as
 * long as the frame. InitData or SetShowPropertyType only records the type; InitPages must follow
 * to rebuild the tabs, load the pages and show one. PageOfTab and TabOfPage convert between tab
 * index and page number, and they depend on the order in which InitPages adds the tabs. GetCurSel
 * guards a change of tab and SaveProjectTargetPage guards acceptance, both through the checks of
 * the pages. Code here that moves the tabs blocks their signals, so it must keep the active page
 * in step itself.
 */
#include "builder/dialogs/KeilProjectStep3.h"

#include "abi/Messages.h"
#include "builder/KeilStrings.h"
#include "builder/dialogs/KeilOptionPages.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/QtText.h"
#include "shared/dialogs/ProjectPropertyPage.h"

#include <QTabBar>

CKeilProjectStep3::CKeilProjectStep3(QWidget* parent) : CTabDialog(parent) {
    RegisterKivKeilStrings();
    m_pProjectPage = new CProjectPropertyPage;
    m_pTargetPage = new CKeilTargetPage;
    m_pAsmPage = new CKeilAsmPage;
    m_pC51Page = new CKeilC51Page;
    m_pLinkPage = new CKeilLinkPage;
    m_pOutputPage = new CKeilOutputPage;
    m_pFilePage = new CKeilFilePage;
    m_pBlankPage = new CKeilBlankPage;
    // The pages live under the tab frame from the start, hidden.
    for (int page = PAGE_PROJECT; page <= PAGE_BLANK; ++page)
        AddPage(GetPageHandle(page));
}

CKeilProjectStep3::~CKeilProjectStep3() = default;

int CKeilProjectStep3::InitCreate() {
    for (int page = PAGE_PROJECT; page <= PAGE_BLANK; ++page)
        if (!GetPageHandle(page)) return -1;
    return 0;
}

void CKeilProjectStep3::InitShow() {
    // With every page hidden, InitPages has to show the selected one explicitly.
    for (int page = PAGE_PROJECT; page <= PAGE_BLANK; ++page)
        GetPageHandle(page)->hide();
}

QWidget* CKeilProjectStep3::GetPageHandle(int page) {
    // Only the low four bits select the page. The -1 that PageOfTab gives for no tab becomes 15
    // here and ends in the null default, so callers can pass it on and test the pointer.
    switch (page & 0x0F) {
    case PAGE_PROJECT:
        return m_pProjectPage;
    case PAGE_TARGET:
        return m_pTargetPage;
    case PAGE_ASM:
        return m_pAsmPage;
    case PAGE_C51:
        return m_pC51Page;
    case PAGE_LINK:
        return m_pLinkPage;
    case PAGE_OUTPUT:
        return m_pOutputPage;
    case PAGE_FILE:
        return m_pFilePage;
    case PAGE_BLANK:
        return m_pBlankPage;
    default:
        return nullptr;
    }
}

void CKeilProjectStep3::SetShowPropertyType(int type) {
    m_nShowPropertyType = type;
    // A file chosen earlier must not stay attached to the new type. The tabs are unchanged until
    // InitPages runs.
    m_pFileItem = nullptr;
}

void CKeilProjectStep3::InitData(unsigned long code, int child) {
    m_nShowPropertyType = int(code);
    m_pFileItem = nullptr;
    // Codes outside 20H..2FH name no file and are used as the type directly, with no file item.
    if ((code & 0xF0) != 0x20) return;
    CKivGroup* group = m_pProjectItem ? m_pProjectItem->GetKivGroup() : nullptr;
    // File code 21H belongs to group 11H, hence the subtraction of 10H.
    if (group) m_pFileItem = group->GetItem(static_cast<unsigned char>(code - 0x10), child < 0 ? 0 : child);
    const int language = m_pFileItem ? m_pFileItem->nFileType & 0x0F : 0;
    // Languages 1 and 2 have the same values as TYPE_ASM_FILE and TYPE_C51_FILE, so the language
    // can serve as the type. Outside the source group, or when no file was found, the type is
    // TYPE_OTHER_FILE.
    if ((code & 0x0F) == (KIV_GROUP_SOURCE & 0x0F) && (language == 1 || language == 2))
        m_nShowPropertyType = language;
    else
        m_nShowPropertyType = TYPE_OTHER_FILE;
}

int CKeilProjectStep3::PageOfTab(int tab) const {
    if (tab < 0) return -1;
    const int type = m_nShowPropertyType;
    // The project shows its pages in the order of the PAGE_ numbers, so index and page are equal.
    if (type == TYPE_PROJECT) return tab;
    if (tab == 0) {
        if (type == TYPE_TOOLS) return PAGE_TARGET;
        if (type >= TYPE_ASM_FILE && type <= TYPE_OTHER_FILE) return PAGE_FILE;
        return PAGE_BLANK;
    }
    if (tab == 1) return type == TYPE_C51_FILE ? PAGE_C51 : PAGE_ASM;
    // Reached from the third tab on. In the tool settings tab 4 is page 5, the output page; in the
    // source group tab 2 is page 3, the C51 page.
    return tab + 1;
}

int CKeilProjectStep3::TabOfPage(int page) const {
    // Only the target and output pages are asked for: their tabs move by one
    // when the project page is not in the set.
    return m_nShowPropertyType == TYPE_PROJECT ? page : page - 1;
}

void CKeilProjectStep3::SelectTab(int tab) {
    // Keeps this selection from being handled like a click by the user. Showing the matching page
    // is left to the caller.
    QSignalBlocker block(TabCtrl());
    TabCtrl()->setCurrentIndex(tab);
}

void CKeilProjectStep3::AddTab(unsigned labelId) {
    TabCtrl()->addTab(kiv::ui::FromGbk(KivKeilString(labelId)));
}

void CKeilProjectStep3::InitPages() {
    QTabBar* tabs = TabCtrl();
    // Read before the tabs are removed, since that loses the selection. The blocker below lasts to
    // the end of the method, so neither the removal nor the new tabs signal a change.
    const int previous = tabs->currentIndex();
    QSignalBlocker block(tabs);
    while (tabs->count() > 0)
        tabs->removeTab(0);

    CKeilProjectItem* item = m_pProjectItem;
    CKeilTargetCtrl* target = item ? item->GetTargetCtrl() : nullptr;
    const int type = m_nShowPropertyType;
    // Decides whether GetCurSel and SaveProjectTargetPage check anything. It must follow the tab
    // set, or pages not on offer would be checked.
    m_bTargetPage = type == TYPE_PROJECT || type == TYPE_TOOLS ? 1 : 0;

    if (type == TYPE_PROJECT) {
        AddTab(53020);
        if (item && item->GetKivGroup()) m_pProjectPage->SetDataCtrl(item->GetKivGroup()->GetKivProject());
    }
    // The order of these five tabs is fixed by PageOfTab: target, assembler, C51, link, output,
    // with the project tab in front for TYPE_PROJECT.
    if (type == TYPE_PROJECT || type == TYPE_TOOLS) {
        AddTab(53000);
        AddTab(53001);
        AddTab(53002);
        AddTab(53003);
        AddTab(53004);
        if (item) {
            m_pTargetPage->LoadData(item);
            m_pAsmPage->LoadData(item->GetAsmCtrl(), target, nullptr);
            m_pC51Page->LoadData(item->GetC51Ctrl(), target, nullptr);
            m_pLinkPage->LoadData(item);
            m_pOutputPage->LoadData(item);
        }
    } else if (type >= TYPE_ASM_FILE && type <= TYPE_OTHER_FILE) {
        AddTab(53005);
        m_pFilePage->LoadData(m_pFileItem, target);
        if (type == TYPE_ASM_FILE) {
            AddTab(53001);
            // For a file the third argument is the project-wide record; when the project-wide
            // record itself is edited it is null.
            if (item) m_pAsmPage->LoadData(m_pFileItem, target, item->GetAsmCtrl());
        } else if (type == TYPE_C51_FILE) {
            AddTab(53002);
            if (item) m_pC51Page->LoadData(m_pFileItem, target, item->GetC51Ctrl());
        }
    } else if (IsGroupType()) {
        AddTab(53005);
        // Each group has its own text: type 11H takes 53021 and type 14H takes 53024.
        m_pBlankPage->SetText(KivKeilString(53021 + unsigned(type - 0x11)));
        if (type == KIV_GROUP_SOURCE) {
            AddTab(53001);
            AddTab(53002);
            if (item) {
                m_pAsmPage->LoadData(item->GetAsmCtrl(), target, nullptr);
                m_pC51Page->LoadData(item->GetC51Ctrl(), target, nullptr);
            }
        }
    }

    // Going from tab 4 of the tool settings to a C file with two tabs falls back to tab 0, as does
    // having had no selection.
    const int selected = previous >= 0 && previous < tabs->count() ? previous : 0;
    tabs->setCurrentIndex(selected);
    QWidget* page = GetPageHandle(PageOfTab(selected));
    if (page && page != GetActivePage()) {
        if (GetActivePage()) GetActivePage()->hide();
        SetActivePage(page);
    }
    // Outside the condition above because the page may already be the active one and still be
    // hidden by InitShow.
    if (page) page->show();
}

int CKeilProjectStep3::GetCurSel() {
    // The tab bar already stands on the new tab, so the page being left is known only as the
    // active page. Without a project item nothing is checked.
    QWidget* leaving = m_pProjectItem ? GetActivePage() : nullptr;
    if (m_bTargetPage && leaving == m_pTargetPage) {
        if (!m_pTargetPage->CheckData()) {
            // The bar goes back to the old tab, and the returned page is the one already showing,
            // so the user stays on the page that failed.
            SelectTab(TabOfPage(PAGE_TARGET));
            return PAGE_TARGET;
        }
        // Leaving the page keeps what it shows.
        m_pTargetPage->SaveData();
    }
    // The output page is only checked here; unlike the target page it isn't saved.
    if (m_bTargetPage && leaving == m_pOutputPage && !m_pOutputPage->CheckData()) {
        SelectTab(TabOfPage(PAGE_OUTPUT));
        return PAGE_OUTPUT;
    }
    return PageOfTab(TabCtrl()->currentIndex());
}

void CKeilProjectStep3::ShowFailedPage(int page) {
    SelectTab(TabOfPage(page));
    QWidget* widget = GetPageHandle(page);
    if (widget != GetActivePage()) {
        if (GetActivePage()) GetActivePage()->hide();
        SetActivePage(widget);
    }
    widget->show();
    // The cast needs an option page, which holds because callers pass only the target or the
    // output page. The page is shown first, since a hidden widget can't take the keyboard focus.
    static_cast<CKeilOptionPage*>(widget)->FocusFailedControl();
}

int CKeilProjectStep3::SaveProjectTargetPage() {
    // Without an item the pages hold nothing to check or store.
    if (!m_bTargetPage || !m_pProjectItem) return 1;
    if (!m_pTargetPage->CheckData()) {
        ShowFailedPage(PAGE_TARGET);
        return 0;
    }
    // CheckData has just put the normal forms into the controls, and SaveData stores those. When
    // the output check below fails, the target settings are already stored.
    m_pTargetPage->SaveData();
    // The output name goes into the image paths of every build: it is
    // checked whenever the settings are taken over, not only on leaving its tab.
    if (!m_pOutputPage->CheckData()) {
        ShowFailedPage(PAGE_OUTPUT);
        return 0;
    }
    return 1;
}

void CKeilProjectStep3::SetOutPutFileInit() {
    m_pOutputPage->SetOutPutFileInit();
}

void CKeilProjectStep3::AddLanguagePage() {
    if (!m_pFileItem || !m_pProjectItem) return;
    if (m_nShowPropertyType < TYPE_ASM_FILE || m_nShowPropertyType > TYPE_OTHER_FILE) return;
    QTabBar* tabs = TabCtrl();
    QSignalBlocker block(tabs);
    // Tab 0, the file page, stays; only the option tab beside it is exchanged. A file of another
    // kind has no second tab to remove.
    if (tabs->count() > 1) tabs->removeTab(1);
    CKeilTargetCtrl* target = m_pProjectItem->GetTargetCtrl();
    switch (m_pFileItem->nFileType & 0x0F) {
    case 1:
        m_nShowPropertyType = TYPE_ASM_FILE;
        // The options are reset before the page loads them; the other way round the page would
        // show the old values.
        InitKeilAsmCtrl(m_pFileItem, m_pProjectItem->GetAsmCtrl());
        m_pAsmPage->LoadData(m_pFileItem, target, m_pProjectItem->GetAsmCtrl());
        tabs->insertTab(1, kiv::ui::FromGbk(KivKeilString(53001)));
        break;
    case 2:
        m_nShowPropertyType = TYPE_C51_FILE;
        InitKeilC51Ctrl(m_pFileItem, m_pProjectItem->GetC51Ctrl());
        m_pC51Page->LoadData(m_pFileItem, target, m_pProjectItem->GetC51Ctrl());
        tabs->insertTab(1, kiv::ui::FromGbk(KivKeilString(53002)));
        break;
    default:
        m_nShowPropertyType = TYPE_OTHER_FILE;
        break;
    }
    // The reset options include the file's build flags the file page shows.
    m_pFilePage->LoadData(m_pFileItem, target);
    // The page showing follows the selected tab.
    QWidget* page = GetPageHandle(PageOfTab(tabs->currentIndex()));
    if (page && page != GetActivePage()) {
        if (GetActivePage()) GetActivePage()->hide();
        SetActivePage(page);
        page->show();
    }
}

void CKeilProjectStep3::RefreshActivePage() {
    // Nothing is sent when the active page has no window handle.
    if (HWND page = kiv::ui::HandleFromWidget(GetActivePage())) SendMessage(page, UM_REFRESH_PAGE, 0, 0);
}
