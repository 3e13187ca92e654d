// The location data file "ZELQ.dat": reading its bytes safely from disk, splitting them
// into records of name, UTC offset and DST change, and wording what was wrong with it.
// The main window's catalogue load calls these; tests and a fuzz target call the
// parser directly, since it touches neither files nor widgets.
#pragma once

#include "core/datetime.h"
#include "locations/locationtable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vintora {

// A catalogue is a few hundred kilobytes at most; a file beyond this is something else.
constexpr qint64 MaxDataFileBytes = 64 * 1024 * 1024;

// What a load met that the user should hear of; all empty when the file was sound.
struct DataFileReport {
    bool notText = false;   // NUL bytes: binary data or UTF-16, nothing loaded
    int incompleteLine = 0; // the line where an incomplete last record begins
    int leftOut = 0;        // records beyond MaxLocations, not loaded
    // The longest run of blank lines inside the records, each read as an empty field: the
    // line it begins on and how many lines it holds; a file of blank lines goes past the
    // limit of records by them.
    int blankRunLine = 0;
    int blankRunLength = 0;
    QList<int> badNumberLines; // lines with an offset or DST change that is no usable number
    QList<int> longNameLines;  // lines of names beyond MaxNameLength, which no picker can hold
    // A double quote never closed, which made the rest of the file one field: the line
    // it stands on, and which field of its record it opens (0 name, 1 offset, 2 DST change).
    int openQuoteLine = 0;
    int openQuoteField = 0;
    bool isClean() const
    {
        return !notText && incompleteLine == 0 && leftOut == 0 && badNumberLines.isEmpty()
               && longNameLines.isEmpty() && openQuoteLine == 0;
    }
};

struct ParsedDataFile {
    LocationTable table;
    DataFileReport report;
};

// Splits a whole file into records, in one pass. A field ends at a comma or a line end
// (CR LF, LF or CR); blanks in front of it are skipped, and blanks after an unquoted field
// are not part of it; a field that opens with a double quote runs to the next one and may
// hold commas and line ends, and whatever follows its closing quote up to the separator
// is dropped. Values are kept as read: a number, empty, or the text. Each record is
// decoded by itself: as UTF-8 when its bytes are valid UTF-8, otherwise as Windows-1252,
// so that one record saved in the old code page leaves the others intact (a leading
// byte-order mark is skipped). Blank lines and blanks after the last record are ignored.
// now is the time against which an offset or a DST change is judged usable: one that
// would carry the date outside the years 100 to 9999 is reported like a non-number.
ParsedDataFile parseDataFile(QByteArrayView bytes, DateValue now = nowLocal());

// Bytes in Windows-1252: Latin-1 but for 0x80 to 0x9F, where the code page puts the euro
// sign, typographic quotes and dashes, Š, Ž, Œ and their small letters. Its five
// unassigned bytes there become the C1 controls of the same value, as Latin-1 has them.
QString fromWindows1252(QByteArrayView bytes);

// The value of an offset or DST field as read from the file: variantFromField of its
// text (decoded as UTF-8 or Windows-1252), a plain number read without decoding it.
Variant fieldValue(QByteArrayView bytes, bool utf8);

struct DataFileBytes {
    QByteArray bytes;
    QString error; // why nothing could be read, in words; empty on success
};

// Reads the file at path through readRegularFile, with the reasons worded for the data
// file's warning: a directory, a FIFO, a device (a link to /dev/zero never ends) or a file
// too large is an error, never a wait.
DataFileBytes readDataFileBytes(const QString &path, qint64 maxBytes = MaxDataFileBytes);

// Which load a warning speaks of: start-up goes on with an empty table when nothing could
// be read; Update Data keeps the locations it had.
enum class DataFileLoad { StartUp, Update };

// "3, 6, 9": the first ten of many line numbers and how many more, as the warnings list
// them.
QString lineList(const QList<int> &lines);

// The text of the one warning a load gives, or an empty text when there is nothing to say.
QString dataFileWarning(const QString &path, const QString &readError, const DataFileReport &report,
                        DataFileLoad load = DataFileLoad::StartUp);

} // namespace vintora
