/*
 * Measures a laid-out Qt page and reports, as lines of text, the widgets that have too little room
 * for what they draw. A Checker walks the widget tree from the page down, compares sizes with what
 * Qt's hints, style and item delegates ask for, and gathers the shortfalls in one list. CheckPage
 * adds a saved picture to that report, and CheckPageAndTabs repeats it for tab pages by switching
 * the live tabs and then switching them back. Children not visible relative to the page are passed
 * over, so a tab page must be current before it can be checked.
 */
#include "platform/testing/LayoutCheck.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include <cstdlib>
#include <vector>

namespace kiv::test {
namespace {

// The style options the widgets draw with, through their protected members.
struct ButtonOption : QPushButton {
    // Naming the protected method through the derived struct satisfies the access check, while the
    // resulting member pointer still applies to a plain QPushButton. No ButtonOption object is
    // ever made; the structs below use the same device.
    static QStyleOptionButton Of(const QPushButton* b) {
        QStyleOptionButton o;
        (b->*(&ButtonOption::initStyleOption))(&o);
        return o;
    }
};
struct CheckOption : QCheckBox {
    static QStyleOptionButton Of(const QCheckBox* b) {
        QStyleOptionButton o;
        (b->*(&CheckOption::initStyleOption))(&o);
        return o;
    }
};
struct RadioOption : QRadioButton {
    static QStyleOptionButton Of(const QRadioButton* b) {
        QStyleOptionButton o;
        (b->*(&RadioOption::initStyleOption))(&o);
        return o;
    }
};
struct ComboOption : QComboBox {
    static QStyleOptionComboBox Of(const QComboBox* c) {
        QStyleOptionComboBox o;
        (c->*(&ComboOption::initStyleOption))(&o);
        return o;
    }
};
struct GroupOption : QGroupBox {
    static QStyleOptionGroupBox Of(const QGroupBox* g) {
        QStyleOptionGroupBox o;
        (g->*(&GroupOption::initStyleOption))(&o);
        return o;
    }
};
struct ViewOption : QAbstractItemView {
    static QStyleOptionViewItem Of(const QAbstractItemView* v) {
        QStyleOptionViewItem o;
        (v->*(&ViewOption::initViewItemOption))(&o);
        return o;
    }
};
struct TabHint : QTabBar {
    // The size a tab asks for with its whole text, before the bar squeezes tabs to fit. CheckText
    // compares it with the tab's real rectangle.
    static QSize Full(const QTabBar* t, int i) { return (t->*(&TabHint::tabSizeHint))(i); }
};

// Builds the label that starts a problem line: class name, object name, up to 40 characters of
// text and the nearest named ancestor, for example: QPushButton apply "&Apply" in settingsPage.
// Parts that are empty are left out.
QString Describe(const QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) d += QStringLiteral(" ") + w->objectName();
    if (!text.isEmpty()) d += QStringLiteral(" \"") + text.left(40) + QStringLiteral("\"");
    // Names starting with qt_ belong to Qt's own inner widgets, such as a scroll area's viewport,
    // and would not help a reader find the control, so the search goes on upwards.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            d += QStringLiteral(" in ") + p->objectName();
            break;
        }
    return d;
}

QString Size(const QSize& s) {
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// What a layout must give w at least: its set minimum size, else its minimum
// size hint where its size policy lets the hint count.
QSize Needed(const QWidget* w) {
    const QSize hint = w->minimumSizeHint();
    const QSizePolicy policy = w->sizePolicy();
    // A widget without a useful hint reports -1, which becomes 0 here, so it asks for nothing.
    int width = policy.horizontalPolicy() == QSizePolicy::Ignored ? 0 : std::max(hint.width(), 0);
    int height = policy.verticalPolicy() == QSizePolicy::Ignored ? 0 : std::max(hint.height(), 0);
    // A minimum set on the widget replaces the hint even when it is smaller: with a hint of 80 and
    // a set minimum of 50, 50 is enough.
    if (w->minimumWidth() > 0) width = w->minimumWidth();
    if (w->minimumHeight() > 0) height = w->minimumHeight();
    // A text that wraps is as high as its width asks for, not as its hint.
    if (w->hasHeightForWidth() && w->minimumHeight() == 0) height = 0;
    // The maximum caps the need, since no layout may go beyond it: a hint of 30 under a maximum of
    // 24 counts as 24.
    return QSize(std::min(width, w->maximumWidth()), std::min(height, w->maximumHeight()));
}

// The controls inside these are the widget's own parts.
bool HasOwnParts(const QWidget* w) {
    // QScrollArea is the one scroll area not counted here, because it holds ordinary controls that
    // Visit must still reach. Item views and text editors do count, so their viewports and scroll
    // bars are not visited.
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QLineEdit*>(w) ||
           (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w));
}

