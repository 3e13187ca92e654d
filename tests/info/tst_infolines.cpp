// The product information screen's arithmetic: the fitting of a line with dots, the
// margins and the centring, the version line and the twelve lines with the fonts they
// are fitted and printed in; with a fixed-width measure and with the fonts' real metrics.
#include "core/fonts.h"
#include "info/adjustlength.h"
#include "info/infolines.h"
#include "info/screenplace.h"
#include "info/versioninfo.h"

#include <QTest>

using namespace vintora;

namespace {

// Every character is as wide as the font's point size times 5 twips, half as wide again
// in bold: Arial 8 gives 40 twips, Arial 10 bold 75.
double fixedWidth(const QFont &f, const QString &s)
{
    // toUcs4 counts a character beyond the 16-bit range once, where size() on the string itself
    // would count its two surrogates and double its width.
    return s.toUcs4().size() * f.pointSizeF() * 5 * (f.bold() ? 1.5 : 1.0);
}

// The second function gives the line height in twips, 25 per point: 200 for 8 points, 250 for 10.
// twelveLines and emptyFieldKeepsItsLine rely on these steps when they check y.
FontMeasure fixedMeasure()
{
    return {fixedWidth, [](const QFont &f) {
                return f.pointSizeF() * 25;
            }};
}

// Centre is half of BoxWidth, and also the margin plus half the text width: 152 + 5786 / 2 = 3045.
// A change to one constant needs the other changed with it.
constexpr int BoxWidth = 6090, Centre = 3045;

// What twelveLines expects of one printed line. Its place is left out, because x follows from the
// text's width and y from the heights of the lines above.
struct Line {
    QString text;
    double pointSize;
    bool bold, italic;
    QRgb colour;
};

// Short enough to be printed whole: with the version text it makes 32 characters, 1280 twips in
// Arial 8 by the fixed measure.
const QString Program = QStringLiteral("/opt/vintora/zelq");

// Prints into a new box on each call, so no lines carry over between tests. The lines are returned
// by value because the box ends with the function.
std::vector<PrintedText> printed(const VersionInfo &v, const QString &program = Program,
                                 const ContactLines &contact = makerContactLines(),
                                 FontMeasure measure = fixedMeasure())
{
    PictureText box(std::move(measure));
    printInfoLines(box, BoxWidth, v, program, contact);
    return box.printed();
}

} // namespace

class TestInfoLines : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the first test function, so the substitutes are in place before any
    // test measures in Arial.
    void initTestCase() { installFontSubstitutes(); }
    void adjustLength_data();
    void adjustLength();
    void adjustLengthRealMetrics_data();
    void adjustLengthRealMetrics();
    void marginAndWidth_data();
    void marginAndWidth();
    void centring();
    void screenCentre();
    void versionRecord();
    void twelveLines();
    void linesCentredInRealFonts();
    void fittedInOneFontPrintedInAnother();
    void quirksInRealFonts();
    void longFolderKeepsEnd();
    void longFieldAndContactLine();
    void emptyFieldKeepsItsLine();
    void printingAgainStartsOver();
};

