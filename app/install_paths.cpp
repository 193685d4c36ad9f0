#include "app/install_paths.h"

#include <QCoreApplication>
#include <QDir>

// The build sets the path of the data folder relative to the programs' folder; a program in
// the build tree finds the copy the build puts at the same relative place.
#ifndef ZELVO_DATA_DIR_FROM_BIN
#define ZELVO_DATA_DIR_FROM_BIN "../share/zelvo_tq_upload"
#endif

QString installed_data_dir() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QLatin1String(ZELVO_DATA_DIR_FROM_BIN));
}