QSize TextSize(const QWidget* w, const QString& text) {
    // With this flag the mnemonic mark takes no width: "&Open" is measured as "Open". Line breaks
    // in the text add to the height.
    return w->fontMetrics().size(Qt::TextShowMnemonic, text);
}

// Holds one walk over one page. Visit recurses through the widgets, the Check methods compare
// sizes, and Add appends to problems_, which is never cleared, so each run needs a new Checker.
class Checker {
  public:
    Checker(const QWidget* page, const LayoutRules& rules) : page_(page), rules_(rules) {}

    QStringList Run() {
        Visit(page_, false);
        return problems_;
    }

  private:
    bool Skipped(const QWidget* w) const { return rules_.skip.contains(w); }

    // Checks w itself, then its children against w's edges and against each other, and only then
    // goes down into them. insideScrollArea is true just for the content widget of a scroll area.
    void Visit(const QWidget* w, bool insideScrollArea) {
        CheckSize(w);
        CheckText(w);
        if (auto* view = qobject_cast<const QAbstractItemView*>(w)) CheckView(view);
        if (HasOwnParts(w)) return;
        if (auto* area = qobject_cast<const QScrollArea*>(w)) {
            // The content widget may be larger than the viewport, so it is visited directly and
            // never compared with the viewport's edges.
            if (area->widget() && area->widget()->isVisibleTo(page_) && !Skipped(area->widget()))
                Visit(area->widget(), true);
            return;
        }
        std::vector<const QWidget*> children;
        for (QObject* o : w->children()) {
            auto* c = qobject_cast<const QWidget*>(o);
            // Child windows, such as a dialog owned by w, have their own place on the screen and
            // are not part of this layout. isVisibleTo asks whether the child would show if the
            // page did, which is false for tab pages that are not current.
            if (!c || c->isWindow() || !c->isVisibleTo(page_) || Skipped(c)) continue;
            // Size grips and splitter handles may lie over their neighbours by design, so they
            // would give false overlaps.
            if (qobject_cast<const QSizeGrip*>(c) || qobject_cast<const QSplitterHandle*>(c)) continue;
            children.push_back(c);
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            // Geometry is in the parent's coordinates, so it can be compared with both w->rect()
            // and the siblings.
            const QRect r = children[i]->geometry();
            if (!insideScrollArea && !w->rect().contains(r))
                Add(children[i], QStringLiteral("is cut by the edge of its parent (%1 at %2,%3 in %4)")
                                     .arg(Size(r.size()))
                                     .arg(r.x())
                                     .arg(r.y())
                                     .arg(Size(w->size())));
            // Starting at i + 1 reports each pair once, under the earlier child. Widgets that
            // merely touch do not intersect: one covering x 0 to 99 and one starting at x 100 are
            // fine.
            for (std::size_t j = i + 1; j < children.size(); ++j) {
                if (!r.intersects(children[j]->geometry())) continue;
                // It is enough that one of the two is named in the rules.
                if (rules_.mayOverlap.contains(children[i]->objectName()) ||
                    rules_.mayOverlap.contains(children[j]->objectName()))
                    continue;
                Add(children[i], QStringLiteral("overlaps %1").arg(Describe(children[j])));
            }
        }
        // The flag is false again here: below the content widget, children must stay within their
        // parents as anywhere else.
        for (const QWidget* c : children)
            Visit(c, false);
    }

    void CheckSize(const QWidget* w) {
        // The page is the frame of reference; its own size is not judged, only what it gives its
        // contents.
        if (w == page_) return;
        const QSize need = Needed(w);
        if (w->width() < need.width() || w->height() < need.height())
            Add(w, QStringLiteral("gets %1 of the %2 it needs").arg(Size(w->size()), Size(need)));
        // Needed leaves the height of wrapping widgets at 0, so it is checked here at the width
        // they really got. A label 200 px wide whose text then takes 48 px but which is 32 px high
        // is reported.
        if (w->hasHeightForWidth() && w->minimumHeight() == 0 && w->heightForWidth(w->width()) > w->height())
            Add(w, QStringLiteral("is %1 high, its text needs %2")
                       .arg(w->height())
                       .arg(w->heightForWidth(w->width())));
    }

