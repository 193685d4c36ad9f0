/*
 * Wraps a CodeEditor as the configuration text page, keeping the text of the last setText for
 * revert and using the document's modified flag to tell whether the user edited it.
 */
#include "ui/configtextform.h"
#include "ui_configtextform.h"

#include "ui/codeeditor.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

ConfigTextForm::ConfigTextForm(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ConfigTextForm) {
    ui->setupUi(this);
}

ConfigTextForm::~ConfigTextForm() {
    delete ui;
}

void ConfigTextForm::setText(const QString& text) {
    savedText = text;
    ui->codeEditor->setText(text);
}

QString ConfigTextForm::text() const {
    return ui->codeEditor->toPlainText();
}

// savedText is left alone, so revert still returns to the configuration's text.
void ConfigTextForm::setEditedText(const QString& text) {
    ui->codeEditor->setText(text);
}

void ConfigTextForm::revert() {
    ui->codeEditor->setText(savedText);
}

bool ConfigTextForm::isEdited() const {
    return ui->codeEditor->document()->isModified();
}

void ConfigTextForm::setUnedited() {
    ui->codeEditor->document()->setModified(false);
}

void ConfigTextForm::moveCursorTo(uint32_t line, uint32_t column) {
    QString text;
    QTextCursor cursor = ui->codeEditor->lineCursor(int(line > 0 ? line - 1 : 0), &text);
    if (cursor.isNull())
        return;
    // The reader counts bytes; the editor counts UTF-16 units.
    const uint32_t wanted = column > 0 ? column - 1 : 0;
    uint32_t bytes = 0;
    int at = 0;
    // Sums the UTF-8 length of each UTF-16 unit until the wanted byte offset is reached: in "añb",
    // column 4 (byte 3) is reached after 'a' (1 byte) and 'ñ' (2 bytes), at unit 2, the 'b'.
    while (at < text.size() && bytes < wanted) {
        const char32_t c = text.at(at).unicode();
        // A surrogate pair is one character of 4 UTF-8 bytes.
        if (text.at(at).isHighSurrogate() && at + 1 < text.size()) {
            bytes += 4;
            at += 2;
            continue;
        }
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        ++at;
    }
    cursor.setPosition(cursor.position() + at);
    ui->codeEditor->setTextCursor(cursor);
    ui->codeEditor->centerCursor();
    ui->codeEditor->setFocus();
}

CodeEditor* ConfigTextForm::editor() const {
    return ui->codeEditor;
}
