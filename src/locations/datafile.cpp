#include "locations/datafile.h"

#include "core/rounding.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintora {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

QString decodeText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// Sequential reading of fields, keeping the line number for the warnings.
class FieldReader {
public:
    explicit FieldReader(QStringView text) : s_(text) {}

    int line() const { return line_; }

    // True when nothing but blanks and line ends is left.
    bool onlyBlanksLeft() const
    {
        for (qsizetype i = pos_; i < s_.size(); ++i) {
            if (!isBlank(s_[i]) && !isLineEnd(s_[i]))
                return false;
        }
        return true;
    }

    // The next field, with the line it starts on; false when the file ends before it.
    bool next(QString &value, int &fieldLine)
    {
        while (pos_ < s_.size() && isBlank(s_[pos_]))
            ++pos_;
        if (pos_ >= s_.size())
            return false;
        fieldLine = line_;
        if (s_[pos_] == u'"') {
            const qsizetype start = ++pos_;
            while (pos_ < s_.size() && s_[pos_] != u'"')
                stepOver();
            value = s_.sliced(start, pos_ - start).toString();
            if (pos_ < s_.size())
                ++pos_;
            while (pos_ < s_.size() && s_[pos_] != u',' && !isLineEnd(s_[pos_]))
                ++pos_;
        } else {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && s_[pos_] != u',' && !isLineEnd(s_[pos_]))
                ++pos_;
            qsizetype end = pos_;
            while (end > start && isBlank(s_[end - 1]))
                --end;
            value = s_.sliced(start, end - start).toString();
        }
        if (pos_ < s_.size())
            stepOver(); // the separator: a comma or one line end
        return true;
    }

private:
    // Moves past one character, or past CR LF as one line end.
    void stepOver()
    {
        const QChar c = s_[pos_++];
        if (c == u'\r') {
            if (pos_ < s_.size() && s_[pos_] == u'\n')
                ++pos_;
            ++line_;
        } else if (c == u'\n') {
            ++line_;
        }
    }

    QStringView s_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

bool usableOffset(const Variant &v)
{
    return v.toNumber().has_value();
}

bool usableDst(const Variant &v)
{
    const auto n = v.toNumber();
    return n && toInt32(*n).has_value();
}

void noteBadLine(QList<int> &lines, int line)
{
    if (lines.isEmpty() || lines.last() != line)
        lines.append(line);
}

} // namespace

ParsedDataFile parseDataFile(QByteArrayView bytes)
{
    ParsedDataFile result;
    if (bytes.contains('\0')) {
        result.report.notText = true;
        return result;
    }
    const QString text = decodeText(bytes);
    FieldReader reader(text);

    LocationTable &t = result.table;
    QStringList names;
    QList<Variant> offsets, dsts;
    QString name, offset, dst;
    int nameLine = 0, offsetLine = 0, dstLine = 0;
    int records = 0;
    while (!reader.onlyBlanksLeft()) {
        reader.next(name, nameLine);
        bool complete = reader.next(offset, offsetLine);
        if (!complete)
            offset.clear();
        complete = complete && reader.next(dst, dstLine);
        if (!complete)
            dst.clear();
        ++records;
        if (records > MaxLocations)
            continue; // counted for the warning only
        if (!complete)
            result.report.incompleteLine = nameLine;
        const Variant o = variantFromField(offset), d = variantFromField(dst);
        if (!usableOffset(o))
            noteBadLine(result.report.badNumberLines, offsetLine);
        if (!usableDst(d))
            noteBadLine(result.report.badNumberLines, dstLine);
        names.append(name);
        offsets.append(o);
        dsts.append(d);
    }
    result.report.leftOut = qMax(0, records - MaxLocations);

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
    DataFileBytes result;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a FIFO opens at once; the kind is then checked on what was
    // opened, not on the name, which another program could swap in between.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
        result.error = QStringLiteral("it is a folder, not a file");
    } else if (!S_ISREG(st.st_mode)) {
        result.error = S_ISFIFO(st.st_mode) ? QStringLiteral("it is a pipe, not a regular file")
                                            : QStringLiteral("it is a device, not a regular file");
    } else if (st.st_size > maxBytes) {
        result.error = QStringLiteral("at %1 bytes it is too large for a location data file")
                           .arg(qint64(st.st_size));
    } else {
        // The size may change while reading: read to the end, never beyond the limit.
        QByteArray bytes;
        bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype used = 0;
        for (;;) {
            if (used == bytes.size()) {
                if (used > maxBytes)
                    break;
                bytes.resize(qMin<qint64>(maxBytes + 1, qint64(used) * 2 + 4096));
            }
            const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result.error = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (got == 0)
                break;
            used += got;
        }
        if (result.error.isEmpty() && used > maxBytes)
            result.error = QStringLiteral("it is too large for a location data file");
        bytes.truncate(used);
        if (result.error.isEmpty())
            result.bytes = std::move(bytes);
    }
    ::close(fd);
    return result;
}

QString dataFileWarning(const QString &path, const QString &readError, const DataFileReport &report)
{
    const QString where = QDir::toNativeSeparators(path);
    if (!readError.isEmpty())
        return QStringLiteral("The location data file %1 cannot be read: %2.\n\n"
                              "No locations are loaded; the location clocks show UTC.")
            .arg(where, readError);
    if (report.notText)
        return QStringLiteral("The location data file %1 is not a text file.\n\n"
                              "No locations are loaded; the location clocks show UTC.")
            .arg(where);
    if (report.isClean())
        return {};

    QStringList points;
    if (report.leftOut > 0)
        points << QStringLiteral("It holds more than %1 records: the last %2 were left out.")
                      .arg(MaxLocations)
                      .arg(report.leftOut);
    if (report.incompleteLine > 0)
        points << QStringLiteral("The last record, on line %1, is incomplete: its missing "
                                 "values are empty.")
                      .arg(report.incompleteLine);
    if (!report.badNumberLines.isEmpty()) {
        constexpr int Shown = 10;
        QStringList lines;
        for (int i = 0; i < qMin<qsizetype>(Shown, report.badNumberLines.size()); ++i)
            lines << QString::number(report.badNumberLines[i]);
        QString list = lines.join(QStringLiteral(", "));
        if (report.badNumberLines.size() > Shown)
            list += QStringLiteral(" and %1 more").arg(report.badNumberLines.size() - Shown);
        points << QStringLiteral("An offset or DST change is not a number, or a DST change "
                                 "is beyond 32 bits, on line%1 %2: such a value counts as 0.")
                      .arg(
                          report.badNumberLines.size() > 1 ? QStringLiteral("s") : QString(), list);
    }
    return QStringLiteral("The location data file %1 was loaded with problems:\n\n%2")
        .arg(where, points.join(QStringLiteral("\n\n")));
}

} // namespace vintora
