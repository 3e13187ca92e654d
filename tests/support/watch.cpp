/*
 * Gives tests a watchdog thread that ends a hung process, and a seed that can be repeated.
 */
#include "watch.h"

#include <QRandomGenerator>
#include <QtDebug>

#include <chrono>
#include <cstdio>
#include <cstdlib>

HangGuard::HangGuard(const char *what, int limitSeconds)
    : watcher_([this, what, limitSeconds] {
          std::unique_lock lock(mutex_);
          // The predicate covers a release that comes before this wait begins, and spurious
          // wake-ups.
          if (!left_.wait_for(lock, std::chrono::seconds(limitSeconds), [this] { return done_; })) {
              std::fprintf(stderr, "FAIL!  : %s did not return within %d s: it blocks\n", what,
                           limitSeconds);
              std::fflush(stderr);
              // Skips destructors and exit handlers, which could wait on the blocked thread.
              std::_Exit(1);
          }
      })
{
}

void HangGuard::release()
{
    // Makes a second call, such as the destructor's, do nothing.
    if (!watcher_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    left_.notify_one();
    watcher_.join();
}

quint32 testSeed()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("VINTORA_TEST_SEED").toUInt(&given);
    // Text that is not a number counts as no seed, while 0 is a valid one.
    const quint32 used = given ? seed : QRandomGenerator::global()->generate();
    qInfo("seed %u (run again with VINTORA_TEST_SEED=%u)", used, used);
    return used;
}
