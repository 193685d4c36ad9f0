#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

// The file dialogs of configuration files and the save flow of the windows.

// "Выберите файл конфигурации"; an empty name when nothing was chosen.
QString ask_config_file_to_open(QWidget* parent);
// "В какой файл записать конфигурацию?"; a name without a suffix gets
// ".zelvo_tq_upload" while the configuration filter is selected.
QString ask_config_file_to_save(QWidget* parent);

// Other files, through the same test seam: an existing file to read (starting at
// `start`), or a file to write; empty when nothing was chosen.
QString ask_file_to_open(QWidget* parent, const QString& title, const QString& filter, const QString& start);
QString ask_file_to_save(QWidget* parent, const QString& title, const QString& filter,
                         const QString& default_suffix);

// Writes a file the user chose (a CSV): a regular file replaced whole, a device or a pipe
// written to directly. A failure is shown in the error box.
void write_chosen_file(QWidget* parent, const QString& name, const QByteArray& bytes);

// Save flow: the file dialog, the password dialog ("Без пароля" writes a plain
// file), the write. Failures are shown in the error box. Returns whether the
// file was written (its name then goes to `written`); false also when the user
// cancelled a dialog.
bool save_config_text(QWidget* parent, const QString& text, QString* written = nullptr);

// For tests: while recording, no file dialog is shown; each one is recorded by
// its title and answered with the next queued name, or cancelled (empty name)
// when none is queued.
class File_dialog_seam {
public:
    static void start_recording();
    static void stop_recording(); // also forgets names and titles
    static bool recording();
    static void push_file_name(const QString& name);
    static int pending_answers();
    static QStringList take_titles();
};
