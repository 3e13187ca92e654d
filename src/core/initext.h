// The INI syntax QSettings reads and writes on Linux, read here without QSettings.
// QSettings turns a value written "@Variant(...)" into whatever binary data the value
// claims to hold, and a few bytes of such a claim make it allocate gigabytes and abort;
// a settings file comes from outside the program, so its values are only ever read as
// texts. The syntax is Qt's own: sections, keys with %XX escapes, values with C escapes,
// quotes and comma lists, ';' comments.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace vintora {

struct IniEntry {
    QString section; // unescaped; empty for [General]
    // "Section/Key" as QSettings names it; no section for [General] and what precedes
    // the first section.
    QString name;
    // The value as a text; a list (unquoted commas) joined by ", ". None for a value of
    // one of Qt's typed forms ("@Variant(...)", "@ByteArray(...)", "@Invalid()", ...).
    std::optional<QString> text;
    // Where the entry's bytes are in the file, line end excluded.
    qsizetype begin = 0;
    qsizetype end = 0;
};

struct IniSection {
    QString name;          // unescaped; empty for [General]
    qsizetype lineEnd = 0; // just past the header's line, its line end included
};

struct IniText {
    // False when a section header lacks its ']', the one fault QSettings reports.
    bool wellFormed = true;
    QList<IniEntry> entries; // in the file's order
    QList<IniSection> sections;
};

IniText readIniText(QByteArrayView bytes);
// The entry that QSettings takes for a name that is there more than once: sections are
// read in the order of their names, [General] first, each section in the file's order.
const IniEntry *findIniEntry(const IniText &ini, const QString &name);

// The value as QSettings writes a text: quoted when it holds ',', ';' or '=' or has a
// blank at either end, C escapes for control characters, a leading '@' doubled.
QByteArray iniEscapedText(const QString &text);
// A key or section name as QSettings writes it.
QByteArray iniEscapedName(const QString &name);

// The text of bytes with the given lines ("Key=value", already escaped) for the entries
// named in `names`: a name the file has is replaced in its place (the entry QSettings
// reads; other entries of that name are removed), so that the lines around it, a comment
// above it, stay where they are; the names it lacks are added, in their order, after the
// last entry of `section`; a section that is not there is added at the end. Everything
// else stays byte for byte.
// AtStart puts the lines in a section of their own at the start of the file instead,
// for a file whose end, or whose section header, is inside an open quote that would
// swallow them.
enum class Placement { InSection, AtStart };
QByteArray replaceIniEntries(const QByteArray &bytes, const IniText &parsed, const QString &section,
                             const QList<QString> &names, const QList<QByteArray> &lines,
                             Placement placement = Placement::InSection);

} // namespace vintora
