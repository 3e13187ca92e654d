// Preloaded into a test's child process: fsync and fdatasync of a regular file in the
// folder VINTORA_FAIL_SYNC_IN (canonical path) fail with EIO, as on a disk that cannot
// write what it was given. Everything else syncs as usual. With VINTORA_NO_TMPFILE set,
// an unnamed file (O_TMPFILE) cannot be made, as on a file system that has none.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failsHere(int fd)
{
    const char *folder = std::getenv("VINTORA_FAIL_SYNC_IN");
    struct stat st {};
    if (!folder || !*folder || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const size_t len = std::strlen(folder);
    return std::strncmp(path, folder, len) == 0 && path[len] == '/'
           && !std::strchr(path + len + 1, '/');
}

using SyncFunction = int (*)(int);

int sync(const char *name, int fd)
{
    if (failsHere(fd)) {
        errno = EIO;
        return -1;
    }
    const auto real = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, name));
    return real ? real(fd) : 0;
}

} // namespace

extern "C" int fsync(int fd)
{
    return sync("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return sync("fdatasync", fd);
}

extern "C" int openat(int folder, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("VINTORA_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using OpenAt = int (*)(int, const char *, int, ...);
    static const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    return real(folder, path, flags, mode);
}
