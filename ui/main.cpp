#include "app/install_paths.h"
#include "app/version.h"
#include "config/config.h"
#include "config/param.h"
#include "operations/fleet_record.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    // Answered before the application object exists, so that it works without a display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", zelvo::program_name, zelvo::program_version);
            return 0;
        }
    QCoreApplication::setOrganizationName(QString::fromLatin1(zelvo::organisation_name));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(zelvo::organisation_domain));
    QCoreApplication::setApplicationName(QString::fromLatin1(zelvo::application_name));
    qSetMessagePattern(
        QStringLiteral("%{if-category}%{category}: %{endif}%{message}\n   %{time [hh:mm:ss::z]} : "
                       "[file:///%{file}:%{line} %{function}]"));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Both are how Qt 6 always behaves.
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    QApplication app(argc, argv);
    // The icon of the menu entry, and the entry itself for desktops that match windows to it.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/zelvo_tq_upload.png").arg(size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("zelvo_tq_upload"));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
#endif
    int code;
    // Every run, check and enumeration of the window feeds the fleet record beside the journals;
    // a fault of it is told by the run that meets it and never stops one.
    Fleet_record::set_current(Fleet_record::default_path());
    {
        Config config;
        MainWindow window(config);
        // After the window has put its language in force: faults of the file are logged in it.
        load_device_model_table_at_startup(installed_data_dir());
        window.show();
        code = app.exec();
    }
    Fleet_record::set_current(QString());
    return code;
}
