#include "ui/icons.h"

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
