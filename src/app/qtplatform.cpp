#include "app/qtplatform.h"

namespace vintora {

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

} // namespace vintora
