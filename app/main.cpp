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
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
    int code;
    {
        Config config;
        MainWindow window(config);
        window.show();
        code = app.exec();
    }
    return code;
}