    // Finds the kind of control and compares its text with the area the style leaves for it.
    // Widgets of other kinds, and controls without text, pass without a report.
    void CheckText(const QWidget* w) {
        const QStyle* style = w->style();
        if (auto* b = qobject_cast<const QPushButton*>(w)) {
            if (b->text().isEmpty()) return;
            const QStyleOptionButton o = ButtonOption::Of(b);
            QSize text = TextSize(w, b->text());
            // The icon shares the contents area with the text: a 50 px text beside a 16 px icon
            // needs 70 px.
            if (!b->icon().isNull()) text.rwidth() += b->iconSize().width() + 4;
            Fit(w, text, style->subElementRect(QStyle::SE_PushButtonContents, &o, w).size());
        } else if (auto* c = qobject_cast<const QCheckBox*>(w)) {
            if (c->text().isEmpty()) return;
            const QStyleOptionButton o = CheckOption::Of(c);
            Fit(w, TextSize(w, c->text()), style->subElementRect(QStyle::SE_CheckBoxContents, &o, w).size());
        } else if (auto* r = qobject_cast<const QRadioButton*>(w)) {
            if (r->text().isEmpty()) return;
            const QStyleOptionButton o = RadioOption::Of(r);
            Fit(w, TextSize(w, r->text()),
                style->subElementRect(QStyle::SE_RadioButtonContents, &o, w).size());
        } else if (auto* l = qobject_cast<const QLabel*>(w)) {
            // Wrapped labels are covered by the height-for-width test in CheckSize, and a label
            // with a pixmap shows no text.
            if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull()) return;
            const QSize hint = l->sizeHint();
            if (l->width() < hint.width() || l->height() < hint.height())
                Add(w, QStringLiteral("shows its text in %1 of %2").arg(Size(l->size()), Size(hint)));
        } else if (auto* g = qobject_cast<const QGroupBox*>(w)) {
            if (g->title().isEmpty()) return;
            const QStyleOptionGroupBox o = GroupOption::Of(g);
            const QRect label = style->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, w);
            // right() is the last column inside the rectangle, so in a box 200 px wide a label
            // ending at 199 fits and one ending at 200 is cut.
            if (label.right() >= g->width()) Add(w, QStringLiteral("cuts its title"));
        } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
            // An editable box shows its text in a line edit, which can scroll. For the others only
            // the current entry is measured, not the rest of the list.
            if (c->isEditable() || c->currentText().isEmpty()) return;
            const QStyleOptionComboBox o = ComboOption::Of(c);
            const QRect field =
                style->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, w);
            int need = c->fontMetrics().horizontalAdvance(c->currentText());
            if (!c->itemIcon(c->currentIndex()).isNull()) need += c->iconSize().width() + 4;
            if (need > field.width())
                Add(w, QStringLiteral("shows \"%1\" in %2 px of %3")
                           .arg(c->currentText())
                           .arg(field.width())
                           .arg(need));
        } else if (auto* t = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                if (!t->isTabVisible(i)) continue;
                const QRect r = t->tabRect(i);
                const QSize full = TabHint::Full(t, i);
                // Tabs on the left or right edge run downwards, so their length along the bar is
                // the height.
                const bool horizontal =
                    t->shape() == QTabBar::RoundedNorth || t->shape() == QTabBar::RoundedSouth ||
                    t->shape() == QTabBar::TriangularNorth || t->shape() == QTabBar::TriangularSouth;
                const int have = horizontal ? r.width() : r.height();
                const int need = horizontal ? full.width() : full.height();
                // A tab of full size still counts as cut when it reaches past the bar, as happens
                // once the bar scrolls.
                if (have < need || !t->rect().contains(r))
                    Add(w, QStringLiteral("cuts tab \"%1\" (%2 of %3 px)")
                               .arg(t->tabText(i))
                               .arg(have)
                               .arg(need));
            }
        }
    }

    // The text must fit where the control draws it.
    void Fit(const QWidget* w, const QSize& text, const QSize& room) {
        if (text.width() > room.width() || text.height() > room.height())
            Add(w, QStringLiteral("draws its text (%1) in %2").arg(Size(text), Size(room)));
    }

    void CheckView(const QAbstractItemView* view) {
        if (auto* tree = qobject_cast<const QTreeView*>(view)) CheckHeader(tree->header());
        if (auto* table = qobject_cast<const QTableView*>(view)) CheckHeader(table->horizontalHeader());
        for (const QString& cell : ElidedCells(view))
            Add(view, QStringLiteral("cuts the cell %1").arg(cell));
        // The cells may all fit their columns while the columns together are wider than the view;
        // a visible scroll bar shows that case.
        if (view->horizontalScrollBar()->isVisibleTo(page_) &&
            !rules_.mayScrollSideways.contains(view->objectName()))
            Add(view, QStringLiteral("has to scroll sideways to show its columns"));
    }

    void CheckHeader(const QHeaderView* header) {
        if (!header || header->isHidden() || !header->model()) return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // s is a logical index, which the model and the section calls below share, so columns
        // moved by the user are still matched with their own headings.
        for (int s = 0; s < header->count(); ++s) {
            if (header->isSectionHidden(s)) continue;
            const QString text = header->model()->headerData(s, header->orientation()).toString();
            if (text.isEmpty()) continue;
            // The style keeps the margin free on both sides of the text.
            const int need = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
            const int have = header->sectionSize(s);
            const int left = header->sectionViewportPosition(s);
            if (have < need)
                Add(header,
                    QStringLiteral("cuts the heading \"%1\" (%2 of %3 px)").arg(text).arg(have).arg(need));
            else if (left + have > header->viewport()->width() && left < header->viewport()->width())
                Add(header, QStringLiteral("shows the heading \"%1\" only in part").arg(text));
        }
    }

    void Add(const QWidget* w, const QString& what) { problems_ << Describe(w) + QStringLiteral(" ") + what; }

    const QWidget* page_;
    // Kept by reference, so the rules must outlive the Checker. LayoutProblems meets this by using
    // a temporary Checker within its own call.
    const LayoutRules& rules_;
    QStringList problems_;
};

} // namespace

