#include "core/initext.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace vintora {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// One logical line from pos: blank lines and ';' comment lines are skipped; quotes carry
// a line over its line ends, a backslash escapes the character after it, an unquoted ';'
// ends it. Returns false at the end of the text.
struct Line {
    // Offsets into the whole text; equals is the first '=' outside quotes, or -1 without one.
    qsizetype begin = 0, end = 0, equals = -1;
};

bool nextLine(QByteArrayView data, qsizetype &pos, Line &line)
{
    const qsizetype n = data.size();
    qsizetype i = pos;
    while (i < n && isSpace(data[i]))
        ++i;
    line = {i, i, -1};
    bool quoted = false;
    while (i < n) {
        const char c = data[i++];
        if (c == '=') {
            if (!quoted && line.equals < 0)
                line.equals = i - 1;
        } else if (isLineEnd(c)) {
            if (i == line.begin + 1)
                ++line.begin; // a line end before anything: still between lines
            else if (!quoted) {
                // Left for the next call, which skips it as a blank, so end excludes the line end.
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < n) {
                // The escaped character is passed over unseen, so \" does not toggle the quotes;
                // CR LF counts as one character, or its second half would end the line.
                const char e = data[i++];
                if (i < n && ((e == '\n' && data[i] == '\r') || (e == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            // A quote that is never closed carries the line to the end of the text.
            quoted = !quoted;
        } else if (c == ';') {
            if (i == line.begin + 1) { // a comment line
                while (i < n && !isLineEnd(data[i]))
                    ++i;
                while (i < n && isSpace(data[i]))
                    ++i;
                line = {i, i, -1};
            } else if (!quoted) {
                // pos stays on the ';', so the next call finds it first on its line and skips the
                // rest as a comment.
                --i;
                break;
            }
        }
    }
    pos = i;
    line.end = i;
    return line.end > line.begin;
}

// A key or section name: UTF-8, '\' for '/', %XX and %UXXXX escapes.
QString unescapedName(QByteArrayView raw)
{
    const QString s = QString::fromUtf8(raw);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        // A '/' in a name is what divides section from key, and iniEscapedName writes it as a
        // backslash.
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i + 1 == s.size()) {
            out += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (s[first] == u'U') {
            ++first;
            digits = 4;
        }
        // %41 gives 'A' and %U20AC the euro sign. An escape cut short or with wrong digits leaves
        // its '%' as plain text, and reading goes on with the character after it.
        bool ok = first + digits <= s.size();
        ushort code = 0;
        if (ok)
            code = QStringView(s).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

// Characters before limit came from quotes or escapes and are kept: a value written a\t with two
// blanks after it loses the blanks but not the tab.
void chopTrailingBlanks(QString &s, qsizetype limit)
{
    while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t'))
        s.chop(1);
}

// A value's texts: one, or the items of an unquoted comma list.
QStringList unescapedValue(QByteArrayView v, bool *isList)
{
    static constexpr char simple[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                         {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                         {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList items;
    QString cur;
    bool inQuotes = false, curQuoted = false;
    // The runs given to the decoder break only at ASCII bytes, so no multibyte character is split
    // between two of them.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const qsizetype n = v.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && (v[i] == ' ' || v[i] == '\t'))
            ++i;
    };
    skipBlanks();
    qsizetype chopLimit = 0;
    while (i < n) {
        const char c = v[i];
        if (c == '\\') {
            chopLimit = cur.size();
            if (++i >= n)
                break; // a lone backslash at the end keeps the blanks before it
            const char e = v[i++];
            bool done = false;
            for (const auto &s : simple) {
                if (e == s[0]) {
                    cur += QLatin1Char(s[1]);
                    done = true;
                    break;
                }
            }
            // \x takes as many hex digits as follow and keeps the low 16 bits; without a digit it
            // adds nothing, like an unknown escape such as \q.
            if (!done && e == 'x') {
                if (i < n && hexValue(v[i]) >= 0) {
                    char16_t code = 0;
                    while (i < n && hexValue(v[i]) >= 0)
                        code = char16_t((code << 4) + hexValue(v[i++]));
                    cur += QChar(code);
                }
            } else if (!done && octValue(e) >= 0) {
                // Octal digits are likewise taken without a limit of three: \101 gives 1, 8, then
                // 65, an 'A'.
                char16_t code = char16_t(octValue(e));
                while (i < n && octValue(v[i]) >= 0)
                    code = char16_t((code << 3) + octValue(v[i++]));
                cur += QChar(code);
            } else if (!done && isLineEnd(e)) {
                if (i < n && isLineEnd(v[i]) && v[i] != e)
                    ++i; // an escaped line end, of any of the four kinds
            }
            // What the escape gave is now out of reach of the trimming, even if it is a blank.
            chopLimit = cur.size();
        } else if (c == '"') {
            ++i;
            // Stays set until the item ends, since an item with quotes keeps its trailing blanks;
            // those after the closing quote are skipped here instead.
            curQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = cur.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!curQuoted)
                chopTrailingBlanks(cur, chopLimit);
            *isList = true;
            items.append(cur);
            cur.clear();
            curQuoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            // The first byte is taken unchecked because a comma inside quotes also arrives here,
            // and the loop has to move past it.
            qsizetype j = i + 1;
            while (j < n && v[j] != '\\' && v[j] != '"' && v[j] != ',')
                ++j;
            cur += utf8(v.sliced(i, j - i));
            i = j;
        }
    }
    if (!curQuoted)
        chopTrailingBlanks(cur, chopLimit);
    // Added even when empty, so the list has at least one item: "Key=" gives one empty text, and
    // "Key=a," gives "a" and an empty one.
    items.append(cur);
    return items;
}

// Qt's typed forms, which are data of another kind, never texts; "@@" is an escaped '@',
// "@String(...)" a text.
std::optional<QString> textOfItem(const QString &s)
{
    if (!s.startsWith(u'@'))
        return s;
    if (s.startsWith(QLatin1String("@@")))
        return s.mid(1);
    if (s.endsWith(u')')) {
        // The 9 is the eight characters of "@String(" and the closing bracket: "@String(ab)" has
        // 11, which leaves 2.
        if (s.startsWith(QLatin1String("@String(")))
            return s.mid(8, s.size() - 9);
        static const char *const typed[] = {"@ByteArray(", "@Variant(", "@DateTime(",
                                            "@Rect(",      "@Size(",    "@Point("};
        for (const char *t : typed) {
            if (s.startsWith(QLatin1String(t)))
                return std::nullopt;
        }
        if (s == QLatin1String("@Invalid()"))
            return std::nullopt;
    }
    // An '@' that begins none of these forms, or a form without its closing bracket, is ordinary
    // text.
    return s;
}

qsizetype pastLineEnd(QByteArrayView data, qsizetype i)
{
    if (i < data.size() && data[i] == '\r')
        ++i;
    if (i < data.size() && data[i] == '\n')
        ++i;
    return i;
}

} // namespace

IniText readIniText(QByteArrayView bytes)
{
    IniText out;
    // The mark is stepped over, not cut off, so the offsets still count from the start of the
    // file.
    qsizetype pos = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    QString section;
    Line line;
    while (nextLine(bytes, pos, line)) {
        const QByteArrayView text = bytes.sliced(line.begin, line.end - line.begin);
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0) {
                out.wellFormed = false;
                // The name then runs to the end of the logical line, and reading goes on.
                close = text.size();
            }
            const QByteArrayView name = text.sliced(1, close - 1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1));
            else
                section = unescapedName(name);
            // line.end may be at a ';', and lines inserted there would land in the comment, so the
            // offset kept is that of the next physical line.
            qsizetype after = line.end;
            while (after < bytes.size() && !isLineEnd(bytes[after]))
                ++after; // a comment after the header
            out.sections.append({section, pastLineEnd(bytes, after)});
            continue;
        }
        if (line.equals < 0)
            continue; // a line without '=': QSettings skips it too
        const QString key = unescapedName(
            bytes.sliced(line.begin, line.equals - line.begin).trimmed());
        bool isList = false;
        const QStringList items = unescapedValue(
            bytes.sliced(line.equals + 1, line.end - line.equals - 1), &isList);
        std::optional<QString> value;
        if (isList) {
            QStringList texts;
            for (const QString &item : items) {
                const auto t = textOfItem(item);
                if (!t) {
                    // One typed item leaves the whole list without a text: the sizes below then
                    // differ, as a list has at least two items.
                    texts.clear();
                    break;
                }
                texts.append(*t);
            }
            if (texts.size() == items.size())
                value = texts.join(QStringLiteral(", "));
        } else {
            value = textOfItem(items.front());
        }
        out.entries.append(
            {section, section.isEmpty() ? key : section + u'/' + key, value, line.begin, line.end});
    }
    return out;
}

const IniEntry *findIniEntry(const IniText &ini, const QString &name)
{
    const IniEntry *found = nullptr;
    const auto order = [](const IniEntry &e) {
        return e.section.isEmpty() ? QString() : e.section + u'/';
    };
    for (const IniEntry &e : ini.entries) {
        // One name can come from two sections: key B\C in [A] and key C in [A\B] are both "A/B/C".
        // "A/B/" sorts after "A/", so the second is taken wherever it stands; within one section
        // >= lets the later entry win.
        if (e.name == name && (!found || order(e) >= order(*found)))
            found = &e;
    }
    return found;
}

QByteArray iniEscapedText(const QString &text)
{
    QByteArray out;
    bool quote = false, hexBefore = false;
    // textOfItem takes one '@' off again, so a text that looks like a typed form comes back as
    // text.
    const QString s = text.startsWith(u'@') ? u'@' + text : text;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        // A hex digit after a \x or \0 escape would be read as part of it.
        if (hexBefore && c < 0x80 && hexValue(char(c)) >= 0) {
            // hexBefore stays set, because the next digit would now join this escape: NUL followed
            // by "12" becomes \0\x31\x32.
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        hexBefore = false;
        switch (c) {
        case 0:
            out += "\\0";
            hexBefore = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // The two halves of a pair have UTF-8 only together, so both are written at once and
            // the second is skipped.
            if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                out += QStringView(s).sliced(i, 2).toUtf8();
                ++i;
            } else if (c <= 0x1f || c == 0xfeff || QChar::isSurrogate(c)) {
                // A byte-order mark that begins a run of text would be dropped on
                // reading, and a lone surrogate has no UTF-8: both go as escapes.
                out += "\\x" + QByteArray::number(c, 16);
                hexBefore = true;
            } else {
                out += QStringView(s).sliced(i, 1).toUtf8();
            }
        }
    }
    // Only blanks need the test at the ends, as a tab has already become \t and survives trimming.
    if (quote || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

QByteArray iniEscapedName(const QString &name)
{
    QByteArray out;
    // Goes by UTF-16 units, so a character beyond 0xFFFF becomes two %U escapes, which
    // unescapedName puts side by side again. A '%' itself is written %25, a blank %20.
    for (const QChar qc : name) {
        const char16_t c = qc.unicode();
        if (c == '/')
            out += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                 || c == '_' || c == '-' || c == '.')
            out += char(c);
        else if (c <= 0xff)
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

namespace {

// Just past the line that pos is on, its line end included.
qsizetype pastLine(QByteArrayView data, qsizetype pos)
{
    while (pos < data.size() && !isLineEnd(data[pos]))
        ++pos;
    return pastLineEnd(data, pos);
}

// Lines put first in a section of their own at the start of the file, every entry named
// in drop removed.
QByteArray replaceAtStart(const QByteArray &bytes, const IniText &parsed, const QSet<QString> &drop,
                          const QByteArray &header, const QByteArray &block, const QByteArray &eol)
{
    QByteArray out;
    out.reserve(bytes.size() + block.size() + 32);
    qsizetype copied = 0;
    for (const IniEntry &e : parsed.entries) {
        if (!drop.contains(e.name))
            continue;
        qsizetype begin = e.begin; // with the blanks before it on its line
        while (begin > copied && (bytes[begin - 1] == ' ' || bytes[begin - 1] == '\t'))
            --begin;
        out += QByteArrayView(bytes).sliced(copied, begin - copied);
        copied = pastLineEnd(bytes, e.end);
    }
    out += QByteArrayView(bytes).sliced(copied);
    // The start of a file is outside any quote, and [General] gives what preceded the
    // first section back its own section.
    const qsizetype bom = out.startsWith("\xef\xbb\xbf") ? 3 : 0;
    out.insert(bom, header + block + "[General]" + eol);
    return out;
}

} // namespace

QByteArray replaceIniEntries(const QByteArray &bytes, const IniText &parsed, const QString &section,
                             const QList<QString> &names, const QList<QByteArray> &lines,
                             Placement placement)
{
    const QSet<QString> drop(names.cbegin(), names.cend());
    // The file's own line end, so that a file kept in CR LF stays so.
    const qsizetype firstEnd = bytes.indexOf('\n');
    const QByteArray eol = firstEnd > 0 && bytes[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    const QByteArray header = '[' + iniEscapedName(section) + ']' + eol;
    if (placement == Placement::AtStart) {
        QByteArray block;
        for (const QByteArray &l : lines)
            block += l + eol;
        return replaceAtStart(bytes, parsed, drop, header, block, eol);
    }

    // Edits of the text, by where they begin: a span replaced by new bytes.
    struct Edit {
        qsizetype begin, end;
        QByteArray with;
    };
    QList<Edit> edits;
    QByteArray added; // the lines of keys the file does not have yet
    QSet<const IniEntry *> kept;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const IniEntry *e = findIniEntry(parsed, names[i]);
        if (!e) {
            added += lines[i] + eol;
            continue;
        }
        // In its place, so that a comment above it stays above it; a comment after it on
        // its line stays after it.
        qsizetype end = e->end;
        while (end > e->begin && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t'))
            --end;
        edits.append({e->begin, end, lines[i]});
        kept.insert(e);
    }
    // Every other entry of such a name is one QSettings would not read: removed.
    for (const IniEntry &e : parsed.entries) {
        if (!drop.contains(e.name) || kept.contains(&e))
            continue;
        qsizetype begin = e.begin; // with the blanks before it on its line
        while (begin > 0 && (bytes[begin - 1] == ' ' || bytes[begin - 1] == '\t'))
            --begin;
        edits.append({begin, pastLineEnd(bytes, e.end), {}});
    }
    // New keys at the end of the section: after its last entry, before the blank lines
    // and comments that lead to the next one.
    qsizetype insertAt = -1;
    for (qsizetype s = 0; s < parsed.sections.size() && insertAt < 0; ++s) {
        if (parsed.sections[s].name != section)
            continue;
        insertAt = parsed.sections[s].lineEnd;
        const qsizetype next = s + 1 < parsed.sections.size() ? parsed.sections[s + 1].lineEnd
                                                              : bytes.size() + 1;
        for (const IniEntry &e : parsed.entries) {
            if (e.begin >= parsed.sections[s].lineEnd && e.begin < next)
                insertAt = qMax(insertAt, pastLine(bytes, e.end));
        }
    }
    if (!added.isEmpty() && insertAt >= 0) {
        if (insertAt > 0 && !isLineEnd(bytes[insertAt - 1]))
            added.prepend(eol); // a header or an entry on the file's last line
        edits.append({insertAt, insertAt, added});
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        return a.begin < b.begin || (a.begin == b.begin && a.end < b.end);
    });
    QByteArray out;
    out.reserve(bytes.size() + added.size() + 32);
    qsizetype copied = 0;
    for (const Edit &e : edits) {
        if (e.begin < copied) // inside a span already replaced
            continue;
        out += QByteArrayView(bytes).sliced(copied, e.begin - copied);
        out += e.with;
        copied = e.end;
    }
    out += QByteArrayView(bytes).sliced(copied);
    if (!added.isEmpty() && insertAt < 0) {
        if (!out.isEmpty()) {
            if (!out.endsWith('\n') && !out.endsWith('\r'))
                out += eol;
            out += eol;
        }
        out += header + added;
    }
    return out;
}

} // namespace vintora
