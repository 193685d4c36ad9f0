#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// An icon of the resources at a size between the drawn ones (32 and 64 pixels):
// the 64-pixel drawing scaled down smoothly, sharp on screens of any density.
QPixmap icon_pixmap(const QString& resource, int size, qreal device_pixel_ratio);

// The icon of a command that destroys data on the devices: its own drawing with the
// warning sign (":/images/warning.png") over its lower right corner.
QIcon destructive_icon(const QString& resource);