// Collects candidate rows first, then asks each cell's delegate how wide it wants to be. The cap
// of 500 rows bounds the work on large models.
QStringList ElidedCells(const QAbstractItemView* view) {
    QStringList cut;
    const QAbstractItemModel* model = view->model();
    if (!model) return cut;
    const QRect shown = view->viewport()->rect();
    const QStyleOptionViewItem base = ViewOption::Of(view);
    std::vector<QModelIndex> rows;
    if (auto* tree = qobject_cast<const QTreeView*>(view)) {
        // Starts at the row drawn at the top and follows indexBelow, which steps into expanded
        // branches. An empty tree gives an invalid index and so no rows.
        for (QModelIndex i = tree->indexAt(QPoint(1, 1)).siblingAtColumn(0); i.isValid() && rows.size() < 500;
             i = tree->indexBelow(i)) {
            if (tree->visualRect(i).top() >= shown.bottom()) break;
            rows.push_back(i);
        }
    } else {
        // Other views offer their rows from the first one on, shown or not; the rectangle test
        // further down drops those outside the viewport.
        for (int r = 0; r < model->rowCount(view->rootIndex()) && rows.size() < 500; ++r)
            rows.push_back(model->index(r, 0, view->rootIndex()));
    }
    // Stays null for views such as lists, in which case no column is taken as hidden.
    const QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<const QTreeView*>(view)) header = tree->header();
    if (auto* table = qobject_cast<const QTableView*>(view)) header = table->horizontalHeader();
    for (const QModelIndex& row : rows) {
        for (int c = 0; c < model->columnCount(row.parent()); ++c) {
            if (header && header->isSectionHidden(c)) continue;
            const QModelIndex cell = row.siblingAtColumn(c);
            const QString text = cell.data(Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            const QRect r = view->visualRect(cell);
            // Passes over cells without an area and cells scrolled out of sight; one that shows
            // even partly is measured.
            if (r.isEmpty() || !r.intersects(shown)) continue;
            QStyleOptionViewItem o = base;
            o.rect = r;
            const QSize need = view->itemDelegateForIndex(cell)->sizeHint(o, cell);
            // The second test catches text that already holds an ellipsis character, which may fit
            // its column exactly and yet be shortened. Only the width is compared, so a row that
            // is too low is not reported here.
            if (r.width() < need.width() || text.contains(QChar(0x2026))) {
                const QString heading = model->headerData(c, Qt::Horizontal).toString();
                // A column without a heading is named by its number, counted from 0.
                cut << QStringLiteral("%1: \"%2\" (%3 of %4 px)")
                           .arg(heading.isEmpty() ? QString::number(c) : heading, text.left(40))
                           .arg(r.width())
                           .arg(need.width());
            }
        }
    }
    return cut;
}

