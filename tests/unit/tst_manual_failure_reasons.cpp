// The failure reasons of docs/MANUAL.md against the program: every text with which
// a device's run can end (and every note the connection block writes to the log)
// must have its row, in Russian and in English.
#include "tests/support/manual_text.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Texts of the protocol and the operations come from these folders, in the context
// the connection block and the engine use for a device's outcome.
const char* const outcome_folders[] = {"protocol", "operations"};
const char outcome_context[] = "proto";
// Files of those folders whose "proto" texts are not outcomes: the values shown in
// the table of collected information, the device list asked of a server, and the
// pre-flight check that recognises the device list's refused login.
const char* const not_outcome_files[] = {"operations/param.cpp", "operations/preflight.cpp",
                                         "protocol/enumerate.cpp", "protocol/enumerated.cpp"};

struct Outcome_text {
    QString source;  // Russian, as in the code
    QString context; // its translation context
    QString file;    // where it was found, relative to the source folder
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Skips whitespace and comments from i.
int skip_blank(const QByteArray& code, int i) {
    for (;;) {
        while (i < code.size() && is_space(code[i]))
            ++i;
        if (code.mid(i, 2) == "//") {
            const int end = code.indexOf('\n', i);
            i = end < 0 ? int(code.size()) : end;
        } else if (code.mid(i, 2) == "/*") {
            const int end = code.indexOf("*/", i + 2);
            i = end < 0 ? int(code.size()) : end + 2;
        } else {
            return i;
        }
    }
}

// One C++ string literal at i (which holds its opening quote) into out; the index
// after it, or -1 when it is not closed.
int read_literal(const QByteArray& code, int i, QByteArray& out) {
    for (++i; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"')
            return i + 1;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= code.size())
            return -1;
        switch (code[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        default:
            out += code[i]; // \" \\ \' and the like
        }
    }
    return -1;
}

// Adjacent literals at i joined, as the compiler joins them; the index after the
// last, or -1 when no literal stands at i.
int read_literals(const QByteArray& code, int i, QByteArray& out) {
    i = skip_blank(code, i);
    if (i >= code.size() || code[i] != '"')
        return -1;
    while (i < code.size() && code[i] == '"') {
        i = read_literal(code, i, out);
        if (i < 0)
            return -1;
        i = skip_blank(code, i);
    }
    return i;
}

// The source texts of one context in a C++ file: the second argument of every
// QT_TRANSLATE_NOOP(context, ...) and translate(context, ...).
QStringList texts_of_context(const QByteArray& code, const QByteArray& context) {
    QStringList texts;
    for (const QByteArray& call : {QByteArray("QT_TRANSLATE_NOOP"), QByteArray("translate")}) {
        for (int at = code.indexOf(call); at >= 0; at = code.indexOf(call, at + 1)) {
            int i = skip_blank(code, at + call.size());
            if (code.mid(i, 1) == "3") // QT_TRANSLATE_NOOP3
                i = skip_blank(code, i + 1);
            if (code.mid(i, 1) != "(")
                continue;
            QByteArray ctx;
            i = read_literals(code, i + 1, ctx);
            if (i < 0 || ctx != context || code.mid(i, 1) != ",")
                continue;
            QByteArray text;
            if (read_literals(code, i + 1, text) >= 0)
                texts.append(QString::fromUtf8(text));
        }
    }
    return texts;
}

// A sentence the user reads, not a name put into one (names of messages, fields and
// commands are lower case and carry no full stop).
bool is_sentence(const QString& text) {
    return !text.isEmpty() && (text.at(0).isUpper() || text.endsWith(QLatin1Char('.')));
}

QVector<Outcome_text> gather_outcome_texts() {
    QVector<Outcome_text> found;
    const QDir root(source_dir());
    for (const char* folder : outcome_folders) {
        const QDir dir(root.filePath(QLatin1String(folder)));
        const QStringList files =
            dir.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            const QString relative = QLatin1String(folder) + QLatin1Char('/') + name;
            if (std::find(std::begin(not_outcome_files), std::end(not_outcome_files), relative) !=
                std::end(not_outcome_files))
                continue;
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QString& text : texts_of_context(f.readAll(), outcome_context)) {
                const bool known = std::any_of(found.begin(), found.end(),
                                               [&](const Outcome_text& t) { return t.source == text; });
                if (is_sentence(text) && !known)
                    found.append({text, QLatin1String(outcome_context), relative});
            }
        }
    }
    // A device that a connection block left behind on an internal error keeps this text.
    found.append(
        {QStringLiteral("Неожиданная ошибка №%1.%2."), QStringLiteral("log"), QStringLiteral("app/err.cpp")});
    return found;
}

