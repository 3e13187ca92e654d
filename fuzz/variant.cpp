// The Variant's text-to-number conversion on any text: a number read is finite and the
// one a plain reference reads, the kind a field is kept as follows from it, and the
// value's own text reads back as the value.
#include "fuzzcheck.h"
#include "reference.h"

#include "core/variant.h"

#include <cmath>
#include <limits>

using namespace vintora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const auto n = parseNumber(text);
    if (n)
        FUZZ_CHECK(std::isfinite(*n), QStringLiteral("not finite"));

    const QString trimmed = text.trimmed();
    if (trimmed.size() <= 400) {
        const auto ref = fuzz::referenceWholeNumber(trimmed);
        if (ref && std::isfinite(*ref))
            FUZZ_CHECK(n && *n == *ref, QStringLiteral("read %1, the reference reads %2 in \"%3\"")
                                            .arg(n ? *n : qQNaN(), 0, 'g', 17)
                                            .arg(*ref, 0, 'g', 17)
                                            .arg(trimmed.left(80)));
        if (!ref)
            FUZZ_CHECK(!n, QStringLiteral("read %1 from \"%2\", which spells no number")
                               .arg(*n, 0, 'g', 17)
                               .arg(trimmed.left(80)));
    }

    // A field is kept as the kind its number has; a text only when it spells none.
    const Variant v = variantFromField(text);
    switch (v.kind()) {
    case Variant::Kind::Empty:
        FUZZ_CHECK(text.isEmpty(), QStringLiteral("a text kept as empty"));
        FUZZ_CHECK(v.toNumber() == 0.0, QStringLiteral("empty is not 0"));
        break;
    case Variant::Kind::Integer:
        FUZZ_CHECK(n && *v.toNumber() == *n && *n == std::trunc(*n),
                   QStringLiteral("integer kept otherwise"));
        FUZZ_CHECK(variantFromField(v.toText()) == v,
                   QStringLiteral("integer text reads back otherwise"));
        break;
    case Variant::Kind::Double: {
        FUZZ_CHECK(n && *v.toNumber() == *n, QStringLiteral("double kept otherwise"));
        FUZZ_CHECK(*n != std::trunc(*n) || std::fabs(*n) > std::numeric_limits<std::int32_t>::max(),
                   QStringLiteral("a 32-bit whole number kept as a double"));
        // Its text: fifteen significant digits, as the settings keep the local offset.
        const auto back = parseNumber(v.toText());
        FUZZ_CHECK(back && std::fabs(*back - *n) <= std::fabs(*n) * 1e-14,
                   QStringLiteral("%1 reads back as %2 from \"%3\"")
                       .arg(*n, 0, 'g', 17)
                       .arg(back ? *back : qQNaN(), 0, 'g', 17)
                       .arg(v.toText()));
        break;
    }
    case Variant::Kind::Text:
        FUZZ_CHECK(!text.isEmpty() && !n, QStringLiteral("a number kept as text"));
        FUZZ_CHECK(!v.toNumber(), QStringLiteral("a text gives a number"));
        FUZZ_CHECK(v.toText() == text, QStringLiteral("a text is not kept as it was"));
        break;
    }
    FUZZ_CHECK(Variant(text).toNumber() == n, QStringLiteral("a text Variant converts otherwise"));
    return 0;
}
