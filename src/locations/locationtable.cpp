#include "locations/locationtable.h"

#include "core/rounding.h"

#include <QCollator>

#include <algorithm>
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

QStringList sortedNames(const LocationTable &table)
{
    const int n = table.LocCount + 1;
    // The C locale collates by code point, case included; English order serves there.
    const QLocale locale
        = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One key per name, then a single sort: comparing through the collator each time
    // costs several times more on a full file.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i)
        keys.push_back(collator.sortKey(table.LocName[i]));
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    QStringList names;
    names.reserve(n);
    for (int i : order)
        names.append(table.LocName[i]);
    return names;
}

} // namespace vintora
