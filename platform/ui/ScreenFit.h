#pragma once
// Windows kept inside the screen: within the available area of the screen
// they are on (the screen less its panels), whatever size or place was
// stored or asked for.
#include <QRect>

class QWidget;

namespace kiv::ui {

// The available area of the screen under the centre of r (of the nearest
// screen when none is), else of the primary screen; empty without a screen.
QRect AvailableArea(const QRect& r);

// r moved, and cut down where it is larger, so that it lies inside area.
// An empty area leaves r as it is.
QRect FitInside(const QRect& r, const QRect& area);

// Where a window of frame r goes to lie inside the available area of its
// screen: r's top-left corner moved as little as it takes (a window larger
// than the area goes to the area's top-left corner).
QPoint InsideScreen(const QRect& r);

// Moves a top-level window, and sizes it down where it is larger, so that
// its frame lies inside the available area of its screen. A window not shown
// yet has no frame: the style's title-bar height stands in for it.
void KeepInsideScreen(QWidget* window);

// Where a top-level window about to be shown opens: one never placed (no
// stored place) is centred in the available area of its screen, its frame
// cut down to fit; one placed is kept inside as KeepInsideScreen does. A
// window manager adds its title bar and borders only when it maps the
// window, so at the window's first exposure it is kept inside once more
// with the frame it really has.
void PlaceInsideScreen(QWidget* window);

} // namespace kiv::ui
