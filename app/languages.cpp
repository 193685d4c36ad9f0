/*
 * Keeps the fixed table of interface languages, stores the chosen index in the application's
 * settings, and switches translators when the language changes. The run's language is a plain
 * global with a getter and a setter. Translators::apply removes both translators before loading,
 * so a new language never stacks on top of the previous one.
 */
#include "app/languages.h"

#include "app/debug_categories.h"
#include "app/tr_text.h"
#include "app/version.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QSettings>

namespace {
const char language_key[] = "settings/language";
int g_current_language = 0;

QSettings open_settings() {
    // The settings are named explicitly by the same constants that main gives the application
    // object.
    return QSettings(QString::fromLatin1(zelvo::organisation_name),
                     QString::fromLatin1(zelvo::application_name));
}
} // namespace

const QMap<int, Language>& language_table() {
    static const QMap<int, Language> table{
        {0,
         {QStringLiteral("Русский"), QString(), QStringLiteral("://images/russia.png"),
          QStringLiteral("qt_ru")}},
        {1,
         {QStringLiteral("English"), QStringLiteral("zelvo_tq_upload_v2_en_US.qm"),
          QStringLiteral("://images/united-kingdom.png"), QString()}},
    };
    return table;
}

Language language(int index) {
    return language_table().value(index);
}

int read_language_setting() {
    bool ok = false;
    const int index = open_settings().value(QLatin1String(language_key), 0).toInt(&ok);
    // A stored value that is not a number gives 0, the source language. An out-of-range number is
    // returned unchanged, and language() then gives empty strings for it.
    return ok ? index : 0;
}

void write_language_setting(int index) {
    QSettings settings = open_settings();
    settings.setValue(QLatin1String(language_key), index);
    // sync writes the value out at once instead of at some later point.
    settings.sync();
}

int current_language() {
    return g_current_language;
}

void set_current_language(int index) {
    g_current_language = index;
}

void Translators::apply(int index) {
    const Language lang = language(index);
    qCDebug(app_debug) << "Current language:" << lang.name << lang.file;
    QCoreApplication::removeTranslator(&app_translator);
    QCoreApplication::removeTranslator(&qt_translator);
    // The source language has no file, so nothing is installed and its texts stay as written.
    if (!lang.file.isEmpty() && app_translator.load(QLatin1String(":/") + lang.file))
        QCoreApplication::installTranslator(&app_translator);
    if (!lang.qt_file.isEmpty()) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
        const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
        // Qt's translation comes from Qt's own translations directory; if it fails to load, Qt's
        // English stays.
        if (qt_translator.load(lang.qt_file, folder))
            QCoreApplication::installTranslator(&qt_translator);
    }
    tr_language_changed();
}
