// The parts of a run's pace that need no network: the ramp's rate, the texts of the options,
// and the daily window across the changes of the clocks.

#include "operations/run_pace.h"

#include <QTimeZone>
#include <QtTest>

namespace {

const QTimeZone berlin("Europe/Berlin");

// Builds a Berlin local time from "yyyy-MM-dd HH:mm": the first ten characters are read as an ISO
// date and the rest, after the blank at index 10, as the clock time; the assertion stops on
// malformed test text in debug builds.
QDateTime berlin_time(const QString& text) {
    const QDateTime t(QDate::fromString(text.left(10), Qt::ISODate),
                      QTime::fromString(text.mid(11), QStringLiteral("HH:mm")), berlin);
    Q_ASSERT(t.isValid());
    return t;
}

} // namespace

class Tst_run_pace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ramp_rate_data();
    void ramp_rate();
    void ramp_text_data();
    void ramp_text();
    void window_text_data();
    void window_text();
    void window_once_a_day_data();
    void window_once_a_day();
    void plan_next_start_data();
    void plan_next_start();
    void gave_up_text_agrees();
};

// A skip in initTestCase skips every test of the class, so no test runs against an invalid zone.
void Tst_run_pace::initTestCase() {
    if (!berlin.isValid())
        QSKIP("the time zone database has no Europe/Berlin");
}

// A ramp is "start,factor,every": the rate starts at start and is multiplied by factor once per
// every successes, then held to the cap, where 0 means no cap. For example, "10,2,100" at 350
// successes has 3 whole steps, so 10·2·2·2 = 80. With "10,1.5,1" at 3 successes, 10·1.5³ = 33.75,
// which gives 33 whole devices. Without a cap, 999999 doublings are held at 60000.
void Tst_run_pace::ramp_rate_data() {
    QTest::addColumn<QString>("ramp");
    QTest::addColumn<int>("successes");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("rate");
    QTest::newRow("start") << "10,2,100" << 0 << 0 << 10;
    QTest::newRow("one short of the first step") << "10,2,100" << 99 << 0 << 10;
    QTest::newRow("first step") << "10,2,100" << 100 << 0 << 20;
    QTest::newRow("third step") << "10,2,100" << 350 << 0 << 80;
    QTest::newRow("capped by --max-per-minute") << "10,2,100" << 350 << 50 << 50;
    QTest::newRow("start above the cap") << "600,2,1" << 0 << 100 << 100;
    QTest::newRow("without a cap: at most 60000") << "10,2,1" << 999999 << 0 << 60000;
    QTest::newRow("fractional factor, whole devices") << "10,1.5,1" << 3 << 0 << 33;
    QTest::newRow("factor 1: a fixed rate") << "7,1,1" << 500 << 0 << 7;
}

// The text must parse before a rate can be asked of it.
void Tst_run_pace::ramp_rate() {
    QFETCH(QString, ramp);
    QFETCH(int, successes);
    QFETCH(int, cap);
    QFETCH(int, rate);
    const std::optional<Rate_ramp> r = Rate_ramp::parse(ramp);
    QVERIFY(r);
    QCOMPARE(r->rate(successes, cap), rate);
}

// The rows accept exactly three comma-separated parts, with blanks allowed around each. They
// refuse a start of 0 or above 60000, a factor below 1 or above 100 or not a number, and an every
// of 0. "10,1,5,100" splits into four parts, so a decimal comma is refused for its count of parts.
void Tst_run_pace::ramp_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("integers") << "10,2,100" << true;
    QTest::newRow("blanks around") << " 10 , 1.5 , 100 " << true;
    QTest::newRow("two parts") << "10,2" << false;
    QTest::newRow("four parts") << "10,2,100,1" << false;
    QTest::newRow("start 0") << "0,2,100" << false;
    QTest::newRow("start above 60000") << "60001,2,100" << false;
    QTest::newRow("factor below 1: a falling rate") << "10,0.5,100" << false;
    QTest::newRow("factor above 100") << "10,101,100" << false;
    QTest::newRow("factor not a number") << "10,nan,100" << false;
    QTest::newRow("every 0") << "10,2,0" << false;
    QTest::newRow("decimal comma") << "10,1,5,100" << false;
}

