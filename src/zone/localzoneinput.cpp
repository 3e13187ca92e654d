/*
 * Decides which typed characters the fields take, reads their text as numbers and checks that the
 * results fit. readManualZone tries the values on a scratch ClockTable, so the shared one is
 * untouched until the caller copies an accepted result. Nothing is kept between calls but a C
 * locale object, made once.
 */
#include "zone/localzoneinput.h"

#include "clock/clocktable.h"
#include "core/rounding.h"

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace vintora {

int typedCharacter(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // Tab moves the focus before any field sees it; Delete edits without typing.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete)
        return 0;
    // Some platforms give Ctrl+letter the letter as its text, others the control code.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && key >= Qt::Key_A
        && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    // Only the first UTF-16 unit counts. Ctrl with Alt also ends up here, because AltGr can be
    // reported as that pair while typing an ordinary character.
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

bool fieldAcceptsCharacter(int code)
{
    // The point, the plus sign and letters are refused, so the fractions and exponents
    // readFieldNumber understands come from pasted or preloaded text.
    return code == 8 || (code >= '#' && code <= '(') || code == '-' || (code >= '0' && code <= '9');
}

// Blanks go even from between digits, so "1 20" reads as 120. Reading stops at the first character
// that does not fit: "60-5" gives 60 and "#5" gives 0.
double readFieldNumber(const QString &text)
{
    std::string blanksOut;
    blanksOut.reserve(std::size_t(text.size()));
    for (QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        // A plain cast could turn other characters into digits: U+0131 cut to its low byte 0x31
        // would read as "1". The "?" ends the number instead.
        blanksOut.push_back(c.unicode() < 128 ? char(c.unicode()) : '?');
    }
    const auto isDigit = [](char c) {
        return c >= '0' && c <= '9';
    };

    // The longest start of the text that spells a number.
    std::string number;
    std::size_t i = 0;
    const std::size_t n = blanksOut.size();
    if (i < n && (blanksOut[i] == '+' || blanksOut[i] == '-'))
        number.push_back(blanksOut[i++]);
    // Digits on either side of the point are enough: ".5" and "5." are numbers, "-" and "." are
    // not.
    bool digits = false;
    while (i < n && isDigit(blanksOut[i])) {
        number.push_back(blanksOut[i++]);
        digits = true;
    }
    if (i < n && blanksOut[i] == '.') {
        number.push_back(blanksOut[i++]);
        while (i < n && isDigit(blanksOut[i])) {
            number.push_back(blanksOut[i++]);
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (i < n && (blanksOut[i] == 'e' || blanksOut[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < n && (blanksOut[j] == '+' || blanksOut[j] == '-'))
            exponent.push_back(blanksOut[j++]);
        // The exponent joins the number only once it has a digit, so "12e+" still reads as 12.
        if (j < n && isDigit(blanksOut[j])) {
            while (j < n && isDigit(blanksOut[j]))
                exponent.push_back(blanksOut[j++]);
            number += exponent;
        }
    }
    // The C locale's point, whatever the user's locale makes of strtod.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(number.c_str(), nullptr, cLocale);
}

std::variant<ManualZone, FieldRefusal> readManualZone(const QString &utcOffsetText,
                                                      const QString &dstChangeText, bool dstOn)
{
    constexpr qint64 Min32 = std::numeric_limits<std::int32_t>::min();
    constexpr qint64 Max32 = std::numeric_limits<std::int32_t>::max();

    const double offset = readFieldNumber(utcOffsetText);
    // The DST change is checked first, so it is the one reported when both fields are out of
    // range, and it must fit even with DST off.
    const auto bias = toInt32(readFieldNumber(dstChangeText));
    if (!bias)
        return FieldRefusal {
            DstChangeField,
            QStringLiteral("The DST Change must be from %1 to %2 minutes.").arg(Min32).arg(Max32)};

    ClockTable t;
    t.UtcOffset[0] = Variant(offset);
    t.DstBias[0] = *bias;
    t.DstOn[0] = dstOn;
    if (computeLocalToUtc(t))
        return ManualZone {offset, *bias, dstOn};

    // LocalToUtc = -offset - bias must fit, so the rounded offset lies in this range.
    const qint64 b = dstOn ? *bias : 0;
    // With a change of 60 and DST on, lo is -2147483707 and hi is 2147483588; -hi - 60 is exactly
    // Min32. Both are worked out in 64 bits, as -Min32 alone is beyond 32.
    const qint64 lo = -Max32 - b, hi = -Min32 - b;
    const QString message =
        b != 0 ? QStringLiteral("The UTC Offset must be from %1 to %2 minutes when the DST "
                                "Change is %3 and Daylight Saving is on.")
                     .arg(lo)
                     .arg(hi)
                     .arg(b)
               : QStringLiteral("The UTC Offset must be from %1 to %2 minutes.").arg(lo).arg(hi);
    return FieldRefusal {UtcOffsetField, message};
}

} // namespace vintora
