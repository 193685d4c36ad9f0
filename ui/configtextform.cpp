#include "ui/configtextform.h"
#include "ui_configtextform.h"

#include "ui/codeeditor.h"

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

void ConfigTextForm::revert() {
    ui->codeEditor->setText(savedText);
}

CodeEditor* ConfigTextForm::editor() const {
    return ui->codeEditor;
}
