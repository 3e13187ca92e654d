#include "locations/locationtable.h"

#include "core/rounding.h"

#include <QCollator>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace vintora {

void LocationTable::append(const QString &name, const Variant &offset, const Variant &dst)
{
    LocName.insert(LocName.size() - 1, name);
    LocOffset.insert(LocOffset.size() - 1, offset);
    LocDst.insert(LocDst.size() - 1, dst);
    ++LocCount;
}

int findLocation(const LocationTable &table, const QString &text)
{
    for (int i = 0; i <= table.LocCount; ++i) {
        if (table.LocName[i] == text)
            return i;
    }
    return table.LocCount + 1;
}

std::int32_t dstBiasOf(const Variant &dst)
{
    const auto n = dst.toNumber();
    if (!n)
        return 0;
    return toInt32(*n).value_or(0);
}

namespace {

// The order of names as `collator` sorts them, by one key per name and a single sort
// (comparing through the collator each time costs several times more on a full file).
std::vector<int> collatedOrder(const QStringList &names, int n, const QCollator &collator)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i)
        keys.push_back(collator.sortKey(names[i]));
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    return order;
}

// The same order from ICU, which QCollator uses, opened and set as QCollator sets it up
// (normalisation on, secondary strength for case-insensitive, digits as characters,
// punctuation not ignored), the keys made into one buffer for all. Empty when ICU
// cannot open a collator for the locale.
// Text below U+0300 holds no combining mark, so it is in the form ICU takes without
// normalising (FCD) and its key is the same either way; the check it skips costs a
// tenth of the sort.
bool withoutMarks(const QString &name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x300; });
}

UCollator *openCollator(const QByteArray &id, bool normalise)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(id.constData(), &status);
    if (U_FAILURE(status) || !collator)
        return nullptr;
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, normalise ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return nullptr;
    }
    return collator;
}

std::vector<int> icuOrder(const QStringList &names, int n, const QLocale &locale)
{
    const QByteArray id = locale.bcp47Name().replace('-', '_').toLatin1();
    UCollator *const normalising = openCollator(id, true);
    UCollator *const plain = openCollator(id, false);
    if (!normalising || !plain) {
        ucol_close(normalising);
        ucol_close(plain);
        return {};
    }
    std::vector<std::uint8_t> arena;
    std::vector<std::size_t> start(n + 1);
    for (int i = 0; i < n; ++i) {
        const QString &name = names[i];
        const auto *text = reinterpret_cast<const UChar *>(name.utf16());
        const int length = int(name.size());
        UCollator *const collator = withoutMarks(name) ? plain : normalising;
        std::size_t at = arena.size();
        // Most keys fit in four bytes a character; a longer one is made again at its size.
        arena.resize(at + 4 * std::size_t(length) + 32);
        int size = ucol_getSortKey(collator, text, length, arena.data() + at,
                                   int(arena.size() - at));
        if (std::size_t(size) > arena.size() - at) {
            arena.resize(at + std::size_t(size));
            size = ucol_getSortKey(collator, text, length, arena.data() + at, size);
        }
        arena.resize(at + std::size_t(size));
        start[i] = at;
        start[i + 1] = arena.size();
    }
    ucol_close(normalising);
    ucol_close(plain);
    // A key ends in its one zero byte, so keys compare as C strings.
    const auto *keys = reinterpret_cast<const char *>(arena.data());
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::strcmp(keys + start[a], keys + start[b]) < 0;
    });
    return order;
}

} // namespace

QStringList sortedNames(const LocationTable &table)
{
    const int n = table.LocCount + 1;
    // The C locale collates by code point, case included; English order serves there.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English)
                                                              : QLocale();
    std::vector<int> order = n > 0 ? icuOrder(table.LocName, n, locale) : std::vector<int>();
    if (int(order.size()) != n) {
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        order = collatedOrder(table.LocName, n, collator);
    }
    QStringList names;
    names.reserve(n);
    for (int i : order)
        names.append(table.LocName[i]);
    return names;
}

QStringList collatorSortedNames(const LocationTable &table)
{
    const int n = table.LocCount + 1;
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English)
                                                              : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList names;
    names.reserve(n);
    for (int i : collatedOrder(table.LocName, n, collator))
        names.append(table.LocName[i]);
    return names;
}

} // namespace vintora
