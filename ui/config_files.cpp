/*
 * Runs the file dialogs for configuration and other files and writes files the user chose, with a
 * test seam in front of every dialog. Each dialog first asks seam_answer: while recording, it logs
 * the title and returns the next queued name, empty once the queue is used up, without showing
 * anything. The seam's state is one function-local static shared by all the dialogs and reset
 * whole by stop_recording.
 */
#include "ui/config_files.h"

#include "app/output_file.h"

#include "config/config_file.h"
#include "ui/enterpassworddialog.h"
#include "ui/message_boxes.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QQueue>

namespace {
struct File_seam_state {
    bool recording = false;
    QQueue<QString> names;
    QStringList titles;
};
// A function-local static, built on first use.
File_seam_state& file_seam() {
    static File_seam_state s;
    return s;
}

QString filter() {
    return QCoreApplication::translate("config_file",
                                       "Файлы конфигурации (*.zelvo_tq_upload);;Все файлы (*.*)");
}

// True means the seam answered, even with an empty name, and the caller must not show a real
// dialog.
bool seam_answer(const QString& title, QString& name) {
    if (!file_seam().recording)
        return false;
    file_seam().titles << title;
    name = file_seam().names.isEmpty() ? QString() : file_seam().names.dequeue();
    return true;
}

// Shared by the two configuration-file dialogs, both with the configuration filter.
QString run_dialog(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode) {
    QString name;
    if (seam_answer(title, name))
        return name;
    QFileDialog dialog(parent, title, QString(), filter());
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog adds the default suffix only to a name typed without one.
        dialog.setDefaultSuffix(QStringLiteral("zelvo_tq_upload"));
        // "Все файлы" means what it says: no suffix is added then.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& selected) {
            // Switching back to the configuration filter restores the suffix; any other filter
            // leaves names as typed.
            dialog.setDefaultSuffix(selected.contains(QLatin1String("*.zelvo_tq_upload"))
                                        ? QStringLiteral("zelvo_tq_upload")
                                        : QString());
        });
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A cancelled dialog, or one with nothing selected, gives an empty name, which callers take as
    // nothing chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
} // namespace

QString ask_config_file_to_open(QWidget* parent) {
    return run_dialog(parent, QCoreApplication::translate("config_file", "Выберите файл конфигурации"),
                      QFileDialog::AcceptOpen);
}

QString ask_config_file_to_save(QWidget* parent) {
    return run_dialog(parent,
                      QCoreApplication::translate("config_file", "В какой файл записать конфигурацию?"),
                      QFileDialog::AcceptSave);
}

QString ask_file_to_open(QWidget* parent, const QString& title, const QString& filter, const QString& start) {
    QString name;
    if (seam_answer(title, name))
        return name;
    // Unlike the save dialogs, this one starts in the given directory.
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

QString ask_file_to_save(QWidget* parent, const QString& title, const QString& filter,
                         const QString& default_suffix) {
    QString name;
    if (seam_answer(title, name))
        return name;
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Stops with false at the first step that does not go through: an empty name from a cancelled
// dialog, or a failed write, which is reported inside the save call. The text is written as UTF-8.
bool save_config_text(QWidget* parent, const QString& text, QString* written) {
    const QString name = ask_config_file_to_save(parent);
    if (name.isEmpty())
        return false;
    Dialog_password_source passwords(parent);
    Box_prompts boxes(parent);
    if (!save_config_file_or_report(name, text.toUtf8(), passwords, boxes))
        return false;
    if (written)
        *written = name;
    return true;
}

void File_dialog_seam::start_recording() {
    file_seam().recording = true;
}

void File_dialog_seam::stop_recording() {
    // Assigning a fresh state clears the flag, the queued names and the titles at once.
    file_seam() = File_seam_state();
}

bool File_dialog_seam::recording() {
    return file_seam().recording;
}

void File_dialog_seam::push_file_name(const QString& name) {
    file_seam().names.enqueue(name);
}

int File_dialog_seam::pending_answers() {
    return int(file_seam().names.size());
}

QStringList File_dialog_seam::take_titles() {
    QStringList out;
    // The swap hands over the titles and leaves the seam's list empty, so each title is taken only
    // once.
    out.swap(file_seam().titles);
    return out;
}

void write_chosen_file(QWidget* parent, const QString& name, const QByteArray& bytes) {
    // The open, a write of every byte and the commit must all succeed; a short write counts as a
    // failure, reported with the file's error text.
    Output_file file(name, false);
    if (file.open() && file.device().write(bytes) == bytes.size() && file.commit())
        return;
    error_box(QCoreApplication::translate("FailedDevicesDialog", "Не удалось записать файл «%1»: %2.")
                  .arg(name, file.errorString()),
              parent);
}