// With characters 100 twips wide, max / 100 is the number that fit. If the text is too long and at
// least six fit, four of those give way to dots: four dots after a kept beginning, but three
// before a kept end. So of ten that fit, six stay.
void TestInfoLines::adjustLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bLeft");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("dotWidth"); // the other characters are 100 twips wide
    QTest::addColumn<QString>("expected");

    const QString ten = "ABCDEFGHIJ", eleven = "ABCDEFGHIJK";
    QTest::addRow("fits exactly, beginning kept") << ten << true << 1000.0 << 100.0 << ten;
    QTest::addRow("fits exactly, end kept") << ten << false << 1000.0 << 100.0 << ten;
    QTest::addRow("fits with room") << "ABC" << true << 1000.0 << 100.0 << "ABC";
    QTest::addRow("one too long, beginning kept: four dots")
        << eleven << true << 1000.0 << 100.0 << "ABCDEF....";
    QTest::addRow("one too long, end kept: three dots")
        << eleven << false << 1000.0 << 100.0 << "...FGHIJK";
    QTest::addRow("far too long, beginning kept")
        << "ABCDEFGHIJKLMNOPQRST" << true << 1000.0 << 100.0 << "ABCDEF....";
    QTest::addRow("far too long, end kept")
        << "ABCDEFGHIJKLMNOPQRST" << false << 1000.0 << 100.0 << "...OPQRST";
    QTest::addRow("six left take dots, beginning kept")
        << "ABCDEFG" << true << 600.0 << 100.0 << "AB....";
    QTest::addRow("six left take dots, end kept")
        << "ABCDEFG" << false << 600.0 << 100.0 << "...FG";
    // Five characters fit, and the text is simply cut to them. With dots there would be one letter
    // left.
    QTest::addRow("five left take none, beginning kept")
        << "ABCDEFG" << true << 500.0 << 100.0 << "ABCDE";
    QTest::addRow("five left take none, end kept")
        << "ABCDEFG" << false << 500.0 << 100.0 << "CDEFG";
    // The room for the dots is counted in characters, not in their real width: the result here is
    // 6 x 100 + 4 x 300 = 1800 twips, well over the 1000 allowed, and is still expected.
    QTest::addRow("not measured again after the dots, beginning kept")
        << eleven << true << 1000.0 << 300.0 << "ABCDEF....";
    QTest::addRow("not measured again after the dots, end kept")
        << eleven << false << 1000.0 << 300.0 << "...FGHIJK";
    QTest::addRow("nothing fits") << "ABC" << true << 50.0 << 100.0 << "";
    QTest::addRow("empty line") << "" << true << 0.0 << 100.0 << "";
    // Even an empty string, 0 twips wide, is wider than -1, so the shortening has to end at no
    // characters instead of waiting for a fit.
    QTest::addRow("no width at all") << "ABCDEFGH" << false << -1.0 << 100.0 << "";
    // A character beyond the 16-bit range is one character, never split in two.
    QTest::addRow("wide character cut whole, beginning kept")
        << QString::fromUtf8("ABCDEFGH\U0001F30DIJK") << true << 1000.0 << 100.0 << "ABCDEF....";
    QTest::addRow("wide character cut whole, end kept")
        << QString::fromUtf8("ABC\U0001F30DDEFGHIJK") << false << 1000.0 << 100.0 << "...FGHIJK";
    // Six characters stay here too, but the first takes two 16-bit units, so seven units stand
    // before the dots.
    QTest::addRow("wide character kept")
        << QString::fromUtf8("\U0001F30DBCDEFGHIJK") << true << 1000.0 << 100.0
        << QString::fromUtf8("\U0001F30DBCDEF....");
}

void TestInfoLines::adjustLength()
{
    QFETCH(QString, text);
    QFETCH(bool, bLeft);
    QFETCH(double, max);
    QFETCH(double, dotWidth);
    // Dots get a width of their own so that a row can tell whether the line is measured again once
    // they are in it.
    const TextWidth width = [dotWidth](const QString &s) {
        double w = 0;
        for (char32_t c : s.toUcs4())
            w += c == U'.' ? dotWidth : 100;
        return w;
    };
    AdjustLength(text, bLeft, max, width);
    QTEST(text, "expected");
}

void TestInfoLines::adjustLengthRealMetrics_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<bool>("bLeft");
    QTest::addRow("Arial 8, beginning kept") << arial(8) << true;
    QTest::addRow("Arial 8, end kept") << arial(8) << false;
    QTest::addRow("Arial 10 bold, beginning kept") << arial(10, true) << true;
    QTest::addRow("Arial 10 bold, end kept") << arial(10, true) << false;
}

void TestInfoLines::adjustLengthRealMetrics()
{
    QFETCH(QFont, font);
    QFETCH(bool, bLeft);
    const FontMeasure m = fontMetricsMeasure();
    const TextWidth width = [&](const QString &s) {
        return m.width(font, s);
    };
    // Plain ASCII, so left() and right() below count whole characters. Wide and narrow letters are
    // mixed, so the number that fits can't come from one average width.
    const QString text = "Wide Wombats, idle ibises and 1111 millimetres of WWW";
    const double full = width(text);
    // The last character must have a width of its own, or the cuts checked below would not be
    // distinguishable by measuring.
    QCOMPARE_GT(full, width(text.chopped(1)));

    QString exact = text;
    AdjustLength(exact, bLeft, full, width);
    QCOMPARE(exact, text);

    // One twip too little, half the width and a fixed width: each is meant to leave at least six
    // characters, since the checks below expect dots.
    for (double max : {full - 1, full / 2, 2500.0}) {
        QString line = text;
        AdjustLength(line, bLeft, max, width);
        // The n characters kept before the dots were the most that fitted.
        const QString dots = bLeft ? "...." : "...";
        QVERIFY2(bLeft ? line.endsWith(dots) : line.startsWith(dots), qPrintable(line));
        // Works back from the result to the number that fitted: the dots replaced four characters
        // whichever end is kept, though at the beginning they are just three.
        const int n = int(line.size() - dots.size()) + 4;
        auto part = [&](int count) {
            return bLeft ? text.left(count) : text.right(count);
        };
        QCOMPARE_LE(width(part(n)), max);
        // One character more must be too wide, which shows that the cut was not made too early.
        // There is such a character, because the whole text is wider than max.
        QCOMPARE_GT(width(part(n + 1)), max);
        QCOMPARE(bLeft ? line.chopped(4) : line.mid(3), bLeft ? part(n - 4) : text.right(n - 4));
    }
}

