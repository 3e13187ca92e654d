#include "locations/datafile.h"

#include "core/regularfile.h"
#include "core/rounding.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vintora {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// One field as it stands in the file, not yet decoded.
struct RawField {
    QByteArrayView bytes;
    int line = 0;               // the line it starts on
    bool unclosedQuote = false; // opened with a double quote that the file never closes
    bool blankLine = false;     // a line of nothing but blanks, read as an empty field
};

// Sequential reading of fields over the file's bytes. The separators are ASCII, and
// neither UTF-8 nor Windows-1252 uses an ASCII byte for anything else, so fields are
// found before they are decoded. Every byte is looked at once or twice.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView bytes) : s_(bytes)
    {
        // Where the last byte that is not a blank or a line end stands, found once: the
        // test for the end of the records is then a comparison, not a scan of the rest.
        contentEnd_ = s_.size();
        while (contentEnd_ > 0 && (isBlank(s_[contentEnd_ - 1]) || isLineEnd(s_[contentEnd_ - 1])))
            --contentEnd_;
        if (s_.startsWith("\xEF\xBB\xBF"))
            pos_ = bomEnd_ = 3;
    }

    int line() const { return line_; }

    // True when nothing but blanks and line ends is left.
    bool onlyBlanksLeft() const { return pos_ >= contentEnd_; }

    // The next field; false when the file ends before it.
    bool next(RawField &f)
    {
        const bool atLineStart = pos_ == bomEnd_ || isLineEnd(s_[pos_ - 1]);
        while (pos_ < s_.size() && isBlank(s_[pos_]))
            ++pos_;
        if (pos_ >= s_.size())
            return false;
        f.line = line_;
        f.unclosedQuote = false;
        f.blankLine = false;
        if (s_[pos_] == '"') {
            const qsizetype start = ++pos_;
            while (pos_ < s_.size() && s_[pos_] != '"')
                stepOver();
            f.bytes = s_.sliced(start, pos_ - start);
            if (pos_ < s_.size())
                ++pos_;
            else
                f.unclosedQuote = true;
            while (pos_ < s_.size() && s_[pos_] != ',' && !isLineEnd(s_[pos_]))
                ++pos_;
        } else {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && s_[pos_] != ',' && !isLineEnd(s_[pos_]))
                ++pos_;
            qsizetype end = pos_;
            while (end > start && isBlank(s_[end - 1]))
                --end;
            f.bytes = s_.sliced(start, end - start);
            f.blankLine = atLineStart && start == pos_
                          && (pos_ == s_.size() || isLineEnd(s_[pos_]));
        }
        if (pos_ < s_.size())
            stepOver(); // the separator: a comma or one line end
        return true;
    }

private:
    // Moves past one byte, or past CR LF as one line end.
    void stepOver()
    {
        const char c = s_[pos_++];
        if (c == '\r') {
            if (pos_ < s_.size() && s_[pos_] == '\n')
                ++pos_;
            ++line_;
        } else if (c == '\n') {
            ++line_;
        }
    }

    QByteArrayView s_;
    qsizetype pos_ = 0;
    qsizetype contentEnd_ = 0;
    qsizetype bomEnd_ = 0;
    int line_ = 1;
};

bool usableOffset(const Variant &v, DateValue now)
{
    const auto n = v.toNumber();
    return n && dateAddMinutes(now, *n).has_value();
}

bool usableDst(const Variant &v, DateValue now)
{
    const auto n = v.toNumber();
    if (!n)
        return false;
    const auto bias = toInt32(*n);
    return bias && dateAddMinutes(now, double(*bias)).has_value();
}

// The number a field spells in the plain form -d[.d][e[+-]d], read straight from its
// bytes; nullopt for any other field, which is left to the decoded text's reader, and
// for a value that form cannot settle alone (beyond a double, or below its normal
// range), so that the two readers never differ.
std::optional<double> plainNumber(QByteArrayView b)
{
    const char *const begin = b.data(), *const end = begin + b.size();
    const char *p = begin;
    auto digits = [&p, end] {
        const char *from = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p > from;
    };
    if (p < end && *p == '-')
        ++p;
    const char *const mantissa = p;
    if (!digits())
        return std::nullopt;
    if (p < end && *p == '.') {
        ++p;
        if (!digits())
            return std::nullopt;
    }
    const char *const mantissaEnd = p;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (!digits())
            return std::nullopt;
    }
    if (p != end)
        return std::nullopt;
    double v = 0;
    const auto [stop, error] = std::from_chars(begin, end, v);
    if (error != std::errc() || stop != end || !std::isfinite(v))
        return std::nullopt;
    if (std::fabs(v) < std::numeric_limits<double>::min()
        && (v != 0
            || std::any_of(mantissa, mantissaEnd, [](char c) { return c >= '1' && c <= '9'; })))
        return std::nullopt;
    return v;
}

