// A plain reading of a decimal number to hold the program's own readers against: a
// regular expression finds the number, Qt's C locale gives its value.
#pragma once

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace fuzz {

// The decimal number that text starts with: sign, digits with an optional point and
// digits (or a point and digits), an optional exponent. nullopt when none does.
inline std::optional<double> referenceLeadingNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(m.captured(0), &ok);
    if (!ok)
        return std::nullopt; // beyond a double: no reference value
    return v;
}

// The same for a text that is all number, nothing before or after it.
inline std::optional<double> referenceWholeNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace fuzz
