// A program folder of the test's own for window tests: a small ZELQ.dat beside the
// "program", and the settings store in a temporary XDG_CONFIG_HOME, so no test reads
// or writes the user's files and no start-up stops on a missing catalogue.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

class TestProgramFolder {
public:
    explicit TestProgramFolder(const QByteArray &data = "Greenwich,0,0\r\n")
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        QFile file(filePath(QStringLiteral("ZELQ.dat")));
        valid_ = dir_.isValid() && file.open(QIODevice::WriteOnly)
                 && file.write(data) == data.size();
    }

    bool isValid() const { return valid_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool valid_ = false;
};
