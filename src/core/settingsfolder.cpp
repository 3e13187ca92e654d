/*
 * Walks from the root to the folder a settings file lies in, one name at a time, and hands back
 * that folder held open together with the file's name in it. The names still to be visited wait in
 * a list; a link puts its own names at the front, and a folder just made is put back to be looked
 * at. Steps are taken relative to the descriptor reached so far, so a folder renamed meanwhile
 * does not divert the walk. Owner and mode are checked on the folder where the walk ends, and a
 * descriptor is handed over only after they pass.
 */
#include "core/settingsfolder.h"

#include <QDir>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintora {
namespace {

constexpr int MaxLinks = 40; // as the kernel allows

// getpwuid() answers from storage it reuses, so the name is copied out at once. A uid without an
// account entry is shown as its number.
QString userName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// With effective user 1000, owners 1000 and 0 pass and 1001 does not. Followed links and the final
// folder are both held to this.
bool trustedOwner(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns one descriptor, with -1 for none. Copying is barred because two owners would close the same
// number twice, the second time perhaps after it had been given to another file.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // The argument is evaluated before the old descriptor is closed, so
    // dir.reset(::openat(dir.get(), ...)) can still start from the old folder.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// "/a//b/./c" gives a, b, c. The leading slash is lost, so a caller that must tell absolute from
// relative looks at the text itself. ".." is kept, as its meaning depends on the folder reached.
QList<QByteArray> componentsOf(const QByteArray &path)
{
    QList<QByteArray> parts = path.split('/');
    parts.removeIf([](const QByteArray &p) { return p.isEmpty() || p == "."; });
    return parts;
}

} // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
SettingsFolder::SettingsFolder(SettingsFolder &&other) noexcept
    : state_(other.state_), fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)),
      folder_(std::move(other.folder_)), refusal_(std::move(other.refusal_)),
      reason_(std::move(other.reason_))
{
}

SettingsFolder &SettingsFolder::operator=(SettingsFolder &&other) noexcept
{
    // Without this test, assigning an object to itself would close its descriptor and keep the
    // dead number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        state_ = other.state_;
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        folder_ = std::move(other.folder_);
        refusal_ = std::move(other.refusal_);
        reason_ = std::move(other.reason_);
    }
    return *this;
}

SettingsFolder::~SettingsFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

