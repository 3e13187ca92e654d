// The window's icon is the menu entry's: the icon theme's where it has one, else the very
// files the package installs in the hicolor theme, compiled in, pixel for pixel.
#include "clock/programicon.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace vintora;

namespace {

const QString Id = QStringLiteral(VINTORA_DESKTOP_ID);

QString installedFile(int size)
{
    return QStringLiteral(VINTORA_ICON_DIR "/hicolor/%1x%1/apps/").arg(size) + Id
           + QStringLiteral(".png");
}

QImage at(const QIcon &icon, int size)
{
    return icon.pixmap(QSize(size, size))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestProgramIcon : public QObject {
    Q_OBJECT
private slots:
    void withoutThemeTheInstalledFiles_data();
    void withoutThemeTheInstalledFiles();
    void theThemesIconFirst();

private:
    QTemporaryDir themes_;
};

void TestProgramIcon::withoutThemeTheInstalledFiles_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

void TestProgramIcon::withoutThemeTheInstalledFiles()
{
    QFETCH(int, size);
    QIcon::setThemeSearchPaths({themes_.path()}); // no theme holds it
    const QImage file =
        QImage(installedFile(size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(file.size(), QSize(size, size));
    const QIcon icon = programIcon();
    QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(icon.name()));
    QCOMPARE(at(icon, size), file);
}

void TestProgramIcon::theThemesIconFirst()
{
    // A theme of the user's that draws the program its own way.
    const QString folder = themes_.filePath(QStringLiteral("hicolor/16x16/apps"));
    QVERIFY(QDir().mkpath(folder));
    QFile index(themes_.filePath(QStringLiteral("hicolor/index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n"
                "[16x16/apps]\nSize=16\nType=Fixed\n");
    index.close();
    QImage own(16, 16, QImage::Format_ARGB32_Premultiplied);
    own.fill(qRgb(0, 128, 0));
    QVERIFY(own.save(folder + u'/' + Id + QStringLiteral(".png")));
    QIcon::setThemeSearchPaths({themes_.path()});
    QIcon::setThemeName(QStringLiteral("hicolor")); // as a desktop names its theme
    QCOMPARE(at(programIcon(), 16), own.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

QTEST_MAIN(TestProgramIcon)
#include "tst_programicon.moc"
