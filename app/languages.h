#pragma once

#include <QMap>
#include <QString>
#include <QTranslator>

// The interface languages: a fixed table from index to display name, translation
// file and flag icon. Index 0 is the source language of every text (Russian).
struct Language {
    QString name; // shown in the language choice
    QString file; // translation file in the resources; empty for the source language
    QString flag; // icon resource
};

const QMap<int, Language>& language_table();
// An index the table does not hold gives three empty strings: the source language.
Language language(int index);

// The language setting, "settings/language" (0 when absent or unreadable); the result
// dialogs keep their sizes beside it ("dialogs/<class name>/size").
int read_language_setting();
void write_language_setting(int index);

// The language of this run, read from the setting at start and written back at exit.
int current_language();
void set_current_language(int index);

// The program's two translators: its own texts (from the resources) and Qt's
// own texts for the system locale. Either is installed in the application while
// the other is removed, so Qt's dialogs speak the system locale under the source
// language and their built-in English otherwise.
class Translators {
public:
    Translators() = default;
    Translators(const Translators&) = delete;
    Translators& operator=(const Translators&) = delete;

    // Loads "qt_" + the system locale's name from Qt's translations directory;
    // a failure leaves Qt's texts untranslated.
    void load_qt_translations();
    // Writes the debug line "Current language:" with the language's name and
    // file, switches the translators and lets cached texts be translated anew.
    void apply(int index);

private:
    QTranslator app_translator;
    QTranslator qt_translator;
};