void TestInfoLines::marginAndWidth_data()
{
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("maxTextWidth");
    // The margin is a fortieth of the box's width, rounded: 6090 / 40 = 152.25 gives 152. The text
    // gets what two margins leave, 6090 - 304 = 5786.
    QTest::addRow("the layout's box") << 6090 << 152 << 5786;
    QTest::addRow("half to even, down") << 6100 << 152 << 5796; // 152.5
    QTest::addRow("half to even, up") << 6140 << 154 << 5832;   // 153.5
    QTest::addRow("above half") << 6110 << 153 << 5804;         // 152.75
}

void TestInfoLines::marginAndWidth()
{
    QFETCH(int, boxWidth);
    const int margin = infoMargin(boxWidth);
    QTEST(margin, "margin");
    // The width is worked out from the margin already rounded, so the two margins and the text add
    // up to the box exactly.
    QTEST(infoMaxTextWidth(boxWidth, margin), "maxTextWidth");
}

void TestInfoLines::centring()
{
    // Every line is centred on half the box's width, also one wider than the box.
    for (double w : {0.0, 1000.0, 5785.0, 5786.0, 7000.0})
        QCOMPARE(centredX(5786, w, 152) + w / 2, double(Centre));
    // A line too wide for the box gets a negative x, not one held at the margin or at 0: (5786 -
    // 7000) / 2 + 152 = -455.
    QCOMPARE(centredX(5786, 7000, 152), -455.0);
}

void TestInfoLines::screenCentre()
{
    // 640 x 480 pixels: the About screen and the information screen.
    QCOMPARE(centredPlace(QSize(9600, 7200), QSize(7770, 5040)), QPointF(915, 1080));
    // The half twip is kept: (7200 - 3615) / 2 = 1792.5. Rounding is no part of this function's
    // result.
    QCOMPARE(centredPlace(QSize(9600, 7200), QSize(6360, 3615)), QPointF(1620, 1792.5));
    QCOMPARE(centredPlace(QSize(15360, 11520), QSize(7770, 5040)), QPointF(3795, 3240));
}

void TestInfoLines::versionRecord()
{
    const VersionInfo &v = programVersionInfo();
    QCOMPARE(v.ProductName, QString("Vintora"));
    QCOMPARE(v.Comments, QString("A Multiple Clock Display for Windows 95"));
    QCOMPARE(v.FileDescription, QString("A Windows 95 Application"));
    QCOMPARE(v.FileVersion, QString("1.00"));
    QCOMPARE(v.ProductVersion, QString("1.00"));
    QCOMPARE((std::array {v.major, v.minor, v.revision}), (std::array {1, 0, 0}));
    // The maker's name is checked by how the fields agree with each other, so it can change in the
    // record without a change here.
    QVERIFY(!v.CompanyName.isEmpty());
    QVERIFY(v.LegalCopyright.contains(v.CompanyName));
    QVERIFY(v.LegalCopyright.contains("1996"));
    QVERIFY(makerContactLines()[0].startsWith(v.CompanyName));
    QVERIFY(!v.LegalTrademarks.isEmpty());

    QCOMPARE(versionLine("/apps/clock", v), QString("/apps/clock  Version 1.0.0"));
    VersionInfo later = v;
    // The three numbers are printed as they are, without padding. They are separate from the
    // FileVersion text, which reads "1.00" while the line says 1.0.0.
    later.major = 12, later.minor = 3, later.revision = 40;
    QCOMPARE(versionLine("/usr/bin/zelq", later), QString("/usr/bin/zelq  Version 12.3.40"));
}

