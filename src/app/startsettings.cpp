/*
 * Turns the stored texts of the program's settings into typed values and back, both ways by
 * walking one table. At start-up readStartSettings asks the store for each key by its kind and
 * falls back on the table's default; at shutdown startSettingTexts walks the same table and turns
 * the values into texts again, leaving out keys marked as not written. In between, SettingValues
 * holds the values by key.
 */
#include "app/startsettings.h"

#include "clock/clocktable.h"
#include "core/rounding.h"
#include "core/twips.h"

#include <array>
#include <limits>

namespace vintora {
namespace {

// X11 places windows with 16-bit coordinates; a stored edge beyond them is no place.
constexpr std::int32_t MaxEdgeTwips = 32767 * TwipsPerPixel;
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();

QList<Setting> makeTable()
{
    using K = SettingKind;
    QList<Setting> t {
        {keys::AutoDst, K::Flag, true}, // absent: a first run
        {keys::Dst0, K::Flag, false},
        {keys::Dst0Bias, K::WholeNumber, std::int32_t(0), Min32, Max32},
        {keys::UtcOffset, K::Offset, QStringLiteral("0")},
    };
    // A first run's four places, as the shipped catalogue names them; a catalogue without
    // one gives that picker its first name.
    const std::array<QString, CellCount - 1> firstRun {
        QStringLiteral("New York"), QStringLiteral("London"), QStringLiteral("Tokyo"),
        QStringLiteral("Sydney")};
    // Clock 0 has no place and its keys stand above, so n starts at 1 and clock n takes firstRun[n
    // - 1]: clock 4 starts as Sydney.
    for (int n = 1; n < CellCount; ++n) {
        t.append({keys::location(n), K::Text, firstRun[n - 1]});
        t.append({keys::dst(n), K::WholeNumber, std::int32_t(DstClear), DstClear, DstGreyed});
    }
    // Editor's two zeros are a range its kind does not look at, given only to reach the last
    // field, where false keeps the key out of startSettingTexts.
    t.append({
        {keys::Large, K::Flag, false},
        {keys::OnTop, K::Flag, false},
        {keys::Top, K::WholeNumber, std::int32_t(0), -MaxEdgeTwips, MaxEdgeTwips},
        {keys::Left, K::WholeNumber, std::int32_t(0), -MaxEdgeTwips, MaxEdgeTwips},
        {keys::AutoDstLocations, K::Flag, true}, // absent: a file from before ties
        {keys::Editor, K::OwnLine, QString(), 0, 0, false},
    });
    return t;
}

// A value that is absent, not of its kind or out of range leaves the switch and becomes the
// default, so one bad line costs its own key only.
SettingValue readOne(const SettingsStore &store, const Setting &s)
{
    switch (s.kind) {
    case SettingKind::Flag:
        if (const auto v = store.flag(s.key))
            return *v;
        break;
    case SettingKind::WholeNumber:
        if (const auto v = store.wholeNumber(s.key, s.min, s.max))
            return *v;
        break;
    case SettingKind::Offset:
        if (const auto text = store.text(s.key)) {
            const auto minutes = numberFromText(*text);
            // The range is checked on the negated minutes, and the two signs differ at the ends:
            // "2147483648" passes, as -2147483648 fits 32 bits, while "-2147483648" does not.
            if (minutes && toInt32(-*minutes))
                return *text;
        }
        break;
    case SettingKind::Text:
        if (const auto v = store.text(s.key))
            return *v;
        break;
    case SettingKind::OwnLine:
        if (const auto v = store.ownLine(s.key))
            return *v;
        break;
    }
    return s.byDefault;
}

QString textOf(const SettingValue &v)
{
    if (const bool *b = std::get_if<bool>(&v))
        return flagText(*b);
    if (const auto *n = std::get_if<std::int32_t>(&v))
        return QString::number(*n);
    if (const auto *t = std::get_if<QString>(&v))
        return *t;
    return {};
}

} // namespace

const QList<Setting> &startSettings()
{
    // Built at the first call and kept until the program ends, so the reference stays valid.
    static const QList<Setting> table = makeTable();
    return table;
}

bool SettingValues::flag(const QString &key) const
{
    // A key never set gives an empty variant, which reads as false; the copy must outlive the
    // pointer into it.
    const SettingValue v = values_.value(key);
    const bool *b = std::get_if<bool>(&v);
    return b && *b;
}

std::int32_t SettingValues::wholeNumber(const QString &key) const
{
    const SettingValue v = values_.value(key);
    const auto *n = std::get_if<std::int32_t>(&v);
    return n ? *n : 0;
}

QString SettingValues::text(const QString &key) const
{
    return optionalText(key).value_or(QString());
}

std::optional<QString> SettingValues::optionalText(const QString &key) const
{
    const SettingValue v = values_.value(key);
    if (const auto *t = std::get_if<QString>(&v))
        return *t;
    return std::nullopt;
}

SettingValues readStartSettings(const SettingsStore &store)
{
    SettingValues values;
    for (const Setting &s : startSettings())
        values.set(s.key, readOne(store, s));
    return values;
}

QList<std::pair<QString, QString>> startSettingTexts(const SettingValues &values)
{
    QList<std::pair<QString, QString>> texts;
    for (const Setting &s : startSettings()) {
        if (!s.written)
            continue;
        // Going through the getter of the key's kind gives a value of that kind even for a key
        // never set: "False", "0" or an empty text.
        const SettingValue v = s.kind == SettingKind::Flag ? SettingValue(values.flag(s.key))
                               : s.kind == SettingKind::WholeNumber
                                   ? SettingValue(values.wholeNumber(s.key))
                                   : SettingValue(values.text(s.key));
        texts.append({s.key, textOf(v)});
    }
    return texts;
}

} // namespace vintora
