/*
 * Shows the functions of one source file as a flat list and tells the main frame which one the
 * user picks. Messages arrive in WindowProc, UpdateView turns the list into rows, and each row
 * carries its function's line number as item data. Keys, clicks and the menu command all end in
 * SendSelected, which sends the file name and that line. m_Names and m_Texts run parallel to the
 * rows, so they must change together with them.
 */
#include "panes/FuncListTreeCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "abi/Messages.h"
#include "panes/DockBarMenus.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/QtText.h"
#include "platform/core/UserInteraction.h"
#include "shared/HostHelpers.h"

namespace {

// 函数列表已超过%d，只显示前%d个！
constexpr char kTooManyFormat[] = "\xba\xaf\xca\xfd\xc1\xd0\xb1\xed\xd2\xd1\xb3\xac\xb9\xfd%"
                                  "d\xa3\xac\xd6\xbb\xcf\xd4\xca\xbe\xc7\xb0%d\xb8\xf6\xa3\xa1";
// 错误
constexpr char kErrorCaption[] = "\xb4\xed\xce\xf3";
constexpr int kFunctionImage = 1;

// toupper is undefined for negative values other than EOF, and a GBK byte can be negative as a
// plain char, hence the cast.
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
char FirstOf(const std::string& s) {
    return s.empty() ? '\0' : Upper(s.front());
}

} // namespace

CFuncListTreeCtrl::CFuncListTreeCtrl(QWidget* parent) : CListTreeBase(parent) {
    setObjectName(QStringLiteral("CFuncListTreeCtrl"));
    OnCommand(ID_FUNLIST_SEEK, [this](UINT) { SendSelected(UM_EDIT_ACTIVE_VIEW); });
    OnUpdateCommand(ID_FUNLIST_SEEK, [this](kiv::ui::CmdUI& ui) { ui.Enable(SelectedItem() != nullptr); });
}

UINT CFuncListTreeCtrl::MenuResource() const {
    return IDR_FUNCLIST_MENU;
}

LRESULT CFuncListTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is a file name for two of the messages but a line number for UM_EDIT_VAR_SEEK, so
    // file must not be dereferenced before the message is known.
    const char* file = reinterpret_cast<const char*>(wParam);
    const auto* list = reinterpret_cast<const CFuncSeekItems*>(lParam);
    switch (message) {
    case UM_UPDATE_VIEW:
        UpdateView(file, list);
        return 0;
    case UM_FUNC_LIST_FILE:
        // This message does nothing when the file is already shown, while UM_UPDATE_VIEW rebuilds
        // even then.
        if (file && !m_strFileName.empty() && kiv::SamePath(file, m_strFileName)) return 0;
        UpdateView(file, list);
        return 0;
    case UM_EDIT_VAR_SEEK:
        EditVarSeek(static_cast<int>(wParam));
        return 0;
    default:
        return 0;
    }
}

// Kind "int", name "f" and extra "(x)" give "int f(x)"; without a kind the text is "f(x)".
std::string CFuncListTreeCtrl::EntryText(const CFuncSeekItem& item) {
    if (!item.m_strKind.empty()) return item.m_strKind + " " + item.m_strName + item.m_strExtra;
    return item.m_strName + item.m_strExtra;
}

int CFuncListTreeCtrl::GetViewMax(int count, bool warn) {
    if (count <= kViewMax) return count;
    if (warn) {
        char text[128];
        std::snprintf(text, sizeof text, kTooManyFormat, kViewMax, kViewMax);
        kiv::Interaction().MessageBox(kiv::ui::WidgetFromHandle(GetMainFrameWindow()), text, kErrorCaption,
                                      MB_OK | MB_ICONERROR);
    }
    return kViewMax;
}