void TestInfoLines::twelveLines()
{
    const VersionInfo &v = programVersionInfo();
    const ContactLines &c = makerContactLines();
    const QRgb red = qRgb(255, 0, 0), black = qRgb(0, 0, 0);
    const std::vector<Line> expected {
        {"Vintora", 10, true, false, red},
        {"A Multiple Clock Display for Windows 95", 8, false, false, black},
        {Program + "  Version 1.0.0", 8, false, false, black},
        {"A Windows 95 Application", 8, false, false, black},
        {"Developed by " + v.CompanyName, 8, false, false, black},
        {c[0], 8, false, true, black},
        {c[1], 8, false, true, black},
        {c[2], 8, false, true, black},
        {c[3], 8, false, true, black},
        {v.LegalCopyright, 8, false, false, black},
        {" ", 8, false, false, black},
        {v.LegalTrademarks, 8, false, false, black},
    };
    const auto lines = printed(v);
    // Must come before the loop: a failed QCOMPARE leaves the function, so expected[i] can't be
    // read past its end.
    QCOMPARE(lines.size(), expected.size());
    double y = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const PrintedText &p = lines[i];
        const Line &e = expected[i];
        const QByteArray where = "line " + QByteArray::number(int(i + 1));
        QVERIFY2(p.text == e.text, where + ": " + p.text.toUtf8());
        QVERIFY2(p.font.family() == "Arial" && p.font.pointSizeF() == e.pointSize
                     && p.font.bold() == e.bold && p.font.italic() == e.italic,
                 where);
        QVERIFY2(p.colour == e.colour, where);
        QVERIFY2(p.y == y, where);
        // Each line moves the next one down by its own font's height: y runs 0, 250, 450 and so
        // on, to 2250 for the twelfth line.
        y += e.pointSize * 25;
        if (i == 10)
            QVERIFY2(p.x == 0, where); // the space is printed where the last Print left off
        else
            QVERIFY2(p.x + fixedWidth(p.font, p.text) / 2 == Centre, where);
    }
}

void TestInfoLines::linesCentredInRealFonts()
{
    const FontMeasure m = fontMetricsMeasure();
    const auto lines = printed(programVersionInfo(), Program, makerContactLines(), m);
    QCOMPARE(lines.size(), size_t(12));
    for (size_t i = 0; i < lines.size(); ++i) {
        // The eleventh line is the lone space, which is not centred.
        if (i == 10)
            continue;
        const double centre = lines[i].x + m.width(lines[i].font, lines[i].text) / 2;
        // Real metrics give fractions, so the centre is compared with a small tolerance instead of
        // exactly.
        QVERIFY2(qAbs(centre - Centre) < 1e-6, qPrintable(lines[i].text));
        QVERIFY2(lines[i].x >= 152, qPrintable(lines[i].text)); // the shipped lines fit
    }
    QCOMPARE(lines[1].y, m.lineHeight(arial(10, true)));
}

void TestInfoLines::fittedInOneFontPrintedInAnother()
{
    VersionInfo v = programVersionInfo();
    // 100 characters: 4000 twips in Arial 8, 7500 in Arial 10 bold.
    v.ProductName = QString(100, 'N');
    v.Comments = QString(100, 'C');
    const auto lines = printed(v);
    // The name is fitted in Arial 8 regular: printed whole in 10 bold, left of the margin.
    QCOMPARE(lines[0].text, v.ProductName);
    // The negative half, (5786 - 7500) / 2 = -857, plus the margin gives -705: the name begins
    // outside the box.
    QCOMPARE(lines[0].x, (5786 - 7500) / 2.0 + 152);
    // The comments are fitted in Arial 10 bold (77 characters fit) and printed in Arial 8.
    QCOMPARE(lines[1].text, QString(73, 'C') + "....");
    QCOMPARE(lines[1].font.pointSizeF(), 8.0);
    // The 77 characters, dots included, are centred by their printed width, 3080 twips, and not by
    // the 5775 they were fitted with: x is 1505.
    QCOMPARE(lines[1].x, (5786 - 77 * 40) / 2.0 + 152);
}

