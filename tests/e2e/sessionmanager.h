// The smallest X session manager (XSMP, through libSM and libICE) that can end a
// session: it listens on a local ICE socket, takes the clients that register with it
// and asks them to save themselves for a shutdown, then to die, as a desktop's session
// manager does at logout. Its messages are handled in the Qt event loop of the test.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <memory>

class SessionManager : public QObject {
    Q_OBJECT
public:
    SessionManager();
    ~SessionManager() override;

    // False with the reason when it could not listen.
    bool listen(QString *error);
    // What a client finds the manager by: the value of SESSION_MANAGER.
    QByteArray address() const;

    int clients() const;
    // Asks every client to save itself before the session ends (a shutdown, no
    // interaction with the user), and how many have said they are done.
    void saveYourselfForShutdown();
    int savesDone() const;
    // Tells every client that the shutdown it saved for will not come (another client
    // or the user cancelled the logout): it goes on, and may be asked to save again.
    void shutdownCancelled();
    // Tells every client to end.
    void die();

    struct State;

private:
    bool listenHere(QString *error);
    QThread thread_;
    QObject *worker_ = nullptr; // lives in thread_, where every libSM call is made
    std::unique_ptr<State> state_;
};
