/*
 * Chooses the grammatical form of a counted text from a "|"-separated list of forms and puts the
 * count into it.
 */
#include "app/plural.h"

#include "app/tr_text.h"

#include <QStringList>

int russian_plural_form(qint64 n) {
    // The sign is dropped, so -21 takes the same form as 21.
    const qint64 a = n < 0 ? -n : n;
    const qint64 units = a % 10;
    const qint64 tens = a % 100;
    if (units == 1 && tens != 11)
        return 0;
    // Example: 22 has units 2 and tens 22, giving form 1; 12 has tens 12, so it falls through to
    // form 2.
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return 1;
    return 2;
}

QString plural_text(const QString& forms, qint64 n) {
    const QStringList parts = forms.split(QLatin1Char('|'));
    int form = 0;
    if (parts.size() >= 3)
        form = russian_plural_form(n);
    else if (parts.size() == 2)
        form = (n == 1 || n == -1) ? 0 : 1;
    // With a single part, form stays 0, so a text without "|" is used whole.
    QString text = parts[form];
    text.replace(QLatin1String("%n"), QString::number(n));
    return text;
}

QString plural_text(const Tr_text& forms, qint64 n) {
    return plural_text(forms.text(), n);
}
