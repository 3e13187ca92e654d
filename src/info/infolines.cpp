/*
 * Works out what the product information screen shows, apart from the widget. printInfoLines
 * builds each text, centres it with the margin helpers and hands it to PictureText, which stores
 * it with the font, colour and position then set. Widths and line heights come from the
 * FontMeasure the PictureText was made with, in twips. Font and colour carry over from line to
 * line, so they must be set before the line is centred.
 */
#include "info/infolines.h"

#include "core/fonts.h"
#include "core/rounding.h"
#include "core/twips.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QPaintDevice>

namespace vintora {

FontMeasure fontMetricsMeasure(const QPaintDevice *device)
{
    // The device is captured as a bare pointer, so one that is not null must outlive the returned
    // FontMeasure.
    auto metrics = [device](const QFont &font) {
        // QFontMetricsF takes a non-const device only to read its resolution.
        return device ? QFontMetricsF(font, const_cast<QPaintDevice *>(device))
                      : QFontMetricsF(font);
    };
    return {
        [metrics](const QFont &font, const QString &text) {
            return metrics(font).horizontalAdvance(text) * TwipsPerPixel;
        },
        [metrics](const QFont &font) { return metrics(font).lineSpacing() * TwipsPerPixel; },
    };
}

void PictureText::Cls()
{
    // Font and ForeColor survive a Cls; only the text and the position are reset.
    printed_.clear();
    CurrentX = CurrentY = 0;
}

QString PictureText::plainText() const
{
    QStringList lines;
    for (const PrintedText &t : printed_)
        lines << t.text;
    return lines.join(u'\n');
}

void PictureText::Print(const QString &text)
{
    // The font and colour are copied, so later changes leave lines already printed as they were.
    printed_.push_back({text, Font, ForeColor, CurrentX, CurrentY});
    CurrentX = 0;
    CurrentY += measure_.lineHeight(Font);
}

int infoMargin(int boxWidth)
{
    return int(roundHalfEven(0.025 * boxWidth));
}

int infoMaxTextWidth(int boxWidth, int margin)
{
    return int(roundHalfEven(boxWidth - 2.0 * margin));
}

double centredX(int maxTextWidth, double textWidth, int margin)
{
    // In a box 6090 wide the margin is 152 and the text width 5786, so a text 2000 wide starts at
    // 1893 + 152 = 2045.
    return (maxTextWidth - textWidth) / 2 + margin;
}

QString versionLine(const QString &programFile, const VersionInfo &version)
{
    // Plain decimal digits; the build keeps each number within 16 bits.
    return programFile + QStringLiteral("  Version ") + QString::number(version.major)
           + QLatin1Char('.') + QString::number(version.minor) + QLatin1Char('.')
           + QString::number(version.revision);
}

void printInfoLines(PictureText &box, int boxWidth, const VersionInfo &version,
                    const QString &programFile, const ContactLines &contact)
{
    QString InfoLine;
    const int margin = infoMargin(boxWidth);
    const int MaxTextWidth = infoMaxTextWidth(boxWidth, margin);
    // Fitting measures in the font set at that moment, which is not always the font the
    // line is then printed in.
    auto adjust = [&](bool bLeft) {
        AdjustLength(InfoLine, bLeft, MaxTextWidth,
                     [&box](const QString &s) { return box.TextWidth(s); });
    };
    auto centreAndPrint = [&] {
        box.CurrentX = centredX(MaxTextWidth, box.TextWidth(InfoLine), margin);
        box.Print(InfoLine);
    };

    box.Cls();
    box.Font = arial(8);

    InfoLine = version.ProductName;
    adjust(true);
    // Set after fitting but before centring, since centreAndPrint measures the width again in the
    // font it prints with.
    box.Font.setBold(true);
    box.Font.setPointSizeF(10);
    box.ForeColor = qRgb(255, 0, 0);
    centreAndPrint();

    InfoLine = version.Comments;
    adjust(true);
    box.Font.setBold(false);
    box.Font.setPointSizeF(8);
    box.ForeColor = qRgb(0, 0, 0);
    centreAndPrint();

    InfoLine = versionLine(programFile, version);
    adjust(false);
    centreAndPrint();

    InfoLine = version.FileDescription;
    adjust(true);
    centreAndPrint();

    InfoLine = QStringLiteral("Developed by ") + version.CompanyName;
    adjust(true);
    centreAndPrint();

    box.Font.setItalic(true);
    // These four lines skip the fitting and are printed at full length.
    for (const QString &line : contact) {
        InfoLine = line;
        centreAndPrint();
    }
    box.Font.setItalic(false);

    InfoLine = version.LegalCopyright;
    adjust(true);
    centreAndPrint();

    // The eleventh line is a blank that only moves CurrentY down by one line height.
    box.Print(QStringLiteral(" "));

    InfoLine = version.LegalTrademarks;
    adjust(true);
    centreAndPrint();
}

} // namespace vintora
