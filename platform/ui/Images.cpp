/*
 * Loads pictures from the Qt resources by number and derives icons, cursors and image strips from
 * them, each with its own fallback for a null picture.
 */
#include "platform/ui/Images.h"

namespace kiv::ui {

QPixmap ResourceImage(int id) {
    return QPixmap(QStringLiteral(":/kiv/%1.png").arg(id));
}

QIcon ResourceIcon(int id) {
    QPixmap pm = ResourceImage(id);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

QCursor ResourceCursor(int id) {
    const QPixmap pm = ResourceImage(id);
    return pm.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(pm, 1, 1);
}

QList<QPixmap> ImageStrip(int id, int imageWidth) {
    QList<QPixmap> images;
    const QPixmap strip = ResourceImage(id);
    if (strip.isNull() || imageWidth <= 0) return images;
    // Left-over columns are dropped: a strip 100 wide cut at 16 gives six images.
    for (int x = 0; x + imageWidth <= strip.width(); x += imageWidth)
        images << strip.copy(x, 0, imageWidth, strip.height());
    return images;
}

} // namespace kiv::ui
