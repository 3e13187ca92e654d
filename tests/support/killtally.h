// What the kills of a program in its shutdown left of its settings file. The file must
// be the old one or the new one, whole, after every kill; the counts show that the kills
// came both before and during the write, or the trials prove nothing.
#pragma once

#include <QByteArray>
#include <QString>

struct KillTally {
    QByteArray old, fresh;
    int asOld = 0, asNew = 0, stoppedInWrite = 0, cutByRandomKill = 0;

    // Counts the file a kill left; false when it is neither the old nor the new one.
    bool count(const QByteArray &now)
    {
        if (now == old)
            ++asOld;
        else if (now == fresh)
            ++asNew;
        else
            return false;
        return true;
    }
    QString summary() const
    {
        return QStringLiteral("old file %1 times, new file %2 times; stopped in the write %3 "
                              "times, cut by a random kill %4 times")
            .arg(asOld)
            .arg(asNew)
            .arg(stoppedInWrite)
            .arg(cutByRandomKill);
    }
};
