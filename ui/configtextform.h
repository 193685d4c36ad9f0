#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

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
    // Shows a text that was not received from the configuration (a file that did
    // not read): revert() still goes back to the text of the last setText().
    void setEditedText(const QString& text);
    // Puts back the text of the last setText().
    void revert();
    // Whether the user changed the text since it was last put in.
    bool isEdited() const;
    // The text as it stands is what the configuration holds (read or saved).
    void setUnedited();
    // Puts the text cursor on a place named as the reader names it: a 1-based line
    // and a 1-based column counted in UTF-8 bytes of that line.
    void moveCursorTo(uint32_t line, uint32_t column);
    CodeEditor* editor() const;

private:
    Ui::ConfigTextForm* ui;
    QString savedText;
};
