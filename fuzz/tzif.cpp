// The zone file reader on any bytes: it never crashes and stays linear, and the rules it
// gives hang together: offsets in RFC 8536's range, transitions in order, each next
// change later than the instant asked and a change indeed, each state valid over the
// instant it was worked out for, and the same bytes read the same. The footer's POSIX
// rule reader gets the bytes too.
#include "fuzzcheck.h"

#include "tz/zonerules.h"

using namespace vintora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const PosixZoneRule rule = parsePosixZoneRule(bytes);
    if (rule.valid && rule.hasDaylight)
        FUZZ_CHECK(rule.start.time >= -167 * 3600 && rule.start.time <= 167 * 3600
                       && rule.end.time >= -167 * 3600 && rule.end.time <= 167 * 3600,
                   QStringLiteral("a rule's time out of range"));

    const ZoneRules z = parseTzif(bytes);
    const ZoneRules again = parseTzif(bytes);
    FUZZ_CHECK(z.valid == again.valid && z.transitions.size() == again.transitions.size(),
               QStringLiteral("the same bytes read differently"));
    if (!z.valid)
        return 0;
    std::vector<qint64> instants {0, 1782914700, -2208988800};
    for (size_t i = 0; i < z.transitions.size() && i < 64; ++i) {
        const qint64 at = z.transitions[i].at;
        FUZZ_CHECK(i == 0 || z.transitions[i - 1].at < at,
                   QStringLiteral("transitions out of order"));
        instants.insert(instants.end(), {at - 1, at, at + 1});
    }
    for (const qint64 t : instants) {
        if (t < -(qint64(1) << 50) || t > (qint64(1) << 50))
            continue; // as ms since 1970 the program has no such instant
        const ZonePeriod now = zonePeriodAt(z, t);
        FUZZ_CHECK(now.total == now.standard + now.daylight,
                   QStringLiteral("a period that does not add up"));
        // RFC 8536: more than 25 hours behind UTC, less than 26 ahead.
        FUZZ_CHECK(now.total >= -89999 && now.total <= 93599,
                   QStringLiteral("an offset of %1 s").arg(now.total));
        if (const std::optional<qint64> next = nextZoneChange(z, t)) {
            FUZZ_CHECK(*next > t, QStringLiteral("next change %1 not after %2").arg(*next).arg(t));
            FUZZ_CHECK(!(zonePeriodAt(z, *next) == now),
                       QStringLiteral("next change %1 after %2 changes nothing").arg(*next).arg(t));
        }
        const ZoneState s = zoneStateAt(z, t * 1000);
        FUZZ_CHECK(s.validFrom <= t * 1000 && t * 1000 < s.validUntil,
                   QStringLiteral("state at %1 valid from %2 until %3")
                       .arg(t)
                       .arg(s.validFrom)
                       .arg(s.validUntil));
        FUZZ_CHECK(s.offsetSeconds == now.total, QStringLiteral("state and period disagree"));
    }
    return 0;
}
