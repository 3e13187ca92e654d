// The short date as the tick asks for it: the same few dates every second, which the
// formatter keeps, and now and then a new one, which must never come back as an old text.
#include "core/datetime.h"

#include <QDate>
#include <QLocale>
#include <QTest>

using namespace vintora;

class TestDateFormatter : public QObject {
    Q_OBJECT
private slots:
    void everyDateAsTheLocaleWritesIt_data();
    void everyDateAsTheLocaleWritesIt();
};

void TestDateFormatter::everyDateAsTheLocaleWritesIt_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addRow("en_GB") << "en_GB";
    QTest::addRow("en_US") << "en_US";
    QTest::addRow("de_DE") << "de_DE";
}

void TestDateFormatter::everyDateAsTheLocaleWritesIt()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    const DateFormatter format(l);
    // Dates that share a day and month a year apart, or a day a month apart; five cells
    // that straddle a midnight; more dates in turn than the formatter keeps, and back.
    const QList<QDate> dates = {
        {2026, 3, 1},  {2025, 3, 1},  {2026, 3, 1},   {2026, 4, 1}, {2026, 2, 28},
        {2026, 3, 1},  {2026, 3, 2},  {2026, 2, 28},  {2026, 3, 1}, {2026, 3, 1},
        {2024, 2, 29}, {2028, 2, 29}, {2026, 12, 31}, {2027, 1, 1}, {2026, 1, 1},
        {2025, 3, 1},  {2026, 3, 1},  {1999, 12, 31}, {2000, 1, 1}, {2026, 4, 1},
    };
    for (int round = 0; round < 3; ++round)
        for (const QDate &d : dates) {
            const QString got = format.shortDate({d.year(), d.month(), d.day(), 14, 5, 0});
            QCOMPARE(got, l.toString(d, l.dateFormat(QLocale::ShortFormat)));
        }
}

QTEST_APPLESS_MAIN(TestDateFormatter)
#include "tst_dateformatter.moc"