QString ArtifactFolder(const QString& sub) {
    QString base = qEnvironmentVariable("KIV_ARTIFACT_DIR");
    if (base.isEmpty()) {
        QDir bin(qEnvironmentVariable("KIV_BIN_DIR"));
        // The default lies beside the binary folder: /build/bin leads to /build/tests/artifacts.
        bin.cdUp();
        base = bin.absoluteFilePath(QStringLiteral("tests/artifacts"));
    }
    const QString folder = base + QLatin1Char('/') + sub;
    // Succeeds when the folder already exists. The result is not looked at; if the folder cannot
    // be made, SavePicture fails and returns false.
    QDir().mkpath(folder);
    return folder;
}

bool SavePicture(QWidget* widget, const QString& sub, const QString& name) {
    return widget->grab().toImage().save(ArtifactFolder(sub) + QLatin1Char('/') + name +
                                         QStringLiteral(".png"));
}

QStringList LayoutProblems(const QWidget* page, const LayoutRules& rules) {
    return Checker(page, rules).Run();
}

std::string CheckPage(QWidget* page, const QString& sub, const QString& name, const LayoutRules& rules) {
    // Lets pending layout and resize events run first, so that the picture and the measurements
    // show the same settled state, above all right after a tab switch.
    QApplication::processEvents();
    QString report;
    // A failed save becomes a line of the report, and the layout is still checked.
    if (!SavePicture(page, sub, name)) report += name + QStringLiteral(": the picture could not be saved\n");
    for (const QString& p : LayoutProblems(page, rules))
        report += name + QStringLiteral(": ") + p + QLatin1Char('\n');
    return report.toStdString();
}

namespace {

// The tab widgets in within that lie in no other tab widget below it, and
// the tab bars that switch pages of their own (not a tab widget's).
QList<QWidget*> OuterTabs(QWidget* within) {
    QList<QWidget*> outer;
    for (QWidget* t : within->findChildren<QWidget*>()) {
        auto* bar = qobject_cast<QTabBar*>(t);
        // The bar inside a QTabWidget is dropped because the tab widget itself stands for it;
        // otherwise its pages would be gone through twice.
        if (!qobject_cast<QTabWidget*>(t) && !(bar && !qobject_cast<QTabWidget*>(bar->parentWidget())))
            continue;
        bool nested = false;
        // The walk stops before within, so a tab widget that holds within does not make its
        // contents nested. That is what lets CheckTabsWithin start afresh on each page.
        for (QWidget* p = t->parentWidget(); p && p != within; p = p->parentWidget())
            nested = nested || qobject_cast<QTabWidget*>(p);
        if (!nested) outer << t;
    }
    return outer;
}

// Makes each tab current in turn, checks the whole window, then recurses into that page. Names
// grow with the depth: the third inner tab on the second tab of "options" is "options-2-3".
std::string CheckTabsWithin(QWidget* window, QWidget* within, const QString& sub, const QString& name,
                            const LayoutRules& rules) {
    std::string report;
    for (QWidget* tabs : OuterTabs(within)) {
        // Tested only when its turn comes, because the switching done by this loop and its callers
        // decides what is visible.
        if (!tabs->isVisibleTo(window)) continue;
        auto* widget = qobject_cast<QTabWidget*>(tabs);
        // OuterTabs returns just tab widgets and tab bars, so what is not a tab widget can be cast
        // to a bar.
        auto* bar = widget ? widget->tabBar() : static_cast<QTabBar*>(tabs);
        const int shown = bar->currentIndex();
        for (int i = 0; i < bar->count(); ++i) {
            const QString page = name + QStringLiteral("-%1").arg(i + 1);
            bar->setCurrentIndex(i);
            // The tab that was open has already been checked by the caller under the shorter name,
            // but tabs inside it still need their turn.
            if (i != shown) report += CheckPage(window, sub, page, rules);
            if (widget) report += CheckTabsWithin(window, widget->widget(i), sub, page, rules);
        }
        // Puts the original page back before the next tab widget is handled, so that its pictures
        // show the rest of the window unchanged.
        bar->setCurrentIndex(shown);
    }
    return report;
}

} // namespace

std::string CheckPageAndTabs(QWidget* window, const QString& sub, const QString& name,
                             const LayoutRules& rules, QWidget* within) {
    // This first check covers the tabs that are open now, which CheckTabsWithin relies on when it
    // skips them.
    return CheckPage(window, sub, name, rules) +
           CheckTabsWithin(window, within ? within : window, sub, name, rules);
}

} // namespace kiv::test