SettingsFolder SettingsFolder::open(const QString &path, Make make)
{
    SettingsFolder out;
    QStringList where; // the folder reached so far, one name a step
    const auto here = [&where] {
        return QLatin1Char('/') + where.join(QLatin1Char('/'));
    };
    // Moves out away, so its result has to be returned at once.
    const auto refuse = [&out](const QString &why) {
        out.state_ = State::Refused;
        out.refusal_ = why;
        return std::move(out);
    };
    const auto unreachable = [&out](const QString &at, int error) {
        out.state_ = State::Unreachable;
        out.reason_ = errorText(error);
        out.refusal_ = QStringLiteral("it cannot be reached: %1 (%2)")
                           .arg(QDir::toNativeSeparators(at), out.reason_);
        return std::move(out);
    };
    // Not cleaned: ".." after a link leads where the kernel would take it.
    const QString absolute = QDir::isAbsolutePath(path)
                                 ? path
                                 : QDir::currentPath() + QLatin1Char('/') + path;
    QList<QByteArray> rest = componentsOf(QFile::encodeName(absolute));
    if (rest.isEmpty())
        return refuse(QStringLiteral("it is the root of the file system, not a file"));
    // O_PATH asks for no read permission, so folders that may only be passed through do not stop
    // the walk.
    Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return refuse(QStringLiteral("it cannot be reached (%1)").arg(errorText(errno)));
    int links = 0, made = 0;
    // Once the file's own link has been followed, the folders on its way are the user's:
    // a missing one is reported, never made.
    bool viaFileLink = false;
    while (!rest.isEmpty()) {
        const QByteArray name = rest.takeFirst();
        if (name == "..") {
            dir.reset(::openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (dir.get() < 0)
                return unreachable(here(), errno);
            // where holds real folders only, never link names, so dropping the last one matches
            // "..". At the root there is nothing to drop, and the kernel stays there too.
            if (!where.isEmpty())
                where.removeLast();
            continue;
        }
        const bool last = rest.isEmpty();
        const QString at = here() + (where.isEmpty() ? QString() : QStringLiteral("/"))
                           + QFile::decodeName(name);
        struct stat st {};
        if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return unreachable(at, errno);
            // A missing file is no failure: its folder is still checked below.
            if (last) {
                out.name_ = name;
                break;
            }
            if (make == Make::None) {
                out.state_ = State::Missing;
                return out;
            }
            if (viaFileLink) {
                // The folder the file would be in, as the link names it.
                QString folder = at;
                // The last name is the file's own and is left out: with /x/a missing and b, f
                // still to come, the folder named is /x/a/b.
                for (qsizetype i = 0; i + 1 < rest.size(); ++i)
                    folder += QLatin1Char('/') + QFile::decodeName(rest[i]);
                return refuse(QStringLiteral("it links into the folder %1, which does not exist")
                                  .arg(QDir::toNativeSeparators(folder)));
            }
            // Private, as the XDG rules ask of the folders a program makes for its settings.
            // (Bounded: another program may remove each one as soon as it is there.)
            if ((::mkdirat(dir.get(), name.constData(), 0700) != 0 && errno != EEXIST)
                || ++made > 100)
                return refuse(QStringLiteral("the folder %1 cannot be made (%2)")
                                  .arg(QDir::toNativeSeparators(at), errorText(errno)));
            rest.prepend(name); // what is there now is looked at like any other name
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // The link itself, held, so that its owner and its text are of the same link.
            Fd link(::openat(dir.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat ls {};
            if (link.get() < 0 || ::fstat(link.get(), &ls) != 0 || !S_ISLNK(ls.st_mode))
                return refuse(QStringLiteral("it changed while it was looked at: %1")
                                  .arg(QDir::toNativeSeparators(at)));
            if (!trustedOwner(ls.st_uid))
                return refuse(QStringLiteral("it is reached through the link %1, which belongs to "
                                             "another user (%2); a link is followed only when "
                                             "it is the running user's or the superuser's")
                                  .arg(QDir::toNativeSeparators(at), userName(ls.st_uid)));
            // Counted over the whole walk, so two links that point at each other end here at the
            // 41st step.
            if (++links > MaxLinks)
                return refuse(QStringLiteral("it is a link that leads to no file (%1)")
                                  .arg(errorText(ELOOP)));
            QByteArray target(4096, Qt::Uninitialized);
            // The empty name reads the link held open. A result that fills the buffer may have
            // been cut short, so it counts as unreadable.
            const ssize_t n = ::readlinkat(link.get(), "", target.data(), size_t(target.size()));
            if (n <= 0 || n == target.size())
                return refuse(QStringLiteral("it is a link that cannot be read: %1")
                                  .arg(QDir::toNativeSeparators(at)));
            target.truncate(n);
            if (last)
                viaFileLink = true;
            const QList<QByteArray> more = componentsOf(target);
            // Prepended from the back to keep their order: target a/b before a remaining c becomes
            // a, b, c.
            for (auto it = more.crbegin(); it != more.crend(); ++it)
                rest.prepend(*it);
            // A relative target goes on from the folder that holds the link, so dir and where stay
            // as they are.
            if (target.startsWith('/')) {
                dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                where.clear();
            }
            if (rest.isEmpty()) // a link to "/"
                return refuse(QStringLiteral("it is a link to the root of the file system"));
            continue;
        }
        if (last) {
            out.name_ = name;
            break;
        }
        // O_NOFOLLOW makes this fail if a link has taken the folder's place since the look above;
        // O_DIRECTORY does the same for a plain file.
        Fd next(
            ::openat(dir.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return unreachable(at, errno);
        dir.reset(next.release());
        where.append(QFile::decodeName(name));
    }
    out.folder_ = here();
    const QString folderWords = QDir::toNativeSeparators(out.folder_);
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0)
        return refuse(QStringLiteral("it cannot be reached (%1)").arg(errorText(errno)));
    if (!trustedOwner(st.st_uid))
        return refuse(QStringLiteral("it lies in the folder %1, which belongs to another user (%2)")
                          .arg(folderWords, userName(st.st_uid)));
    // Others who may add names to the folder may put a link where the file is to be.
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid()))
        return refuse(QStringLiteral("it lies in the folder %1, which other users may change "
                                     "(mode %2)")
                          .arg(folderWords, QString::number(st.st_mode & 07777, 8)));
    // Opened for reading where it may be: a lock and a sync need that.
    const int readable = ::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be read is handed over as its O_PATH descriptor, which still serves for
    // calls relative to it.
    out.fd_ = readable >= 0 ? readable : dir.release();
    out.state_ = State::Open;
    return out;
}

} // namespace vintora
