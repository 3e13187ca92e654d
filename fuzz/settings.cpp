// The settings reader on any file: a whole INI text in, the values start-up takes out.
// Each value read is of its key's kind and within its range, and writing those values
// back as shutdown does, then reading the file again, gives the same values and keeps
// every entry the program does not own.
#include "fuzzcheck.h"

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <variant>

using namespace vintora;

namespace {

// The keys start-up reads, each by the kind and range it reads it with: written out
// apart from the program's table (app/startsettings.cpp), to check it against.
enum class Kind { Flag, Whole, Number, Text, OwnLine };
using Value = std::variant<bool, std::int32_t, double, QString>;
struct Key {
    QString name;
    Kind kind;
    Value absent; // what start-up takes when the key is absent or not of its kind
    std::int32_t min = 0, max = 0;
};

QList<Key> startUpKeys()
{
    constexpr std::int32_t Edge = 32767 * 15; // a 16-bit pixel coordinate, in twips
    constexpr auto Min32 = std::numeric_limits<std::int32_t>::min();
    constexpr auto Max32 = std::numeric_limits<std::int32_t>::max();
    QList<Key> k {
        {keys::AutoDst, Kind::Flag, true},         {keys::OnTop, Kind::Flag, false},
        {keys::Large, Kind::Flag, false},          {keys::Top, Kind::Whole, 0, -Edge, Edge},
        {keys::Left, Kind::Whole, 0, -Edge, Edge}, {keys::Editor, Kind::OwnLine, QString()},
        {keys::Dst0, Kind::Flag, false},           {keys::Dst0Bias, Kind::Whole, 0, Min32, Max32},
        {keys::UtcOffset, Kind::Number, 0.0}};
    for (int n = 1; n <= 4; ++n) {
        k.append({keys::location(n), Kind::Text, QString()}); // the picker's first entry
        k.append({keys::dst(n), Kind::Whole, 0, 0, 2});
    }
    return k;
}

Value read(const SettingsStore &s, const Key &k)
{
    switch (k.kind) {
    case Kind::Flag:
        if (const auto v = s.flag(k.name))
            return *v;
        break;
    case Kind::Whole:
        if (const auto v = s.wholeNumber(k.name, k.min, k.max)) {
            FUZZ_CHECK(*v >= k.min && *v <= k.max, k.name + QStringLiteral(" out of range"));
            return *v;
        }
        break;
    case Kind::Number:
        if (const auto v = s.number(k.name)) {
            FUZZ_CHECK(std::isfinite(*v), k.name + QStringLiteral(" not finite"));
            return *v;
        }
        break;
    case Kind::Text:
        if (const auto v = s.text(k.name))
            return *v;
        break;
    case Kind::OwnLine:
        if (const auto v = s.ownLine(k.name)) {
            FUZZ_CHECK(!v->contains(QLatin1Char('\n')) && !v->contains(QLatin1Char('\r')),
                       k.name + QStringLiteral(" holds a line end"));
            return *v;
        }
        break;
    }
    return k.absent;
}

// The text shutdown writes for a value, as Form1 forms it.
QString textOf(const Value &v, const SettingsStore &s, const Key &k)
{
    if (const bool *b = std::get_if<bool>(&v))
        return flagText(*b);
    if (const auto *i = std::get_if<std::int32_t>(&v))
        return QString::number(*i);
    if (std::holds_alternative<double>(v)) // the offset keeps the text it was read as
        return s.number(k.name) ? *s.text(k.name) : QStringLiteral("0");
    if (const auto *t = std::get_if<QString>(&v))
        return *t;
    return {};
}

// Every entry but the program's own keys, by name, text and the bytes it was written as.
QList<std::tuple<QString, std::optional<QString>, QByteArray>> othersOf(const QByteArray &bytes,
                                                                        const QList<Key> &own)
{
    QSet<QString> ownNames;
    for (const Key &k : own) {
        if (k.name != keys::Editor)
            ownNames.insert(QString::fromLatin1(SettingsSection) + QLatin1Char('/') + k.name);
    }
    QList<std::tuple<QString, std::optional<QString>, QByteArray>> others;
    for (const IniEntry &e : readIniText(bytes).entries) {
        if (ownNames.contains(e.name))
            continue;
        // A backslash at the end of the file escapes the line end written after it.
        QByteArray raw = bytes.mid(e.begin, e.end - e.begin);
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        others.append({e.name, e.text, raw});
    }
    return others;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly), QStringLiteral("the file written cannot be read"));
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    static const QList<Key> own = startUpKeys();
    const QString path = folder.filePath(QStringLiteral("ZELQ.conf"));
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // Shutdown reads the file again as it is on disk: the same bytes here.
    QFile::remove(path + QStringLiteral(".corrupt"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                       && f.write(bytes) == bytes.size(),
                   QStringLiteral("the input cannot be put on disk"));
    }

    // Read from the file as start-up reads it, so that the save finds it unchanged.
    SettingsStore store = SettingsStore::load(path);
    FUZZ_CHECK(store.state() == SettingsStore::State::Loaded
                   || store.state() == SettingsStore::State::Corrupt,
               QStringLiteral("state %1").arg(int(store.state())));

    QList<Value> first;
    QList<std::pair<QString, QString>> written;
    for (const Key &k : own) {
        first.append(read(store, k));
        if (store.state() == SettingsStore::State::Corrupt)
            FUZZ_CHECK(!store.contains(k.name),
                       k.name + QStringLiteral(" read from a corrupt file"));
        // Shutdown writes every key but the editor, which only the user writes.
        if (k.name != keys::Editor)
            written.append({k.name, textOf(first.last(), store, k)});
    }

    const SettingsStore::State readAs = store.state();
    QString error;
    FUZZ_CHECK(store.save(written, &error), QStringLiteral("not saved: ") + error);
    const QByteArray saved = fileBytes(path);
    const SettingsStore back = SettingsStore::load(path);
    FUZZ_CHECK(back.state() == SettingsStore::State::Loaded,
               QStringLiteral("the file written reads as state %1").arg(int(back.state())));
    for (qsizetype i = 0; i < own.size(); ++i)
        FUZZ_CHECK(read(back, own[i]) == first[i],
                   own[i].name + QStringLiteral(" reads back otherwise"));
    if (readAs == SettingsStore::State::Loaded)
        FUZZ_CHECK(othersOf(saved, own) == othersOf(bytes, own),
                   QStringLiteral("entries the program does not own changed"));
    return 0;
}
