#include "app/endsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vintora {
namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

// Never closed: a signal may still come while the program ends, and a closed descriptor
// could by then be another file's.
int pipeEnds[2] = {-1, -1};

volatile sig_atomic_t holding = 0;

extern "C" void onEndSignal(int signal)
{
    // Nothing is read yet, so nothing is written or lost: the end a signal's default
    // action gives, with the status of an orderly one.
    if (!holding)
        ::_exit(0);
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to end the program; the byte is not needed.
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

} // namespace

void catchEndSignals()
{
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    // Once the signal is held, interrupted calls go on, so that a signal in the middle
    // of writing the settings file cuts no write short. Before, the handler never returns.
    sa.sa_flags = SA_RESTART;
    // Kept to the process's end: a signal that comes while it ends, after the settings
    // are written, only fills the pipe.
    for (const int s : Handled) {
        // A hangup or an interrupt that the starter ignores (nohup, a shell's background
        // job) stays ignored, as it would for a program that sets no handler; a request
        // to end (SIGTERM) is always heard.
        struct sigaction inherited {};
        if (s != SIGTERM && ::sigaction(s, nullptr, &inherited) == 0
            && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &sa, nullptr);
    }
}

void holdEndSignals()
{
    holding = 1;
}

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    if (pipeEnds[0] < 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readPipe);
}

void EndSignals::readPipe()
{
    unsigned char numbers[64];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], numbers, sizeof numbers)) > 0 || (n < 0 && errno == EINTR))
        for (ssize_t i = 0; i < n; ++i)
            emit received(numbers[i]);
}

} // namespace vintora
