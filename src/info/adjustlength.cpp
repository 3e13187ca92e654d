#include "info/adjustlength.h"

#include <QList>

namespace vintora {
namespace {

// A character is a code point: a surrogate pair is never split.
int lastCharSize(const QString &s)
{
    const qsizetype n = s.size();
    return n >= 2 && s[n - 1].isLowSurrogate() && s[n - 2].isHighSurrogate() ? 2 : 1;
}

int firstCharSize(const QString &s)
{
    return s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate() ? 2 : 1;
}

void dropLast(QString &s, int count)
{
    for (int i = 0; i < count && !s.isEmpty(); ++i)
        s.chop(lastCharSize(s));
}

void dropFirst(QString &s, int count)
{
    for (int i = 0; i < count && !s.isEmpty(); ++i)
        s.remove(0, firstCharSize(s));
}

constexpr int LeastForDots = 6;
constexpr int CutForDots = 4;

} // namespace

void AdjustLength(QString &line, bool bLeft, double maxTextWidth, const TextWidth &width)
{
    if (!(width(line) > maxTextWidth))
        return;
    // An empty line is as short as it gets, whatever the width it is measured against.
    while (!line.isEmpty() && width(line) > maxTextWidth) {
        if (bLeft)
            dropLast(line, 1);
        else
            dropFirst(line, 1);
    }
    if (line.toUcs4().size() < LeastForDots)
        return;
    if (bLeft) {
        dropLast(line, CutForDots);
        line += QStringLiteral("....");
    } else {
        dropFirst(line, CutForDots);
        line.prepend(QStringLiteral("..."));
    }
}

} // namespace vintora
