/*
 * Picks a Qt platform from the environment and arguments, and runs the application's construction
 * under a temporary message handler. That handler queues ordinary messages for replay and turns a
 * fatal one into a plain line on stderr and exit code 1. The handler is a bare function, so it
 * reaches the queue and the arguments through two file-level pointers, set only during that call.
 */
#include "app/qtplatform.h"

#include <QGuiApplication>
#include <QList>

#include <cstdio>
#include <cstdlib>

namespace vintora {

// An empty result states no preference. With WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 the result
// is "xcb;wayland", which Qt tries in order; without DISPLAY it is empty.
QByteArray preferredQtPlatform(const QProcessEnvironment &env, const QStringList &args)
{
    if (!env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()
        || args.contains(QStringLiteral("-platform")))
        return {};
    const bool wayland = !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
                         || env.value(QStringLiteral("XDG_SESSION_TYPE"))
                                == QStringLiteral("wayland");
    const bool x11 = !env.value(QStringLiteral("DISPLAY")).isEmpty();
    return wayland && x11 ? QByteArrayLiteral("xcb;wayland") : QByteArray();
}

QString noPlatformMessage(const QProcessEnvironment &env, const QStringList &args)
{
    QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    // An argument overrides the environment and the last one wins; a flag at the very end has no
    // value and is passed over.
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == u"-platform" || args[i] == u"--platform")
            platform = args[i + 1];
    if (platform.isEmpty())
        platform = QStringLiteral("xcb");
    const auto shown = [&env](const char *name) {
        const QString v = env.value(QString::fromLatin1(name));
        return QString::fromLatin1(name)
               + (v.isEmpty() ? QStringLiteral(" unset") : QStringLiteral("=") + v);
    };
    // One arg() call fills all three places in a single pass, so a "%1" inside a variable's value
    // is not substituted again.
    return QStringLiteral("zelq: cannot open a window: no Qt platform of \"%1\" starts (%2, "
                          "%3; Wayland needs the package qt6-wayland)\n")
        .arg(platform, shown("DISPLAY"), shown("WAYLAND_DISPLAY"));
}

namespace {

struct HeldMessage {
    QtMsgType type;
    // Copies, since the context's pointers need not outlive the handler's call.
    QByteArray file, function, category;
    int line;
    QString text;
};

QList<HeldMessage> *heldMessages = nullptr;
const QStringList *startArgs = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt's only fatal message while it starts is that no platform could.
        const QByteArray line =
            noPlatformMessage(QProcessEnvironment::systemEnvironment(), *startArgs).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        // Skips destructors and exit handlers, hence the flush by hand before it.
        std::_Exit(1);
    }
    heldMessages->append({type, QByteArray(context.file), QByteArray(context.function),
                          QByteArray(context.category), context.line, text});
}

} // namespace

void startWithPlatformCheck(const std::function<void()> &makeApplication, const QStringList &args)
{
    QList<HeldMessage> held;
    heldMessages = &held;
    startArgs = &args;
    const QtMessageHandler before = qInstallMessageHandler(holdMessage);
    makeApplication();
    // Must precede the replay: qt_message_output calls the installed handler, which would append
    // to the list being walked.
    qInstallMessageHandler(before);
    heldMessages = nullptr;
    startArgs = nullptr;
    for (const HeldMessage &m : held) {
        // A null pointer was held as a null array and goes back as null, not as "".
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("ZELQ"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZELQ"));
    QGuiApplication::setDesktopFileName(QStringLiteral(VINTORA_DESKTOP_ID));
}

// set_ records that the variable was absent, so the destructor removes only what was put here and
// a user's own value stays.
SocketPaints::SocketPaints() : set_(!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
{
    if (set_)
        qputenv("QT_XCB_NO_MITSHM", "1");
}

SocketPaints::~SocketPaints()
{
    if (set_)
        qunsetenv("QT_XCB_NO_MITSHM");
}

} // namespace vintora
