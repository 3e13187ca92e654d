#include "core/variant.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace vintora {

std::optional<double> parseNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only plain decimal forms: QString::toDouble would also take "inf" and "nan".
    for (QChar ch : t) {
        const char c = ch.toLatin1();
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

Variant variantFromField(const QString &field)
{
    if (field.isEmpty())
        return {};
    const auto n = parseNumber(field);
    if (!n)
        return Variant(field);
    return variantFromNumber(*n);
}

Variant variantFromNumber(double n)
{
    if (n == std::trunc(n) && n >= std::numeric_limits<std::int32_t>::min()
        && n <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(n));
    return Variant(n);
}

std::optional<double> Variant::toNumber() const
{
    switch (kind()) {
    case Kind::Empty:
        return 0.0;
    case Kind::Integer:
        return double(std::get<std::int32_t>(value_));
    case Kind::Double:
        return std::get<double>(value_);
    case Kind::Text:
        return parseNumber(std::get<QString>(value_));
    }
    return std::nullopt;
}

QString Variant::toText() const
{
    switch (kind()) {
    case Kind::Empty:
        return {};
    case Kind::Integer:
        return QString::number(std::get<std::int32_t>(value_));
    case Kind::Double: {
        // As the user would write it: -300, 5.5; fifteen significant digits at most.
        const double v = std::get<double>(value_);
        if (v == std::trunc(v) && std::fabs(v) < 1e15)
            return QString::number(static_cast<qint64>(v));
        const QString text = QString::number(v, 'g', 15);
        // Fifteen digits round the largest doubles up past the largest there is, to a
        // text that reads back as no number; those keep the digits that read back.
        if (!parseNumber(text))
            return QString::number(v, 'g', QLocale::FloatingPointShortest);
        return text;
    }
    case Kind::Text:
        return std::get<QString>(value_);
    }
    return {};
}

} // namespace vintora
