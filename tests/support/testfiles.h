// Files the suites make and read back: whole files, the settings file's [Start] lines and
// temporary companions, and the files that are no readable text file, which every
// reader of a named file must refuse without blocking.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <sys/stat.h>

// A catalogue for the pickers' choice rules: a name in lower case, two places of one name
// and one without an offset. Sorted: Adelaide, Berlin, Berlin, Delhi, Kathmandu, Nowhere,
// paris, Tokyo.
inline const QByteArray PickerCatalogue = "Tokyo,540,0\r\n"
                                          "paris,60,60\r\n"
                                          "Kathmandu,345,0\r\n"
                                          "Delhi,330,0\r\n"
                                          "Adelaide,570,60\r\n"
                                          "Berlin,60,60\r\n"
                                          "Berlin,120,0\r\n"
                                          "Nowhere,,30\r\n";

// Writes bytes as the whole file, making the folders it lies in.
bool writeFile(const QString &path, const QByteArray &bytes);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Everything about a file that a write, a replacement or a change of mode would move: its
// bytes (up to a megabyte), inode, mode, size and times, as lstat gives them.
struct FileSnapshot {
    QByteArray bytes;
    struct stat st {};
    bool ok = false;
};
FileSnapshot stampOf(const QString &path);
// What differs between two stamps of a file, in words; empty when nothing does.
QString differences(const FileSnapshot &a, const FileSnapshot &b);
// An offset of whole minutes as the program writes it: "UTC+5:45", "UTC-3:30".
QString offsetText(int seconds);
// Whether the clock file times are taken from has moved past s's times, so that a write
// from now on, however quick, changes them.
bool clockPassed(const FileSnapshot &s);

// The lines of the [Start] section of a settings file's text.
QStringList startSection(const QByteArray &text);
// The settings file's temporary companions in folder: what a write cut off at the moment
// its new file had a name of its own leaves.
QStringList temporaries(const QString &folder);
// How a settings write's new file first shows in folder, to an inotify watch of mask:
// opened without a name ("#" and its inode) where the file system has unnamed files,
// else made under the temporary's name.
struct NewFileSign {
    uint32_t mask;
    QString prefix;
};
NewFileSign newFileSign(const QString &folder);
// Whether process pid, stopped, is in the middle of a settings write in folder
// (canonical): it holds a file without a name open there, or a temporary's name is there
// (which the caller has cleared before).
bool writingNewFile(qint64 pid, const QString &folder);

// Points libfaketime, which looks FAKETIME_TIMESTAMP_FILE up at every reading of the
// clock, at a file of this process's own holding initial, and gives its path; empty when
// it cannot. Called first in main, before any thread starts, so that two runs of a suite
// never move each other's clocks. The file goes with the process.
QString ownClockFile(const QByteArray &initial);
// Puts the clock in file, for libfaketime, seconds (a fraction of a second included)
// away from the real one: an offset, which unlike an instant takes no zone. Written whole,
// for a program that reads it at any moment.
bool writeClockOffset(const QString &file, double seconds);

// Compiles the zone source file source with zic into folder; an empty text when it
// worked, else what went wrong.
QString compileZones(const QString &source, const QString &folder);

// Puts at path what kind names: "missing" (nothing), "folder" (or "directory"), "fifo"
// (opening it for reading waits for a writer), "zero" (a link to /dev/zero, whose reading
// never ends), "large" (head, then holes up to largeBytes, taking no room on disk),
// "binary" (the start of an executable, NUL bytes in it) or "unreadable" (head, in a file
// its owner may only write). False when it cannot.
bool makeBadFile(const QString &kind, const QString &path, qint64 largeBytes = 0,
                 const QByteArray &head = {});

// The bad files every reader of a named file must refuse, as rows of a data function with
// the columns kind (for makeBadFile) and reason (what a warning says after the file's
// path): the rows of kinds, in the table's order. A "large" file is refused with
// tooLarge, which names its size in the reader's words. An "unreadable" one is read
// all the same by root: its test skips there.
void addBadFileRows(const QStringList &kinds, const QString &tooLarge = {});