void Tst_run_pace::ramp_text() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(bool(Rate_ramp::parse(text)), valid);
}

// A window is "HH:mm-HH:mm" with two-digit hours 00-23 and minutes 00-59. An end earlier than the
// start runs across midnight, and equal times are refused. text() gives the canonical form without
// blanks.
void Tst_run_pace::window_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed"); // empty: refused
    QTest::newRow("a day's window") << "09:00-17:30"
                                    << "09:00-17:30";
    QTest::newRow("across midnight") << "22:00-06:00"
                                     << "22:00-06:00";
    QTest::newRow("blanks") << " 22:00 - 06:00 "
                            << "22:00-06:00";
    QTest::newRow("same times") << "06:00-06:00"
                                << "";
    QTest::newRow("one digit hour") << "6:00-07:00"
                                    << "";
    QTest::newRow("hour 24") << "22:00-24:00"
                             << "";
    QTest::newRow("minute 60") << "22:60-23:00"
                               << "";
    QTest::newRow("one time") << "22:00"
                              << "";
}

// A refused text compares as an empty string, which is how the empty "parsed" cells are matched.
void Tst_run_pace::window_text() {
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    const std::optional<Daily_window> w = Daily_window::parse(text);
    QCOMPARE(w ? w->text() : QString(), parsed);
}

// The chosen days hold Berlin's clock changes, so each three-day walk crosses either a 23-hour or
// a 25-hour day.
void Tst_run_pace::window_once_a_day_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("from"); // three days from this Berlin midnight, a clock change in between
    QTest::addColumn<QStringList>("openings");
    QTest::newRow("night window, clocks back")
        << "22:00-06:00"
        << "2026-10-24" << QStringList{"2026-10-24 22:00", "2026-10-25 22:00", "2026-10-26 22:00"};
    QTest::newRow("night window, clocks forward")
        << "22:00-06:00"
        << "2026-03-28" << QStringList{"2026-03-28 22:00", "2026-03-29 22:00", "2026-03-30 22:00"};
    // The hour 02:00-03:00 is not there on 29 March: the window opens when it ends.
    QTest::newRow("opening in the skipped hour")
        << "02:30-04:00"
        << "2026-03-28" << QStringList{"2026-03-28 02:30", "2026-03-29 03:00", "2026-03-30 02:30"};
    // A window lying wholly in the missing hour still opens once on that day, at 03:00, when the
    // hour ends.
    QTest::newRow("window inside the skipped hour")
        << "02:00-02:30"
        << "2026-03-28" << QStringList{"2026-03-28 02:00", "2026-03-29 03:00", "2026-03-30 02:00"};
    // 02:00-03:00 happens twice on 25 October: one window, from the first 02:00.
    QTest::newRow("window in the doubled hour")
        << "02:00-03:00"
        << "2026-10-24" << QStringList{"2026-10-24 02:00", "2026-10-25 02:00", "2026-10-26 02:00"};
}

// Walking three days in steps of five real minutes (UTC), the window opens exactly once a day
// at the local time it names, however the clocks change: never skipped, never twice.
void Tst_run_pace::window_once_a_day() {
    QFETCH(QString, window);
    QFETCH(QString, from);
    QFETCH(QStringList, openings);
    const std::optional<Daily_window> w = Daily_window::parse(window);
    QVERIFY(w);
    // Each walk starts at local midnight of the given day.
    const QDateTime start = berlin_time(from + QStringLiteral(" 00:00"));
    QStringList seen;
    // The state at the start is taken first, so a night window that is already open at midnight is
    // not counted as an opening at the first step.
    bool was_open = w->contains(start);
    // addDays keeps the local clock time, so the walk covers three local days even when one of
    // them lasts 23 or 25 real hours.
    const QDateTime end = start.addDays(3);
    // addSecs steps real time: the doubled hour is walked twice and the skipped hour not at all,
    // which is what the once-a-day check must survive.
    for (QDateTime t = start.addSecs(300); t < end; t = t.addSecs(300)) {
        const bool open = w->contains(t);
        // Only a change from closed to open counts as an opening.
        if (open && !was_open) {
            // The first step inside: the opening lies within the last five minutes, and the
            // window's next_open from the step before names it.
            const QDateTime opening = w->next_open(t.addSecs(-300));
            // next_open, asked from the previous step, must land in the half-open five minutes
            // (t-300, t]. This ties next_open to contains().
            QVERIFY(opening > t.addSecs(-300) && opening <= t);
            seen << opening.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        }
        was_open = open;
    }
    QCOMPARE(seen, openings);
}

