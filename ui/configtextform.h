#pragma once

#include <QString>
#include <QWidget>

class CodeEditor;

namespace Ui {
class ConfigTextForm;
}

// The page that shows the configuration as text and lets the user edit it. It
// keeps the text it was last given, so that edits that do not read can be undone.
class ConfigTextForm : public QWidget {
    Q_OBJECT
public:
    explicit ConfigTextForm(QWidget* parent = nullptr);
    ~ConfigTextForm() override;

    // Shows the text and remembers it for revert().
    void setText(const QString& text);
    QString text() const;
    // Puts back the text of the last setText().
    void revert();
    CodeEditor* editor() const;

private:
    Ui::ConfigTextForm* ui;
    QString savedText;
};
