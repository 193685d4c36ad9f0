#pragma once

#include <QString>

class Tr_text;

// The form of a counted text that agrees with n. The forms are one translated text, separated
// by "|": three forms follow the Russian rule (1, 21, 101: the first; 2-4, 22-24: the second;
// 0, 5-20, 25-30: the third), two forms the English one (1: the first; any other: the second),
// a text without "|" is used for every n. "%n" in the chosen form becomes n.
//   plural_text(tr("%n устройство|%n устройства|%n устройств"), n)
QString plural_text(const QString& forms, qint64 n);
QString plural_text(const Tr_text& forms, qint64 n);
// Index of the Russian form of n: 0 (1, 21, 101), 1 (2-4, 22-24), 2 (0, 5-20, 25-30).
int russian_plural_form(qint64 n);
