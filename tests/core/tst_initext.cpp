// The settings file's INI text, read and rewritten without QSettings: read as QSettings
// reads it (QSettings itself is the reference, on texts it can read safely), typed values
// never decoded, and every byte the program does not own kept.
#include "core/initext.h"
#include "core/settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vintora;

namespace {

// Name -> text as QSettings reads the file, a list joined as the store joins it.
QMap<QString, QString> qtReading(const QByteArray &bytes)
{
    // Declared before the QSettings object, so it is destroyed after it: the folder is removed
    // only once QSettings has let go of the file.
    QTemporaryDir dir;
    const QString path = dir.filePath("r.conf");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("scratch file");
    // Closing flushes QFile's buffer; QSettings opens the path on its own and would otherwise miss
    // bytes.
    f.close();
    QSettings s(path, QSettings::IniFormat);
    QMap<QString, QString> out;
    for (const QString &k : s.allKeys()) {
        const QVariant v = s.value(k);
        // QSettings reads an unquoted comma as a list separator, and toString() of a list with
        // several items is empty. Joining turns the list for Washington, D.C. back into that text.
        out.insert(k, v.typeId() == QMetaType::QStringList ? v.toStringList().join(", ")
                                                           : v.toString());
    }
    return out;
}

QMap<QString, QString> ourReading(const QByteArray &bytes)
{
    QMap<QString, QString> out;
    const IniText ini = readIniText(bytes);
    for (const IniEntry &e : ini.entries) {
        // The lookup goes by name, not through e, so a repeated name gives the entry findIniEntry
        // chooses each time it comes up. An entry without text, such as a typed value, is left out
        // of the map.
        if (const auto &text = findIniEntry(ini, e.name)->text)
            out.insert(e.name, *text);
    }
    return out;
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The reading tests compare ourReading with qtReading on the same bytes. The rewriting tests check
// the bytes, what Qt reads from them, or both, since a text can look right and still be read
// differently.
class TestIniText : public QObject {
    Q_OBJECT
private slots:
    void readsAsQtReads_data();
    void readsAsQtReads();
    void typedValuesAreNotDecoded();
    void ownKeysRewrittenRestKept_data();
    void ownKeysRewrittenRestKept();
    void openQuoteSwallowsNothing_data();
    void openQuoteSwallowsNothing();
    void escapedTextsReadBack_data();
    void escapedTextsReadBack();
};

void TestIniText::readsAsQtReads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("plain") << QByteArray("[Start]\nAuto DST=True\nTop=480\n");
    // Under [General] a key has no section prefix, while [%General] is how QSettings spells a
    // section really named General. A backslash in a key separates groups, so Sub\Key reads as
    // Start/Sub/Key.
    QTest::addRow("escaped key, General")
        << QByteArray("a=1\n[General]\nb=2\n[%General]\nc=3\n[Start]\nAuto%20DST=False\n"
                      "Sub\\Key=4\n%U00e9t%E9=5\n%2=6\n");
    // Location 1 is one text and Location 2 a list, yet both come out as Washington, D.C. once
    // joined. Blanks around a value are dropped, those inside quotes kept.
    QTest::addRow("quotes, lists, blanks")
        << QByteArray("[Start]\nLocation 1=\"Washington, D.C.\"\nLocation 2=Washington, D.C.\n"
                      "Location 3=  padded  \nLocation 4=\"  kept  \"\nL5= a , \"b\" ,c\n");
    // Backslashes are doubled for C++ only: the file holds \x41 and \101, which are both the
    // letter A, in hex and in octal. The backslash at the end of E2's first line continues the
    // value on the next.
    QTest::addRow("escapes") << QByteArray(
        "[Start]\nE1=a\\tb\\x41\\101\\\\\\\"\nE2=a\\\nb\nE3=\\xZ\\q\nE4=x \\\nE5=tab\\t \n");
    QTest::addRow("comments") << QByteArray(
        "; a comment\n[Start] ; after the header\nTop=480 ; after a value\n;Left=1\n"
        "Q=\"a;b\"\n");
    QTest::addRow("quote over a line end") << QByteArray("[Start]\nA=\"one\ntwo\"\nB=2\n");
    // A lone CR ends a line too, so Left and Large are two entries.
    QTest::addRow("CR LF, CR, BOM")
        << QByteArray("\xef\xbb\xbf[Start]\r\nTop=1\r\nLeft=2\rLarge=True\r\n");
    QTest::addRow("repeated key and section")
        << QByteArray("[Start]\nTop=1\n[Other]\nx=1\n[Start]\nTop=2\n");
    // Start\Left under [General] and Left under [Start] are the same name, Start/Left, so both
    // readers must choose the same one of the two.
    QTest::addRow("one name from two sections")
        << QByteArray("[Start]\nLeft=1\n[General]\nStart\\Left=7\nStart\\Top=8\n");
    // A doubled @ stands for a plain one, so A reads as @at. @String(s) is the one typed form here
    // that still has a text.
    QTest::addRow("@ escapes") << QByteArray("[Start]\nA=@@at\nB=@String(s)\nC=@Rect\nD=@x)\n");
    QTest::addRow("UTF-8") << QByteArray("[Start]\nLocation 1=Z\xc3\xbcrich\nL=\xf0\x9f\x95\x90\n");
    // A line without an equals sign must not make the text ill-formed, since the test demands
    // wellFormed for every row.
    QTest::addRow("no value, no equals")
        << QByteArray("[Start]\nEmpty=\njust words\n  Spaced  =  v  \n");
}

void TestIniText::readsAsQtReads()
{
    QFETCH(QByteArray, text);
    QVERIFY(readIniText(text).wellFormed);
    QCOMPARE(ourReading(text), qtReading(text));
}

void TestIniText::typedValuesAreNotDecoded()
{
    // Qt's reader turns a @Variant into the data it claims to hold; a few bytes claiming
    // 56 GB (found by the fuzzer) made it allocate them and abort.
    QFile claim(VINTORA_SETTINGS_CORPUS "/variant-huge-length.conf");
    QVERIFY(claim.open(QIODevice::ReadOnly));
    SettingsStore huge = SettingsStore::fromBytes("ZELQ.conf", claim.readAll());
    // One typed value does not spoil the file: it loads, and only that key has no text.
    QCOMPARE(huge.state(), SettingsStore::State::Loaded);
    QCOMPARE(huge.text(keys::Top), std::nullopt);

    // Typed values under the program's keys take their defaults and are written over;
    // under other keys they are kept byte for byte, never decoded and written again.
    const QByteArray text =
        "[Start]\nTop=@Variant(\\0\\0\\0\\n\\0\\xff\\xff\\xff\\xf0)\nOn Top=True\n"
        "Left=@ByteArray(abc)\nLocation 2=@Invalid()\nLarge=a, @Variant(\\0\\0\\0\\x2)\n"
        "Kept=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff)\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("ZELQ.conf");
    QVERIFY(putFile(path, text));
    SettingsStore store = SettingsStore::load(path);
    QCOMPARE(store.state(), SettingsStore::State::Loaded);
    QCOMPARE(store.wholeNumber(keys::Top, -100000, 100000), std::nullopt);
    QCOMPARE(store.text(keys::Left), std::nullopt);
    QCOMPARE(store.text(keys::location(2)), std::nullopt);
    // One typed item in a list is enough for the whole value to have no text.
    QCOMPARE(store.text(keys::Large), std::nullopt);
    QVERIFY(store.contains(keys::Top)); // present, so this is no first run
    QCOMPARE(store.flag(keys::OnTop), true);
    QString error;
    QVERIFY2(store.save({{keys::Top, "0"}, {keys::Left, "15"}}, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Only the two saved keys change, each on its own line. Location 2 and Large belong to the
    // program too, but were not passed to save and so keep their bytes.
    QCOMPARE(f.readAll(), QByteArray("[Start]\nTop=0\nOn Top=True\nLeft=15\nLocation 2=@Invalid()\n"
                                     "Large=a, @Variant(\\0\\0\\0\\x2)\n"
                                     "Kept=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff)\n"));
}

void TestIniText::ownKeysRewrittenRestKept_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addRow("no file") << QByteArray() << QByteArray("[Start]\nTop=0\nLeft=15\n");
    // A new section goes at the end, set off by a blank line.
    QTest::addRow("no Start section")
        << QByteArray("[Other]\nx=\"a, b\" ; why\n")
        << QByteArray("[Other]\nx=\"a, b\" ; why\n\n[Start]\nTop=0\nLeft=15\n");
    // Of the two Top lines the later one, Top=3, is rewritten and the other removed. For Left it
    // is the line under [Start] that stays, although the [General] spelling comes later in the
    // file.
    QTest::addRow("own keys in their places: the entry Qt reads, other spellings removed")
        << QByteArray("; mine\n[Start] ; note\nZoom=2\nLeft=1\n  Top = 9\n[Other]\nx=1\n"
                      "[Start]\nTop=3\nEditor=vi\n[General]\nStart\\Left=7\n")
        << QByteArray("; mine\n[Start] ; note\nZoom=2\nLeft=15\n[Other]\nx=1\n"
                      "[Start]\nTop=0\nEditor=vi\n[General]\n");
    QTest::addRow("a comment above a key stays above it, indentation and a note after it kept")
        << QByteArray("[Start]\n; the window's place\n  Top=9  ; mine\nLeft=1\n")
        << QByteArray("[Start]\n; the window's place\n  Top=0  ; mine\nLeft=15\n");
    // Top goes right after Editor=vi, the section's last entry, not right before [Other], so the
    // blank line and the comment stay with the section they introduce.
    QTest::addRow("new keys at the section's end, before what leads to the next")
        << QByteArray("[Start]\nZoom=2 ; why\nLeft=1\nEditor=vi\n\n; the others\n[Other]\nx=1\n")
        << QByteArray("[Start]\nZoom=2 ; why\nLeft=15\nEditor=vi\nTop=0\n\n; the others\n"
                      "[Other]\nx=1\n");
    // The last line has to be given a line end first, or Top=0 would run on into Left's value.
    QTest::addRow("new keys after a last entry without a line end")
        << QByteArray("[Start]\nLeft=1") << QByteArray("[Start]\nLeft=15\nTop=0\n");
    QTest::addRow("CR LF kept, header on the last line")
        << QByteArray("[Other]\r\nx=1\r\n[Start]")
        << QByteArray("[Other]\r\nx=1\r\n[Start]\r\nTop=0\r\nLeft=15\r\n");
    // The open quote carries Left's value over the line end, so both lines shrink to one while the
    // comment stays. The value of x also takes two lines, and Top must come after the second.
    QTest::addRow("a value over two lines, a comment after it")
        << QByteArray("[Start]\nLeft=\"1\n2\" ; gone with it?\nx=\\\ny\n")
        << QByteArray("[Start]\nLeft=15 ; gone with it?\nx=\\\ny\nTop=0\n");
}

void TestIniText::ownKeysRewrittenRestKept()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // Names and lines go in pairs by position: Start/Top is replaced by Top=0, Start/Left by
    // Left=15. Lines for names the text lacks are put into the section named here.
    const QByteArray out = replaceIniEntries(before, readIniText(before), "Start",
                                             {"Start/Top", "Start/Left"}, {"Top=0", "Left=15"});
    QCOMPARE(out, after);
    // Whatever was not the program's own reads as it did.
    QMap<QString, QString> others = qtReading(before);
    others.remove("Start/Top");
    others.remove("Start/Left");
    others.insert("Start/Top", "0");
    others.insert("Start/Left", "15");
    // Equal bytes alone would not show that Qt reads the result as meant; this also catches a lost
    // or altered entry of the user's.
    QCOMPARE(qtReading(out), others);
}

void TestIniText::openQuoteSwallowsNothing_data()
{
    QTest::addColumn<QByteArray>("before");
    // The quote is never closed, so the [Start] and Top=1 below it are part of x's value, not a
    // section and a key.
    QTest::addRow("file ends inside a quote") << QByteArray("[Other]\nx=\"a\n[Start]\nTop=1\n");
    QTest::addRow("header line opens a quote")
        << QByteArray("\xef\xbb\xbfz=1\n[Start] \"\nTop=1\n[Other]\ny=2\n");
}

void TestIniText::openQuoteSwallowsNothing()
{
    // Lines put after such a quote would become part of the quoted value.
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString path = dir.filePath("ZELQ.conf");
    QVERIFY(putFile(path, before));
    SettingsStore store = SettingsStore::load(path);
    QString error;
    QVERIFY2(store.save({{keys::Top, "0"}, {keys::Left, "15"}}, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    // The expectation starts from what Qt reads in the damaged text, swallowed lines included:
    // saving must add the two keys without changing that reading.
    QMap<QString, QString> expected = qtReading(before);
    expected.insert("Start/Top", "0");
    expected.insert("Start/Left", "15");
    QCOMPARE(qtReading(after), expected);
    QCOMPARE(ourReading(after), expected);
}

void TestIniText::escapedTextsReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("plain") << QString("Kathmandu") << QByteArray("Kathmandu");
    // Without the quotes QSettings would split this at the comma into a list.
    QTest::addRow("comma") << QString("Washington, D.C.") << QByteArray("\"Washington, D.C.\"");
    QTest::addRow("semicolon, equals") << QString("a;b=c") << QByteArray("\"a;b=c\"");
    QTest::addRow("blanks at the ends") << QString(" x ") << QByteArray("\" x \"");
    QTest::addRow("quote, backslash") << QString("a\"b\\c") << QByteArray("a\\\"b\\\\c");
    // A hex escape takes in every hex digit that follows, so a plain f after \x1 would read back
    // as \x1f; it is written as \x66 instead. The C++ literal is split in two for the same reason.
    QTest::addRow("controls") << QString("t\tn\n\x01"
                                         "f")
                              << QByteArray("t\\tn\\n\\x1\\x66");
    // Likewise \0 followed by a plain 1 would be read as the octal escape \01.
    QTest::addRow("NUL before a digit") << QString(QChar(0)) + "1" << QByteArray("\\0\\x31");
    QTest::addRow("byte-order mark after an escape")
        << QString("\v") + QChar(0xfeff) + "a" << QByteArray("\\v\\xfeff\\x61");
    // A lone surrogate has no UTF-8 form, so it is written as a hex escape; the 2 after it is a
    // hex digit and has to be escaped as well.
    QTest::addRow("lone surrogates")
        << QString(QChar(0xdb6d)) + "2" + QChar(0xdc00) << QByteArray("\\xdb6d\\x32\\xdc00");
    // The @ is doubled so that a text that merely looks like a typed value reads back as text.
    QTest::addRow("leading @") << QString("@Variant(x)") << QByteArray("@@Variant(x)");
    QTest::addRow("beyond the BMP") << QString::fromUtf8("\xf0\x9f\x95\x90 \xc3\xa9")
                                    << QByteArray("\xf0\x9f\x95\x90 \xc3\xa9");
}

void TestIniText::escapedTextsReadBack()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    const QByteArray escaped = iniEscapedText(text);
    QCOMPARE(escaped, written);
    const QByteArray file = "[Start]\nV=" + escaped + "\n";
    QCOMPARE(ourReading(file).value("Start/V"), text);
    // Qt must read the same text, not just the program's own reader, which could share a mistake
    // with the escaping.
    QCOMPARE(qtReading(file).value("Start/V"), text);
}

QTEST_GUILESS_MAIN(TestIniText)
#include "tst_initext.moc"