// The English translation of every message of the .ts, by context and source.
QMap<QPair<QString, QString>, QString> read_translations(QString* error) {
    QMap<QPair<QString, QString>, QString> map;
    QFile f(source_dir() + QStringLiteral("/resources/zelvo_tq_upload_v2_en_US.ts"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.fileName() + QStringLiteral(": ") + f.errorString();
        return map;
    }
    QXmlStreamReader xml(&f);
    QString context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == QLatin1String("translation"))
            map.insert({context, source}, xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    if (xml.hasError())
        *error = f.fileName() + QStringLiteral(": ") + xml.errorString();
    return map;
}

} // namespace

class Tst_manual_failure_reasons : public QObject {
    Q_OBJECT
private slots:
    void the_gathering_finds_the_outcome_texts();
    void every_outcome_text_has_its_row();
};

// A gathering that found nothing would let every table pass.
void Tst_manual_failure_reasons::the_gathering_finds_the_outcome_texts() {
    QStringList sources;
    for (const Outcome_text& t : gather_outcome_texts())
        sources.append(t.source);
    QVERIFY(sources.contains(QStringLiteral("Устройство занято соединением с другим клиентом.")));
    // joined from several literals
    QVERIFY(sources.contains(QStringLiteral("Тайм-аут ожидания ответа на сообщение «%1» (с момента начала "
                                            "передачи сообщения прошло более %2 миллисекунд).")));
    QVERIFY(sources.contains(QStringLiteral("Сервер недоступен (после %1 неудачных попыток подряд более не "
                                            "пытаемся установить соединение).")));
    // a message name is put into the texts, it is not one
    QVERIFY(!sources.contains(QStringLiteral("команда")));
    QVERIFY(!sources.contains(QStringLiteral("Тип устройства")));
}

void Tst_manual_failure_reasons::every_outcome_text_has_its_row() {
    const QByteArray manual = read_manual();
    QVERIFY2(!manual.isEmpty(), "docs/MANUAL.md cannot be read");
    QString error;
    const auto english = read_translations(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList rows;
    for (const QString& line : section_lines(manual, QStringLiteral("Failure reasons"))) {
        if (line.startsWith(QLatin1Char('|')))
            rows.append(line);
    }
    QVERIFY2(!rows.isEmpty(), "docs/MANUAL.md has no table under \"## Failure reasons\"");

    QStringList problems;
    for (const Outcome_text& t : gather_outcome_texts()) {
        const QString en = english.value({t.context, t.source});
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const QString& r) { return r.contains(t.source); });
        if (row == rows.end()) {
            problems.append(
                QStringLiteral("no row for the text of %1:\n    ru: %2\n    en: %3")
                    .arg(t.file, t.source, en.isEmpty() ? QStringLiteral("(not translated)") : en));
        } else if (en.isEmpty()) {
            problems.append(QStringLiteral("the .ts has no English text for (%1) %2").arg(t.file, t.source));
        } else if (!row->contains(en)) {
            problems.append(
                QStringLiteral("the row of this text lacks its English text:\n    ru: %1\n    en: %2")
                    .arg(t.source, en));
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("docs/MANUAL.md, \"## Failure reasons\":\n") +
                                            problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(Tst_manual_failure_reasons)
#include "tst_manual_failure_reasons.moc"
