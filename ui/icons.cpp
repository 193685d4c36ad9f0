/*
 * Scales resource drawings to a requested size, preferring the double-size file, and marks
 * destructive commands by painting a warning badge onto their icon.
 */
#include "ui/icons.h"

#include <QPainter>

QPixmap icon_pixmap(const QString& resource, int size, qreal device_pixel_ratio) {
    QString large = resource;
    if (large.endsWith(QLatin1String(".png")))
        large.insert(large.size() - 4, QLatin1String("@2x"));
    QPixmap source(large);
    if (source.isNull())
        source.load(resource);
    if (source.isNull())
        return source;
    const int pixels = qRound(size * device_pixel_ratio);
    QPixmap scaled = source.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(device_pixel_ratio);
    return scaled;
}

QIcon destructive_icon(const QString& resource) {
    QIcon icon;
    for (const int size : {32, 64}) {
        QPixmap pixmap = icon_pixmap(resource, size, 1.0);
        if (pixmap.isNull())
            continue;
        // The badge is three fifths of the icon at its lower right: 19 pixels at (13, 13) on 32,
        // and 38 at (26, 26) on 64.
        const int badge = size * 3 / 5;
        QPainter painter(&pixmap);
        painter.drawPixmap(size - badge, size - badge,
                           icon_pixmap(QStringLiteral(":/images/warning.png"), badge, 1.0));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