void noteBadLine(QList<int> &lines, int line)
{
    if (lines.isEmpty() || lines.last() != line)
        lines.append(line);
}

} // namespace

QString lineList(const QList<int> &lines)
{
    constexpr int Shown = 10;
    QStringList shown;
    for (int i = 0; i < qMin<qsizetype>(Shown, lines.size()); ++i)
        shown << QString::number(lines[i]);
    QString list = shown.join(QStringLiteral(", "));
    if (lines.size() > Shown)
        list += QStringLiteral(" and %1 more").arg(lines.size() - Shown);
    return list;
}

QString fromWindows1252(QByteArrayView bytes)
{
    // 0x80 to 0x9F; the unassigned 0x81, 0x8D, 0x8F, 0x90 and 0x9D keep their own value.
    static constexpr char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(High[b - 0x80]) : QChar(b);
    }
    return text;
}

Variant fieldValue(QByteArrayView bytes, bool utf8)
{
    if (const auto n = plainNumber(bytes))
        return variantFromNumber(*n);
    return variantFromField(utf8 ? QString::fromUtf8(bytes) : fromWindows1252(bytes));
}

ParsedDataFile parseDataFile(QByteArrayView bytes, DateValue now)
{
    ParsedDataFile result;
    DataFileReport &report = result.report;
    if (bytes.contains('\0')) {
        report.notText = true;
        return result;
    }
    FieldReader reader(bytes);

    QStringList names;
    QList<Variant> offsets, dsts;
    RawField fields[3];
    int records = 0;
    int runLine = 0, runLength = 0;
    while (!reader.onlyBlanksLeft()) {
        int found = 0;
        while (found < 3 && reader.next(fields[found]))
            ++found;
        for (int i = 0; i < found; ++i) {
            if (!fields[i].blankLine) {
                runLength = 0;
                continue;
            }
            if (runLength++ == 0)
                runLine = fields[i].line;
            if (runLength > report.blankRunLength) {
                report.blankRunLength = runLength;
                report.blankRunLine = runLine;
            }
        }
        ++records;
        if (records > MaxLocations)
            continue; // counted for the warning only, never decoded
        for (int i = found; i < 3; ++i)
            fields[i] = RawField {{}, fields[found - 1].line, false};
        if (found < 3)
            report.incompleteLine = fields[0].line;
        for (int i = 0; i < found; ++i) {
            if (fields[i].unclosedQuote) {
                report.openQuoteLine = fields[i].line;
                report.openQuoteField = i;
            }
        }

        const bool utf8 = fields[0].bytes.isValidUtf8() && fields[1].bytes.isValidUtf8()
                          && fields[2].bytes.isValidUtf8();
        auto decode = [utf8](QByteArrayView b) {
            return utf8 ? QString::fromUtf8(b) : fromWindows1252(b);
        };
        const Variant o = fieldValue(fields[1].bytes, utf8);
        const Variant d = fieldValue(fields[2].bytes, utf8);
        if (!usableOffset(o, now))
            noteBadLine(report.badNumberLines, fields[1].line);
        if (!usableDst(d, now))
            noteBadLine(report.badNumberLines, fields[2].line);
        names.append(decode(fields[0].bytes));
        if (names.last().size() > MaxNameLength)
            report.longNameLines.append(fields[0].line);
        offsets.append(o);
        dsts.append(d);
    }
    report.leftOut = qMax(0, records - MaxLocations);

    LocationTable &t = result.table;
    t.LocCount = std::int16_t(names.size() - 1);
    names.append(QString());
    offsets.append(Variant());
    dsts.append(Variant());
    t.LocName = std::move(names);
    t.LocOffset = std::move(offsets);
    t.LocDst = std::move(dsts);
    return result;
}

