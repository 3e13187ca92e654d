// Guards for what a test cannot time: a call that must not block, and a random run that
// must be repeatable.
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the test process with a failure naming what when the guarded scope has not been
// left within limitSeconds: a read that blocks never returns to a check after it. The
// limit is generous, far above what the call takes on a loaded machine, and far below
// the suite's own timeout, so that the failure says what hung.
class HangGuard {
public:
    explicit HangGuard(const char *what, int limitSeconds = 60);
    ~HangGuard() { release(); }
    // The guarded call has returned: the guard ends before its scope does.
    void release();
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable left_;
    bool done_ = false;
    std::thread watcher_;
};

// The seed of a random test: VINTORA_TEST_SEED when it is set, else a fresh one. Printed
// either way, so that a failing run can be run again as it was.
quint32 testSeed();
