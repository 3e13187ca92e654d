// Starting the editor of "Edit Data File" without waiting for it. GIO starts it, in a
// session of its own: the program neither waits for it nor takes it down when it ends.
// For a moment it is watched, through a pidfd, for an exit with an error; after that it
// is only reaped when it ends.
#pragma once

#include "locations/editorcommand.h"

#include <QObject>

class QSocketNotifier;
class QTimer;

namespace vintora {

struct EditorOutcome {
    enum class Kind {
        Running,     // still running when the watch ended, or ended without error
        NotFound,    // the setting names no program that exists
        BadSetting,  // the setting's quoting is broken
        NoEditor,    // no editor was found
        StartFailed, // found, but could not be started; code is the errno, or reason says
        Failed,      // ended at once with an error: code is its exit status
        Killed,      // ended at once on a signal: code is the signal
    };
    Kind kind = Kind::Running;
    int code = 0;
    QString reason; // StartFailed: why, when no errno tells it
    EditorCommand command;
};

// What the user is told of an outcome; empty for Running. Names the "Editor" key of
// settingsFile, which picks the editor.
QString editorWarning(const EditorOutcome &outcome, const QString &dataPath,
                      const QString &settingsFile);

class EditorLaunch : public QObject {
    Q_OBJECT
public:
    // How long a started editor is watched for an exit with an error, in milliseconds.
    static constexpr int WatchMs = 1500;

    explicit EditorLaunch(QObject *parent = nullptr);
    ~EditorLaunch() override;

    // Chooses the editor for the files (see chooseEditor) in the program's environment
    // and starts it on them. Returns at once; finished() comes before this returns when no
    // editor could be started, else when the watch is over. One start per object.
    void start(const QString &editorSetting, const QStringList &files, int watchMs = WatchMs);

signals:
    void finished(const vintora::EditorOutcome &outcome);
    // The outcome's warning, when there is one to show.
    void warning(const QString &text);

private:
    void finish(const EditorOutcome &outcome);
    void editorEnded();
    void watchOver();

    int pidfd_ = -1; // the editor while it is watched
    QSocketNotifier *notifier_ = nullptr;
    QTimer *watch_ = nullptr;
    EditorOutcome pending_;
    QString dataPath_;
};

} // namespace vintora
