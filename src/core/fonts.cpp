#include "core/fonts.h"

#include <QStringList>

namespace vintora {

void installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont msSansSerif(bool bold)
{
    // Named by the installed families themselves: a family the database lacks sends Qt
    // through fontconfig's fallback search before the first window can show, while the
    // substitution only helps once that search is over.
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

QFont arial(double pointSize, bool bold, bool italic)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

} // namespace vintora
