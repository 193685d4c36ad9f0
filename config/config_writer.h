#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class Config;
class Question_interface;

enum class Write_mode {
    save = 0, // for a file: only servers with at least one written device; a filter is asked about
    view = 2, // for the text view: every server; a filter or a lost row is an error
};

// The configuration as text of the configuration language, UTF-8 without a byte
// order mark. rows are the visible rows of the device table in their order (each
// an index into config.devices()); nullptr means every device in model order.
// Questions and error boxes go through ui (texts: context "write"); returns no
// text when the user declines or an error box was shown. The configuration is only read.
std::optional<QByteArray> write_config(const Config& config, Write_mode mode, const std::vector<int>* rows,
                                       Question_interface& ui);

// Appends the text escaped for a string literal (without the quotes), as UTF-8.
// Text written this way reads back as the same UTF-16 string, except that an
// unpaired surrogate (which UTF-8 cannot hold) becomes U+FFFD.
void append_escaped(QByteArray& out, const QString& text);