// "next" equals "now" when the plan allows starting at once, and is empty when nothing can start.
// The rows show that the window's end is exclusive: it is open at 05:59 and closed at 06:00. A
// start before the window waits for the window's opening. An end at or before the next possible
// start gives nothing.
void Tst_run_pace::plan_next_start_data() {
    QTest::addColumn<QString>("start_at"); // "" for none
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("end_at");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("next"); // "" for none
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << ""
                                 << "2026-06-01 12:00"
                                 << "2026-06-01 12:00";
    QTest::newRow("before the start") << "2026-06-02 08:00"
                                      << ""
                                      << ""
                                      << "2026-06-01 12:00"
                                      << "2026-06-02 08:00";
    QTest::newRow("window open") << ""
                                 << "22:00-06:00"
                                 << ""
                                 << "2026-06-01 05:59"
                                 << "2026-06-01 05:59";
    QTest::newRow("window closed") << ""
                                   << "22:00-06:00"
                                   << ""
                                   << "2026-06-01 06:00"
                                   << "2026-06-01 22:00";
    QTest::newRow("start inside the window") << "2026-06-01 23:00"
                                             << "22:00-06:00"
                                             << ""
                                             << "2026-06-01 12:00"
                                             << "2026-06-01 23:00";
    QTest::newRow("start before the window") << "2026-06-01 07:00"
                                             << "22:00-06:00"
                                             << ""
                                             << "2026-06-01 12:00"
                                             << "2026-06-01 22:00";
    QTest::newRow("end before the window opens") << ""
                                                 << "22:00-06:00"
                                                 << "2026-06-01 21:00"
                                                 << "2026-06-01 12:00"
                                                 << "";
    QTest::newRow("end reached") << ""
                                 << ""
                                 << "2026-06-01 12:00"
                                 << "2026-06-01 12:00"
                                 << "";
}

// Only the parts of the plan given in the row are set, so an empty cell leaves that part unset.
void Tst_run_pace::plan_next_start() {
    QFETCH(QString, start_at);
    QFETCH(QString, window);
    QFETCH(QString, end_at);
    QFETCH(QString, now);
    QFETCH(QString, next);
    Time_plan plan;
    if (!start_at.isEmpty())
        plan.start_at = berlin_time(start_at);
    if (!window.isEmpty())
        plan.window = Daily_window::parse(window);
    if (!end_at.isEmpty())
        plan.end_at = berlin_time(end_at);
    const QDateTime t = berlin_time(now);
    const QDateTime found = plan.next_start(t);
    QCOMPARE(found.isValid() ? found.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString(), next);
    // allows() must agree with next_start(): starting now is allowed exactly when the next start
    // is now itself.
    QCOMPARE(plan.allows(t), next == now);
}

// The noun follows the Russian counting form: 1 and 21 take "попытки", while 3 takes "попыток".
void Tst_run_pace::gave_up_text_agrees() {
    QCOMPARE(gave_up_text(QStringLiteral("нет связи"), 1),
             QStringLiteral("нет связи (больше не пытаемся после 1 попытки)"));
    QCOMPARE(gave_up_text(QStringLiteral("нет связи"), 3),
             QStringLiteral("нет связи (больше не пытаемся после 3 попыток)"));
    QCOMPARE(gave_up_text(QStringLiteral("нет связи"), 21),
             QStringLiteral("нет связи (больше не пытаемся после 21 попытки)"));
}

QTEST_MAIN(Tst_run_pace)
#include "tst_run_pace.moc"