void CFuncListTreeCtrl::UpdateView(const char* file, const CFuncSeekItems* list) {
    if (!file) return;
    // Each way out below this line must pass EndRebuild.
    BeginRebuild();
    m_strFileName = file;
    // Compared by address, so the message about too many functions comes with a different list
    // object, not with each refresh of the same one.
    const bool isNew = list != m_pList;
    m_pList = list;
    if (!list || list->GetSize() == 0) {
        clear();
        m_Names.clear();
        m_Texts.clear();
        EndRebuild();
        return;
    }
    const int n = GetViewMax(list->GetSize(), isNew);
    std::vector<std::string> names, texts;
    std::vector<int> lines;
    names.reserve(static_cast<size_t>(n));
    // Null items are skipped without using up one of the n places.
    for (int i = 0; i < list->GetSize() && static_cast<int>(names.size()) < n; ++i)
        if (const CFuncSeekItem* item = list->GetAt(i)) {
            names.push_back(item->m_strName);
            texts.push_back(EntryText(*item));
            lines.push_back(item->m_nLine);
        }
    // Rows are reused by position instead of being cleared. With five old rows and three names,
    // rows 0 to 2 are updated and the last two deleted.
    for (size_t i = 0; i < names.size(); ++i) {
        const quint32 data = static_cast<quint32>(lines[i]);
        if (QTreeWidgetItem* row = topLevelItem(static_cast<int>(i))) {
            if (i >= m_Texts.size() || !kiv::GbkEqualNoCase(m_Texts[i], texts[i])) {
                row->setText(0, kiv::ui::FromGbk(texts[i]));
                m_Changed.append(row); // a longer name widens the column
            }
            // Set even when the text is unchanged, since a function can move to another line and
            // keep its name.
            SetItemData(row, data);
        } else {
            TreeInsertItem(kiv::ui::FromGbk(texts[i]), kFunctionImage, data);
        }
    }
    while (topLevelItemCount() > static_cast<int>(names.size()))
        delete takeTopLevelItem(topLevelItemCount() - 1);
    // A text kept because it differs only in case keeps its old copy too.
    for (size_t i = 0; i < texts.size() && i < m_Texts.size(); ++i)
        if (kiv::GbkEqualNoCase(m_Texts[i], texts[i])) texts[i] = m_Texts[i];
    m_Names = std::move(names);
    m_Texts = std::move(texts);
    EndRebuild();
}

// Selects the first row whose line matches exactly; without one the selection stays.
void CFuncListTreeCtrl::EditVarSeek(int line) {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (static_cast<int>(ItemData(topLevelItem(i))) == line) {
            SetSelItem(i);
            return;
        }
}

void CFuncListTreeCtrl::SetSelItem(int index) {
    if (QTreeWidgetItem* row = topLevelItem(index)) {
        setCurrentItem(row);
        row->setSelected(true);
        scrollToItem(row);
    }
}

// A null item stands for the selected row; -1 means there is none.
int CFuncListTreeCtrl::GetSelAbsoult(const QTreeWidgetItem* item) const {
    if (!item) item = SelectedItem();
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

void CFuncListTreeCtrl::EditVarSeekLetter(char letter) {
    const int n = std::min(ShownCount(), topLevelItemCount());
    if (n == 0 || !m_pList) return;
    int s = GetSelAbsoult();
    if (s < 0 || s >= n) s = 0;
    const char typed = Upper(letter);
    int start = s + 1;
    // Repeated typing cycles through a letter, provided the names are sorted by first letter. With
    // Add, Apply and Break, typing A on Add starts at 1 and finds Apply; on Apply the next name
    // begins with B, past A, so the search restarts at 0 and finds Add.
    if (FirstOf(m_Names[static_cast<size_t>(s)]) > typed || s + 1 >= n ||
        FirstOf(m_Names[static_cast<size_t>(s + 1)]) > typed)
        start = 0;
    for (int i = start; i < n; ++i)
        if (FirstOf(m_Names[static_cast<size_t>(i)]) == typed) {
            SetSelItem(i);
            return;
        }
}

void CFuncListTreeCtrl::SendSelected(UINT message) {
    const QTreeWidgetItem* row = SelectedItem();
    if (!row) return;
    // SendMessage returns only after the handler has run, and that handler may lead back to
    // UpdateView, which reassigns m_strFileName. The copy keeps the pointer valid throughout.
    const std::string file = m_strFileName;
    SendMessage(GetMainFrameWindow(), message, reinterpret_cast<WPARAM>(file.c_str()),
                static_cast<LPARAM>(static_cast<int>(ItemData(row))));
}

void CFuncListTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (!m_bMenuLoop && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        SendSelected(UM_EDIT_ACTIVE_VIEW);
        event->accept();
        return;
    }
    const QString text = event->text();
    // Takes printable ASCII except the space; Ctrl combinations go to the base class.
    if (text.size() == 1 && text[0].unicode() > 32 && text[0].unicode() < 127 &&
        !(event->modifiers() & Qt::ControlModifier)) {
        EditVarSeekLetter(static_cast<char>(text[0].unicode()));
        // Also sent when no name matched, for the row still selected.
        if (SelectedItem()) SendSelected(UM_GOTO_FUNCTION);
        event->accept();
        return;
    }
    CListTreeBase::keyPressEvent(event);
}

void CFuncListTreeCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        setFocus();
        if (RclickSelected(pos)) SendSelected(UM_GOTO_FUNCTION);
        event->accept();
        return;
    }
    // The base class handles the press first, so Qt's own selection change is done before the
    // message goes out.
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && RclickSelected(pos)) SendSelected(UM_GOTO_FUNCTION);
}

// Qt delivers an ordinary press before the double click, so UM_GOTO_FUNCTION has normally been
// sent by the time this sends UM_EDIT_ACTIVE_VIEW.
void CFuncListTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (RclickSelected(event->position().toPoint())) SendSelected(UM_EDIT_ACTIVE_VIEW);
    event->accept();
}
