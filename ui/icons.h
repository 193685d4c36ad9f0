#pragma once

#include <QPixmap>
#include <QString>

// An icon of the resources at a size between the drawn ones (32 and 64 pixels):
// the 64-pixel drawing scaled down smoothly, sharp on screens of any density.
QPixmap icon_pixmap(const QString& resource, int size, qreal device_pixel_ratio);
