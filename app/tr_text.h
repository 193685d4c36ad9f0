#pragma once

#include <QString>

// A program-wide constant text: a translation context and a source text whose
// translation is made on first use and kept. After a change of language
// (tr_language_changed) the next use translates it anew. Safe from any thread.
// Declare the source with QT_TRANSLATE_NOOP so that lupdate finds it:
//   static const Tr_text name{"proto", QT_TRANSLATE_NOOP("proto", "команда")};
class Tr_text {
public:
    Tr_text(const char* context, const char* source)
        : ctx(context)
        , src(source) {}
    Tr_text(const Tr_text&) = delete;
    Tr_text& operator=(const Tr_text&) = delete;

    QString text() const;
    operator QString() const { return text(); }
    const char* context() const { return ctx; }
    const char* source() const { return src; }

private:
    const char* ctx;
    const char* src;
    mutable QString cache;
    mutable int generation = -1;
};

// Two texts of one context: a label and its tooltip, a question and the tooltip of its "Нет".
struct Tr_pair {
    Tr_text first;
    Tr_text second;
    Tr_pair(const char* context, const char* text1, const char* text2)
        : first(context, text1)
        , second(context, text2) {}
};

// Called after translators were installed or removed.
void tr_language_changed();
