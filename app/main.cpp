/*
 * Starts the program. It sets the application's names, the debug message layout and, under Qt 5,
 * the high-DPI pixmap and context-help attributes. It then shows the main window over one Config
 * and returns the event loop's exit code.
 */
#include "app/version.h"
#include "config/config.h"
#include "ui/mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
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
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
#endif
    int code;
    {
        Config config;
        MainWindow window(config);
        window.show();
        code = app.exec();
    }
    return code;
}
