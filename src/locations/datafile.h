// The location data file "ZELQ.dat": reading its bytes safely from disk, splitting them
// into records of name, UTC offset and DST change, and wording what was wrong with it.
// ReadDataFile (form1_catalogue.cpp) calls these; tests and a fuzz target call the
// parser directly, since it touches neither files nor widgets.
#pragma once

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
    bool notText = false; // NUL bytes: binary data or UTF-16, nothing loaded
    int incompleteLine = 0; // the line where an incomplete last record begins
    int leftOut = 0; // records beyond MaxLocations, not loaded
    QList<int> badNumberLines; // lines with an offset or DST change that is no usable number
    bool isClean() const
    {
        return !notText && incompleteLine == 0 && leftOut == 0 && badNumberLines.isEmpty();
    }
};

struct ParsedDataFile {
    LocationTable table;
    DataFileReport report;
};

// Splits a whole file into records. A field ends at a comma or a line end (CR LF, LF or
// CR); blanks in front of it are skipped, and blanks after an unquoted field are not part
// of it; a field that opens with a double quote runs to the next one and may hold commas
// and line ends, and whatever follows its closing quote up to the separator is dropped.
// Values are kept as read: a number, empty, or the text. The text is UTF-8 when the bytes
// are valid UTF-8 (a leading byte-order mark is skipped), otherwise Latin-1. Blank lines
// and blanks after the last record are ignored.
ParsedDataFile parseDataFile(QByteArrayView bytes);

struct DataFileBytes {
    QByteArray bytes;
    QString error; // why nothing could be read, in words; empty on success
};

// Reads the file at path, refusing anything but a regular file of at most maxBytes:
// a directory, a FIFO (whose opening would wait for a writer), a device (a link to
// /dev/zero never ends) or a file too large is an error, never a wait.
DataFileBytes readDataFileBytes(const QString &path, qint64 maxBytes = MaxDataFileBytes);

// The text of the one warning a load gives, or an empty text when there is nothing to say.
QString dataFileWarning(
    const QString &path, const QString &readError, const DataFileReport &report);

} // namespace vintora
