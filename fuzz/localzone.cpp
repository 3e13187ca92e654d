// The local zone dialog's rules on any typed text: the number "Accept" reads agrees with
// a plain reference reading and is never NaN, the values it accepts fit cell 0 and
// LocalToUtc, and the key filter takes exactly its characters, whatever the key.
#include "fuzzcheck.h"
#include "reference.h"

#include "zone/localzoneinput.h"

#include <cmath>
#include <limits>
#include <variant>

using namespace vintora;

namespace {

bool inFilterSet(int code)
{
    return code == 8 || (code >= 35 && code <= 40) || code == 45 || (code >= 48 && code <= 57);
}

QString blanksOut(const QString &text)
{
    QString s;
    for (QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            s.append(c);
    }
    return s;
}

void checkReading(const QString &text)
{
    const double v = readFieldNumber(text);
    FUZZ_CHECK(!std::isnan(v), QStringLiteral("NaN"));
    const QString plain = blanksOut(text);
    // The reference's regular expression is kept to numbers of plain length.
    if (plain.size() > 400)
        return;
    const auto ref = fuzz::referenceLeadingNumber(plain);
    if (ref && std::isfinite(*ref) && std::fabs(*ref) > 1e-300)
        FUZZ_CHECK(v == *ref, QStringLiteral("read %1, the reference reads %2 in \"%3\"")
                                  .arg(v, 0, 'g', 17)
                                  .arg(*ref, 0, 'g', 17)
                                  .arg(plain.left(80)));
    if (!fuzz::referenceLeadingNumber(plain) && std::isfinite(v))
        FUZZ_CHECK(v == 0 || std::fabs(v) > 1e300 || std::fabs(v) < 1e-300,
                   QStringLiteral("read %1 where no number starts").arg(v));
    if (std::isinf(v))
        FUZZ_CHECK(plain.contains(u'e') || plain.contains(u'E') || plain.size() > 300,
                   QStringLiteral("infinity from a short number"));
}

void checkAccept(const QString &offsetText, const QString &dstText, bool dstOn)
{
    constexpr double Min32 = std::numeric_limits<std::int32_t>::min();
    constexpr double Max32 = std::numeric_limits<std::int32_t>::max();
    const double offset = readFieldNumber(offsetText);
    const double dst = std::nearbyint(readFieldNumber(dstText));
    const auto result = readManualZone(offsetText, dstText, dstOn);
    const bool dstFits = dst >= Min32 && dst <= Max32;
    if (const auto *z = std::get_if<ManualZone>(&result)) {
        FUZZ_CHECK(std::isfinite(z->utcOffset) && z->utcOffset == offset,
                   QStringLiteral("offset %1 accepted as %2").arg(offset).arg(z->utcOffset));
        FUZZ_CHECK(dstFits && double(z->dstBias) == dst,
                   QStringLiteral("DST change %1 accepted as %2").arg(dst).arg(z->dstBias));
        FUZZ_CHECK(z->dstOn == dstOn, QStringLiteral("DST on changed"));
        // Rounded as a whole, as the program keeps it: rounding the offset alone first
        // moves a half that the change makes odd (2147483647.5 and 1) by one.
        const double localToUtc = std::nearbyint(-offset - (dstOn ? dst : 0));
        FUZZ_CHECK(localToUtc >= Min32 && localToUtc <= Max32,
                   QStringLiteral("LocalToUtc %1 accepted").arg(localToUtc));
    } else {
        const auto &refusal = std::get<FieldRefusal>(result);
        FUZZ_CHECK(!refusal.message.isEmpty(), QStringLiteral("a refusal without words"));
        FUZZ_CHECK((refusal.field == DstChangeField) == !dstFits,
                   QStringLiteral("the refusal names the wrong field"));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The filter over every code a key can type, once.
    for (int code = -1; code <= 0x110000; ++code)
        FUZZ_CHECK(fieldAcceptsCharacter(code) == inFilterSet(code),
                   QStringLiteral("the filter is wrong for %1").arg(code));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);
    checkReading(text);

    // The two fields of the dialog, split at the first NUL; the last byte sets the box.
    const qsizetype cut = text.indexOf(QChar(0));
    const QString offsetText = cut < 0 ? text : text.left(cut);
    const QString dstText = cut < 0 ? QString() : text.mid(cut + 1);
    checkReading(dstText);
    checkAccept(offsetText, dstText, size > 0 && (data[size - 1] & 1));

    // The first bytes as a key press: a key code, modifiers and the text it types.
    if (size >= 6) {
        const int key = int(data[0]) | int(data[1]) << 8 | int(data[2] & 0x01) << 24;
        const auto modifiers = Qt::KeyboardModifiers(int(data[3] & 0x0F) << 25);
        const QString typed = QString::fromUtf8(bytes.mid(4, 4));
        const int code = typedCharacter(key, modifiers, typed);
        const bool ctrlLetter = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)
                                && key >= Qt::Key_A && key <= Qt::Key_Z;
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete)
            FUZZ_CHECK(code == 0, QStringLiteral("Tab or Delete typed %1").arg(code));
        else if (ctrlLetter) // its control code; of those only Ctrl+H's, Backspace, is taken
            FUZZ_CHECK(code == key - Qt::Key_A + 1 && fieldAcceptsCharacter(code) == (code == 8),
                       QStringLiteral("Ctrl+letter typed %1").arg(code));
        else
            FUZZ_CHECK(code == (typed.isEmpty() ? 0 : typed.at(0).unicode()),
                       QStringLiteral("typed %1").arg(code));
        FUZZ_CHECK(fieldAcceptsCharacter(code) == inFilterSet(code), QString::number(code));
    }
    return 0;
}
