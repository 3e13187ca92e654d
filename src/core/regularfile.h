// Reading a whole file that comes from outside the program (the data file, the settings
// file, the help file) without ever waiting on it: only a regular file of bounded size is
// read. A FIFO is refused without waiting, so it cannot hold up start-up until a writer
// comes.
#pragma once

#include <QByteArray>
#include <QString>

namespace vintora {

struct RegularFile {
    enum Kind { Read, Missing, NotRegular, TooLarge, Failed } kind = Failed;
    QByteArray bytes; // when Read
    QString reason;   // in words: what it is for NotRegular ("a pipe"), the error for Failed
    qint64 size = 0;  // for TooLarge
};

RegularFile readRegularFile(const QString &path, qint64 maxBytes);
// The same for the file name in the open folder folder; with noFollow, a link there is
// not followed and fails as one ("Too many levels of symbolic links").
RegularFile readRegularFileAt(int folder, const QByteArray &name, qint64 maxBytes, bool noFollow);

// The reason in words, as a message puts it after "it": "is a pipe, not a regular file".
QString regularFileError(const RegularFile &file);

} // namespace vintora
