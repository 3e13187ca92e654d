// Every change the kernel reports in one folder, by name: what a test watches a program
// do to its files, and waits on.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class FolderWatch {
public:
    FolderWatch(const QString &folder, uint32_t mask);
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;
    bool isValid() const { return fd_ >= 0; }

    // Waits at most timeoutMs for the next event; "name: mask" in hexadecimal, or nullopt.
    std::optional<QString> next(int timeoutMs);
    // Waits at most timeoutMs for a file whose name starts with prefix to be made (the
    // watch's mask holding IN_CREATE); false when none was.
    bool waitForCreated(const QString &prefix, int timeoutMs);
    // The events so far, each as "name: mask".
    QStringList drain();

private:
    void readAll();
    int fd_ = -1;
    QStringList pending_;
};
