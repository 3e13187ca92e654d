/*
 * Runs an XSMP server on a thread of its own, so that a test can put its clients through a logout.
 * listen() starts libSM and libICE there and watches each listening socket with a notifier; an
 * accepted connection gets its own notifier in watchConnection, and its messages end in the
 * callbacks that newClient installs. Those are plain C functions and find the state through the
 * global current, so only one SessionManager may exist at a time. Calls that send something block
 * until the worker has run them, so they must not be made from the worker itself.
 */
#include "sessionmanager.h"

#include <QList>
#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <atomic>
#include <cstdlib>

// The lists belong to the worker thread. The two counters are atomic because the test's thread
// reads them while callbacks change them.
struct SessionManager::State {
    IceListenObj *listeners = nullptr;
    int listenerCount = 0;
    QByteArray address;
    QList<SmsConn> clients;
    std::atomic<int> clientCount = 0;
    std::atomic<int> savesDone = 0;
    QList<QSocketNotifier *> notifiers;
};

namespace {

SessionManager::State *current = nullptr;

// Both ids are malloc'd and belong to this callback, so they are freed once the reply is sent. A
// client that brings an id from before still gets a new one.
Status registerClient(SmsConn conn, SmPointer, char *previousId)
{
    char *id = SmsGenerateClientID(conn);
    const Status s = SmsRegisterClientReply(conn, id);
    std::free(id);
    std::free(previousId);
    current->clients.append(conn);
    // A copy of the size, so that clients() need not touch the list from another thread.
    current->clientCount = int(current->clients.size());
    return s;
}

// Granted at once, with no queue of clients waiting to interact, which is why interactDone has
// nothing to pass on.
void interactRequest(SmsConn conn, SmPointer, int)
{
    SmsInteract(conn);
}

void interactDone(SmsConn, SmPointer, Bool) {}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

// Granted at once, without waiting for the other clients to finish their first phase.
void saveYourselfPhase2Request(SmsConn conn, SmPointer)
{
    SmsSaveYourselfPhase2(conn);
}

// The count runs over the manager's whole life, so a second save must be measured against the
// value before it.
void saveYourselfDone(SmsConn, SmPointer, Bool)
{
    ++current->savesDone;
}

// The connection leaves the list before SmsCleanUp frees it, or a later broadcast would use a dead
// pointer.
void closeConnection(SmsConn conn, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    current->clients.removeAll(conn);
    current->clientCount = int(current->clients.size());
    SmsCleanUp(conn);
}

// Properties are not kept, but libSM hands over the array and its elements, so both are freed
// here.
void setProperties(SmsConn, SmPointer, int count, SmProp **props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

// The client expects a reply, so it gets an empty list.
void getProperties(SmsConn conn, SmPointer)
{
    SmsReturnProperties(conn, 0, nullptr);
}

// The mask tells libSM which callbacks are filled in, so a new one needs its bit there too. No
// manager data is set, hence the unused SmPointer arguments.
Status newClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *cb, char **)
{
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask
            | SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask
            | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    return 1;
}

// The test's own clients on this machine only: no authentication cookie is set up.
Bool acceptLocal(char *)
{
    return True;
}

void watchConnection(IceConn conn, IcePointer, Bool opening, IcePointer *)
{
    // The watch also reports closing connections, and it stays registered after the manager is
    // gone, when current is null.
    if (!opening || !current)
        return;
    auto *n = new QSocketNotifier(IceConnectionNumber(conn), QSocketNotifier::Read);
    current->notifiers.append(n);
    QObject::connect(n, &QSocketNotifier::activated, n, [conn, n] {
        if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError) {
            // The notifier is only switched off, as it is still emitting; the destructor deletes
            // it. With negotiation off, the close does not wait for an answer from the broken
            // peer.
            n->setEnabled(false);
            IceSetShutdownNegotiation(conn, False);
            IceCloseConnection(conn);
        }
    });
}

} // namespace

SessionManager::SessionManager() : state_(std::make_unique<State>())
{
    // Set before the thread starts, so that callbacks find it. The worker has no parent because an
    // object with one cannot be moved to another thread.
    current = state_.get();
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    thread_.start();
}

SessionManager::~SessionManager()
{
    // Notifiers must be deleted in their own thread, and before the listeners whose sockets they
    // watch. current is cleared only after the thread has ended, when no callback can run.
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            qDeleteAll(state_->notifiers);
            state_->notifiers.clear();
            if (state_->listeners)
                IceFreeListenObjs(state_->listenerCount, state_->listeners);
            delete worker_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    current = nullptr;
}

bool SessionManager::listen(QString *error)
{
    bool ok = false;
    QMetaObject::invokeMethod(
        worker_, [this, error, &ok] { ok = listenHere(error); }, Qt::BlockingQueuedConnection);
    return ok;
}

// libICE's own handler ends the process on a connection that breaks; here it is only
// closed, where the message was being read.
void ignoreIoError(IceConn) {}

bool SessionManager::listenHere(QString *error)
{
    IceSetIOErrorHandler(ignoreIoError);
    char message[256] = {};
    if (!SmsInitialize("vintora-test", "1.0", newClient, nullptr, acceptLocal, sizeof message,
                       message)) {
        *error = QString::fromLocal8Bit(message);
        return false;
    }
    // Registered before any connection is accepted, so that none goes without a notifier.
    IceAddConnectionWatch(watchConnection, nullptr);
    if (!IceListenForConnections(&state_->listenerCount, &state_->listeners, sizeof message,
                                 message)) {
        *error = QString::fromLocal8Bit(message);
        return false;
    }
    // Only local sockets go into the address, joined by commas as SESSION_MANAGER expects; having
    // none counts as failure.
    QList<QByteArray> local;
    for (int i = 0; i < state_->listenerCount; ++i) {
        IceListenObj l = state_->listeners[i];
        IceSetHostBasedAuthProc(l, acceptLocal);
        char *id = IceGetListenConnectionString(l);
        if (QByteArray(id).startsWith("local/"))
            local.append(id);
        std::free(id);
        auto *n = new QSocketNotifier(IceGetListenConnectionNumber(l), QSocketNotifier::Read);
        state_->notifiers.append(n);
        QObject::connect(n, &QSocketNotifier::activated, n, [l] {
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(l, &status);
            if (!conn)
                return;
            // The connection's own messages are handled through its watch from here on.
            while (IceConnectionStatus(conn) == IceConnectPending)
                if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError)
                    return;
        });
    }
    state_->address = local.join(',');
    if (state_->address.isEmpty()) {
        *error = QStringLiteral("no local ICE socket");
        return false;
    }
    return true;
}

QByteArray SessionManager::address() const
{
    // Written by the worker before listen() returns, so read it only after that.
    return state_->address;
}

int SessionManager::clients() const
{
    return state_->clientCount;
}

// Returns once the requests are sent, not when the clients have saved; wait on savesDone() for
// that.
void SessionManager::saveYourselfForShutdown()
{
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            for (SmsConn c : state_->clients)
                SmsSaveYourself(c, SmSaveBoth, True, SmInteractStyleNone, False);
        },
        Qt::BlockingQueuedConnection);
}

int SessionManager::savesDone() const
{
    return state_->savesDone;
}

void SessionManager::shutdownCancelled()
{
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            for (SmsConn c : state_->clients)
                SmsShutdownCancelled(c);
        },
        Qt::BlockingQueuedConnection);
}

// The clients leave the list later, as each closes its connection.
void SessionManager::die()
{
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            for (SmsConn c : state_->clients)
                SmsDie(c);
        },
        Qt::BlockingQueuedConnection);
}
