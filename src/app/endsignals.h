// The signals that end a desktop program from outside: SIGTERM (the session ending, or
// kill), SIGHUP (the terminal that started it closed) and SIGINT (Ctrl+C there). Their
// handlers are in place from the first line of main, but for a hangup or an interrupt
// that the starter ignores (nohup), which stays ignored. Until the program holds something
// that its end must write (the settings, once read), a signal ends the process at once
// with status 0, out of whatever call start-up waits in: an X server that does not
// answer, a font cache that another process has locked. From then on the handler only
// writes the signal's number to a pipe, the one thing a signal handler may safely do
// here; any event loop that runs, a message box's too, reads the pipe and reports the
// signal, so that the program can end as its close box ends it.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vintora {

// Installs the handlers; first thing in main. When no pipe can be made, the signals are
// left as they were.
void catchEndSignals();

// From now on a signal waits in the pipe for the event loop instead of ending the
// process: called once the settings have been read, which the program's end writes back.
void holdEndSignals();

class EndSignals : public QObject {
    Q_OBJECT
public:
    // Reports the signals from the event loop, from now on. One instance at a time,
    // after catchEndSignals() and the application object.
    explicit EndSignals(QObject *parent = nullptr);

signals:
    // Once for each signal that came, from the event loop.
    void received(int signal);

private:
    void readPipe();
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace vintora
