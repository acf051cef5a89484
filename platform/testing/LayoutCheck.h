#pragma once
// For layout tests: a dialog page shown at its own size in its own font must
// give every visible control the room it asks for. The checks know nothing
// of the program; every dialog's test calls them on each page it opens.
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

class QAbstractItemView;
class QWidget;

namespace kiv::test {

struct LayoutRules {
    // Object names of widgets that are meant to lie over a sibling.
    QStringList mayOverlap;
    // Object names of item views that are meant to scroll sideways.
    QStringList mayScrollSideways;
    // Widgets left out of the checks, with everything inside them.
    QList<const QWidget*> skip;
};

// What is wrong with the layout of page and everything visible in it, one
// line per fault (none: empty):
// - a control smaller than its minimum size hint (or its set minimum size);
// - two sibling controls that overlap, or a control cut by its parent's edge;
// - a label, button, check box, radio button, group title, combo box text,
//   tab or item view header that cannot show its whole text;
// - an item view whose visible cells are cut short or that has to scroll
//   sideways to show its columns.
// The page must be shown (or be part of a shown window) and laid out, in
// the fonts the program uses: install its font substitutes
// (kiv::ui::InstallFontSubstitutes) before the page is made.
QStringList LayoutProblems(const QWidget* page, const LayoutRules& rules = {});

// Cells of the view's visible rows whose text is cut short ("column: text").
QStringList ElidedCells(const QAbstractItemView* view);

// <build>/tests/artifacts/<sub> ($KIV_ARTIFACT_DIR instead of the build's
// artifacts folder when set), made when missing.
QString ArtifactFolder(const QString& sub);

// Saves the picture of widget as <ArtifactFolder(sub)>/<name>.png; false when
// it cannot be written.
bool SavePicture(QWidget* widget, const QString& sub, const QString& name);

// For one page of a sweep: processes pending events, saves its picture and
// returns its layout problems as one text ("" when there are none), each line
// starting with name.
std::string CheckPage(QWidget* page, const QString& sub, const QString& name, const LayoutRules& rules = {});

// CheckPage on window as it is, then on each further page of every tab
// widget or page-switching tab bar in within (window when null; tabs within
// tab widgets too), named <name>-<tab number from 1>. Each is left on the
// page it showed.
std::string CheckPageAndTabs(QWidget* window, const QString& sub, const QString& name,
                             const LayoutRules& rules = {}, QWidget* within = nullptr);

} // namespace kiv::test
