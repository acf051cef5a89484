#pragma once
// The system's pictures: small PNGs drawn for this system, kept in the
// library's Qt resources under their resource numbers (":/kiv/<id>.png").
#include <QCursor>
#include <QIcon>
#include <QList>
#include <QPixmap>

namespace kiv::ui {

// The picture of resource id; a null pixmap when there is none.
QPixmap ResourceImage(int id);
QIcon ResourceIcon(int id);
// The cursor of resource id with its hot spot at (1, 1); the arrow when
// there is no such picture.
QCursor ResourceCursor(int id);
// Resource id cut into images imageWidth pixels wide, left to right.
QList<QPixmap> ImageStrip(int id, int imageWidth);

} // namespace kiv::ui
