#pragma once

#include <QMap>
#include <QString>
#include <QTranslator>

// The interface languages: a fixed table from index to display name, translation
// file and flag icon. Index 0 is the source language of every text (Russian).
struct Language {
    QString name;    // shown in the language choice
    QString file;    // translation file in the resources; empty for the source language
    QString flag;    // icon resource
    QString qt_file; // Qt's own translation (buttons, file dialogs, context menus); empty: Qt's English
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

// The program's two translators: its own texts (from the resources) and Qt's own
// texts (from Qt's translations directory), both for the program's language and not
// the system locale, so that a dialog never mixes two languages.
class Translators {
public:
    Translators() = default;
    Translators(const Translators&) = delete;
    Translators& operator=(const Translators&) = delete;

    // Writes the debug line "Current language:" with the language's name and
    // file, switches the translators and lets cached texts be translated anew.
    // A translation that cannot be loaded leaves those texts in their source language.
    void apply(int index);

private:
    QTranslator app_translator;
    QTranslator qt_translator;
};
