// The twelve lines of the product information screen: what each says, the font it is
// fitted in, the font it is printed in, and where it starts. A PictureText holds the
// printing state of a picture box (font, colour, print position) and what was printed
// into it, so the lines are worked out apart from the widget that shows them.
#pragma once

#include "info/adjustlength.h"
#include "info/versioninfo.h"

#include <QFont>
#include <QRgb>
#include <QString>

#include <functional>
#include <vector>

class QPaintDevice;

namespace vintora {

// Text measures in twips for a font.
struct FontMeasure {
    std::function<double(const QFont &, const QString &)> width;
    std::function<double(const QFont &)> lineHeight;
};

// The fonts' real metrics on a paint device (nullptr: the screen).
FontMeasure fontMetricsMeasure(const QPaintDevice *device = nullptr);

// One Print: the text, and its font, colour and place in twips at the moment it was
// printed (x, y: the top-left corner of the text's line).
struct PrintedText {
    QString text;
    QFont font;
    QRgb colour;
    double x, y;
};

class PictureText {
public:
    explicit PictureText(FontMeasure measure) : measure_(std::move(measure)) {}

    // Forgets what was printed; the print position goes back to 0, 0.
    void Cls();
    // Draws text at the print position, then moves the position to the next line's start.
    void Print(const QString &text);
    double TextWidth(const QString &text) const { return measure_.width(Font, text); }

    QFont Font;
    QRgb ForeColor = qRgb(0, 0, 0);
    double CurrentX = 0, CurrentY = 0;

    const std::vector<PrintedText> &printed() const { return printed_; }
    // What was printed as a screen reader takes it: each Print a line, in print order.
    QString plainText() const;

private:
    FontMeasure measure_;
    std::vector<PrintedText> printed_;
};

// The space left free on each side of a box of this width, and the width left between.
int infoMargin(int boxWidth);
int infoMaxTextWidth(int boxWidth, int margin);

// Where a line of this width starts so that it is centred between the margins.
double centredX(int maxTextWidth, double textWidth, int margin);

// The version line: the executable's path, two blanks, "Version " and the version.
QString versionLine(const QString &programFile, const VersionInfo &version);

// Prints the twelve lines into box, a picture box boxWidth twips wide, from its top.
void printInfoLines(PictureText &box, int boxWidth, const VersionInfo &version,
                    const QString &programFile, const ContactLines &contact);

} // namespace vintora
