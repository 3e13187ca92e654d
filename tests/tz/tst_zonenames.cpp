// The tz database's index of its zones by city, read from the database's two tables.
#include "tz/zonenames.h"

#include <QTest>

using namespace vintora;

// Qt Test pairs the two slots by name: zoneNames_data() fills the table, and zoneNames() runs once
// for each row.
class TestZoneNames : public QObject {
    Q_OBJECT
private slots:
    void zoneNames_data();
    void zoneNames();
};

void TestZoneNames::zoneNames_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QList<QByteArray>>("zones");
    QTest::newRow("the city") << "Chisinau" << QList<QByteArray> {"Europe/Chisinau"};
    QTest::newRow("case and blank")
        << "buenos aires" << QList<QByteArray> {"America/Argentina/Buenos_Aires"};
    QTest::newRow("as the key writes it")
        << "Buenos_Aires" << QList<QByteArray> {"America/Argentina/Buenos_Aires"};
    // Expects the link's target, the current zone, and not the old name that was asked for.
    QTest::newRow("a link's city is its zone") << "Kiev" << QList<QByteArray> {"Europe/Kyiv"};
    // One name can lead to several zones: US/Central links to Chicago and Canada/Central to
    // Winnipeg.
    QTest::newRow("two zones") << "Central"
                               << QList<QByteArray> {"America/Chicago", "America/Winnipeg"};
    // EU stands in the data as a rule's name and in a zone's continuation line, neither of which
    // may be taken for a city.
    QTest::newRow("a rule's name") << "EU" << QList<QByteArray> {};
    QTest::newRow("a region") << "Europe" << QList<QByteArray> {};
}

void TestZoneNames::zoneNames()
{
    QFETCH(QString, place);
    QFETCH(QList<QByteArray>, zones);
    // The database's table of its zones and links, and its older list of zones.
    const ZoneNameIndex zi = zoneNamesFromTzdataZi(
        "# version 2099z\n"
        "R EU 1981 ma - Mar lastSu 1u 1 S\n"
        "Z Europe/Chisinau 1:55:20 - LMT 1880\n"
        "1 EU CE%sT\n"
        "Z America/Argentina/Buenos_Aires -3:53:48 - "
        "LMT 1894 O 31\n"
        "Z Europe/Kyiv 2:2:4 - LMT 1880\n"
        "L America/Argentina/Buenos_Aires "
        "America/Buenos_Aires\r\n"
        "L Europe/Kyiv Europe/Kiev\n"
        "Z America/Chicago -5:50:36 - LMT 1883 N 18 18u\n"
        "L America/Chicago US/Central\n"
        "L America/Winnipeg Canada/Central");
    // The sample also covers a line ending in CR LF, a last line without a newline, and
    // Buenos_Aires reached through both zone and link yet expected once.
    QCOMPARE(zi.zonesNamed(place), zones);
    const ZoneNameIndex tab = zoneNamesFromZoneTab("# comment\tX\tEurope/Europe\n"
                                                   "MD\t+4700+02850\tEurope/Chisinau\n"
                                                   "AR\t-3436-05827\tAmerica/Argentina/"
                                                   "Buenos_Aires\tBuenos Aires (BA, CF)\n");
    // The older list has no links, so Kiev and Central find nothing there. Its comment line has
    // Europe/Europe in the zone column, so the "Europe" row would fail if comments were read as
    // data.
    if (place == "Chisinau" || place.startsWith("Buenos", Qt::CaseInsensitive))
        QCOMPARE(tab.zonesNamed(place), zones);
    else
        QCOMPARE(tab.zonesNamed(place), QList<QByteArray> {});
}

QTEST_GUILESS_MAIN(TestZoneNames)

#include "tst_zonenames.moc"
