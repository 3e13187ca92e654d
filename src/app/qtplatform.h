// Which of Qt's platforms the program asks for. A Wayland compositor lets no program
// place its own window or keep it above the others, so the stored position and On Top
// would silently do nothing there; when an X server is at hand as well (XWayland), the
// program runs on X instead, unless the user chose a platform.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

namespace vintora {

// The value for QT_QPA_PLATFORM, or empty to leave Qt's own choice. "xcb;wayland": Qt
// tries X first and falls back to Wayland when no X server answers. args: the command
// line, where "-platform" is the other way to choose.
QByteArray preferredQtPlatform(const QProcessEnvironment &env, const QStringList &args);

} // namespace vintora