void TestInfoLines::quirksInRealFonts()
{
    const FontMeasure m = fontMetricsMeasure();
    const QFont regular8 = arial(8), bold10 = arial(10, true);
    // As many W as fit in Arial 8: too wide for Arial 10 bold, narrow enough for Arial 8.
    int n = 1;
    // Ends with n as the largest count that still fits, since n + 1 is tried before n is raised.
    while (m.width(regular8, QString(n + 1, 'W')) <= 5786)
        ++n;
    const QString ws(n, 'W');
    // The test rests on this: if the same text fitted in bold too, the name and the comments would
    // come out alike.
    QCOMPARE_GT(m.width(bold10, ws), 5786);

    VersionInfo v = programVersionInfo();
    v.ProductName = ws;
    v.Comments = ws;
    const auto lines = printed(v, Program, makerContactLines(), m);
    QCOMPARE(lines[0].text, ws);
    QCOMPARE_LT(lines[0].x, 152);
    QVERIFY(lines[1].text.endsWith("...."));
    QCOMPARE_LT(lines[1].text.size(), n);
    // Putting four W back for the dots rebuilds the text that was measured, which is what has to
    // fit; the line with its dots is not measured again.
    QCOMPARE_LE(m.width(bold10, lines[1].text.chopped(4) + "WWWW"), 5786);
}

void TestInfoLines::longFolderKeepsEnd()
{
    // The whole line is 371 characters, 14840 twips by the fixed measure, so it has to be cut. The
    // run of f is long enough that the cut falls inside it: 140 characters stay, 116 of them f.
    const QString program = "/home/" + QString(40, 'u') + "/" + QString(300, 'f') + "/bin/zelq";
    for (const FontMeasure &m : {fixedMeasure(), fontMetricsMeasure()}) {
        const auto lines = printed(programVersionInfo(), program, makerContactLines(), m);
        const QString line = lines[2].text;
        QVERIFY2(line.startsWith("...") && !line.startsWith("...."), qPrintable(line));
        QVERIFY2(line.endsWith("ffff/bin/zelq  Version 1.0.0"), qPrintable(line));
        // The dots are left out of the measure, as the fit is promised for the kept characters
        // alone.
        QCOMPARE_LE(m.width(lines[2].font, line.mid(3)), 5786);
    }
    // The short folder is printed whole.
    QCOMPARE(printed(programVersionInfo(), "/apps/clock")[2].text,
             QString("/apps/clock  Version 1.0.0"));
}

void TestInfoLines::longFieldAndContactLine()
{
    VersionInfo v = programVersionInfo();
    v.FileDescription = QString(200, 'd');
    v.LegalTrademarks = QString(150, 't');
    // A copy, so the shared contact lines stay as they are for the other tests.
    ContactLines contact = makerContactLines();
    contact[1] = QString(150, 'p');
    contact[3] = QString(200, 'w');
    const auto lines = printed(v, Program, contact);
    QCOMPARE(lines[3].text, QString(140, 'd') + "...."); // 144 characters fit
    QCOMPARE(lines[11].text, QString(140, 't') + "....");
    // The contact lines are never shortened: they start left of the margin, or even
    // left of the box.
    QCOMPARE(lines[6].text, contact[1]);
    // 150 characters are 6000 twips, 214 more than the text width; half of that is taken from the
    // margin, which leaves x at 45, still inside the box.
    QCOMPARE(lines[6].x, (5786 - 6000) / 2.0 + 152);
    QCOMPARE(lines[8].text, contact[3]);
    // 200 characters are 8000 twips, which puts x at -955.
    QCOMPARE_LT(lines[8].x, 0);
}

void TestInfoLines::emptyFieldKeepsItsLine()
{
    VersionInfo v = programVersionInfo();
    v.FileDescription.clear();
    const auto lines = printed(v);
    QCOMPARE(lines.size(), size_t(12));
    QCOMPARE(lines[3].text, QString());
    // The empty line still takes the height of Arial 8, 8 x 25 = 200 twips, so the lines below it
    // don't move up.
    QCOMPARE(lines[4].y - lines[3].y, 200.0);
}

void TestInfoLines::printingAgainStartsOver()
{
    PictureText box(fixedMeasure());
    // Something already in the box, which the first printing has to remove: otherwise there would
    // be a thirteenth line and the name would not be at the front.
    box.Print("left over");
    printInfoLines(box, BoxWidth, programVersionInfo(), Program, makerContactLines());
    // A copy, because the second printing changes what the box holds.
    const auto first = box.printed();
    printInfoLines(box, BoxWidth, programVersionInfo(), Program, makerContactLines());
    QCOMPARE(box.printed().size(), size_t(12));
    QCOMPARE(box.printed().front().text, QString("Vintora"));
    // The same last y shows that the print position went back to the top as well; emptying the
    // list alone would leave the second set below the first.
    QCOMPARE(box.printed().back().y, first.back().y);
}

// Creates the application object before the tests run; Qt needs one for fonts and their metrics.
QTEST_MAIN(TestInfoLines)
#include "tst_infolines.moc"
