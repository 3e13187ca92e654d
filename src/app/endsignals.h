// The signals that end a desktop program from outside: SIGTERM (the session ending, or
// kill), SIGHUP (the terminal that started it closed) and SIGINT (Ctrl+C there). Their
// handler only writes the signal's number to a pipe, the one thing a signal handler may
// safely do here; the event loop reads the pipe and reports the signal, so that the
// program can end as its close box ends it.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vintora {

class EndSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; a signal that comes from then on waits in the pipe until
    // listen(). When no pipe can be made, the signals are left as they were. One instance
    // at a time.
    explicit EndSignals(QObject *parent = nullptr);
    bool isActive() const { return notifier_ != nullptr; }
    // From now on, signals are reported, the ones that came before first.
    void listen();

signals:
    // Once for each signal that came, from the event loop.
    void received(int signal);

private:
    void readPipe();
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace vintora