DataFileBytes readDataFileBytes(const QString &path, qint64 maxBytes)
{
    RegularFile file = readRegularFile(path, maxBytes);
    DataFileBytes result;
    switch (file.kind) {
    case RegularFile::Read:
        result.bytes = std::move(file.bytes);
        break;
    case RegularFile::NotRegular:
        result.error = QStringLiteral("it is %1, not a regular file").arg(file.reason);
        break;
    case RegularFile::TooLarge:
        result.error =
            QStringLiteral("at %1 bytes it is too large for a location data file").arg(file.size);
        break;
    case RegularFile::Missing:
    case RegularFile::Failed:
        result.error = file.reason;
        break;
    }
    return result;
}

QString dataFileWarning(const QString &path, const QString &readError, const DataFileReport &report,
                        DataFileLoad load)
{
    const QString where = QDir::toNativeSeparators(path);
    const QString nothingLoaded =
        load == DataFileLoad::Update
            ? QStringLiteral("The locations loaded before are kept, and the clocks go on "
                             "showing them; run Update Data again once the file is back.")
            : QStringLiteral("No locations are loaded; the location clocks show UTC.");
    if (!readError.isEmpty())
        return QStringLiteral("The location data file %1 cannot be read: %2.\n\n%3")
            .arg(where, readError, nothingLoaded);
    if (report.notText)
        return QStringLiteral("The location data file %1 is not a text file.\n\n%2")
            .arg(where, nothingLoaded);
    if (report.isClean())
        return {};

    QStringList points;
    if (report.leftOut > 0)
        points << (report.leftOut == 1
                       ? QStringLiteral("It holds more than %1 records: the last one was left out.")
                             .arg(MaxLocations)
                       : QStringLiteral("It holds more than %1 records: the last %2 were left out.")
                             .arg(MaxLocations)
                             .arg(report.leftOut));
    // Three blank lines are a record of three empty fields: say so, or the count of
    // records makes no sense to one who sees mostly blank lines.
    if (report.leftOut > 0 && report.blankRunLength >= 3)
        points.last() += QStringLiteral(
                             " A blank line counts as an empty field, so every three make a "
                             "record: the %1 blank lines from line %2 on were read as records.")
                             .arg(report.blankRunLength)
                             .arg(report.blankRunLine);
    // A quote left open ends the file inside its field, so a name or an offset so opened
    // is also why the last record is incomplete: one point says both.
    const bool quoteEndsRecord = report.openQuoteLine > 0 && report.openQuoteField < 2;
    if (report.openQuoteLine > 0) {
        static const char *const what[] = {"name", "offset", "DST change"};
        static const char *const missing[] = {", so that record has no offset or DST change",
                                              ", so that record has no DST change", ""};
        points << QStringLiteral("The double quote on line %1 is never closed: the rest of "
                                 "the file, from there on, was read as one %2%3.")
                      .arg(report.openQuoteLine)
                      .arg(QLatin1StringView(what[report.openQuoteField]),
                           QLatin1StringView(missing[report.openQuoteField]));
    }
    if (report.incompleteLine > 0 && !quoteEndsRecord)
        points << QStringLiteral("The last record, on line %1, is incomplete: its missing "
                                 "values are empty.")
                      .arg(report.incompleteLine);
    if (!report.longNameLines.isEmpty()) {
        const bool one = report.longNameLines.size() == 1;
        points << QStringLiteral("The name%1 on line%1 %2 %3 longer than the %4 characters a "
                                 "picker can hold, so %5 cannot be chosen.")
                      .arg(one ? QString() : QStringLiteral("s"), lineList(report.longNameLines),
                           one ? QStringLiteral("is") : QStringLiteral("are"))
                      .arg(MaxNameLength)
                      .arg(one ? QStringLiteral("it") : QStringLiteral("they"));
    }
    if (!report.badNumberLines.isEmpty())
        points << QStringLiteral("On line%1 %2, an offset or DST change is not a number, or is "
                                 "a number that cannot be used (a DST change beyond 32 bits, "
                                 "or a value that would carry the date outside the years 100 "
                                 "to 9999): such a value counts as 0.")
                      .arg(report.badNumberLines.size() > 1 ? QStringLiteral("s") : QString(),
                           lineList(report.badNumberLines));
    return QStringLiteral("The location data file %1 was loaded with problems:\n\n%2")
        .arg(where, points.join(QStringLiteral("\n\n")));
}

} // namespace vintora
