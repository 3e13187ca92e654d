// The settings of the "Start" section in one table: each key with the kind it is read
// as, its default and its range. Start-up reads every value through the table, shutdown
// writes them through it, in the table's order, which is the file's; adding a key is a
// line of the table. The store itself (the file, its format, the kinds' texts) is
// core/settings.h.
#pragma once

#include "core/settings.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace vintora {

enum class SettingKind {
    Flag,        // "True" or "False"
    WholeNumber, // a whole number in [min, max]
    Offset,      // minutes as a text, kept as stored: a text that is no 32-bit number of
                 // minutes counts as absent
    Text,        // any text
    OwnLine,     // a command line of the user's: the rest of its line as written, none of
                 // the INI rules applied, since its quotes and backslashes are its own
};

// A value of the table; none: absent, with no default of the table's own.
using SettingValue = std::variant<std::monostate, bool, std::int32_t, QString>;

struct Setting {
    QString key;
    SettingKind kind;
    SettingValue byDefault; // when absent or not of its kind
    std::int32_t min = 0, max = 0;
    // False for a key the program reads but does not own: written back as it was read.
    bool written = true;
};

// The table, in the order shutdown writes the keys.
const QList<Setting> &startSettings();

// The values of the table's keys, by key.
class SettingValues {
public:
    void set(const QString &key, SettingValue v) { values_.insert(key, std::move(v)); }
    bool flag(const QString &key) const;
    std::int32_t wholeNumber(const QString &key) const;
    QString text(const QString &key) const; // Offset, Text and OwnLine
    // A Text with no default: nullopt when absent.
    std::optional<QString> optionalText(const QString &key) const;

private:
    QHash<QString, SettingValue> values_;
};

// Every key of the table from the store, by its kind and range, else its default.
SettingValues readStartSettings(const SettingsStore &store);
// The written keys and their texts, in the table's order.
QList<std::pair<QString, QString>> startSettingTexts(const SettingValues &values);

} // namespace vintora
