// Which of Qt's platforms the program asks for. A Wayland compositor lets no program
// place its own window or keep it above the others, so the stored position and On Top
// would silently do nothing there; when an X server is at hand as well (XWayland), the
// program runs on X instead, unless the user chose a platform.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

namespace vintora {

// The value for QT_QPA_PLATFORM, or empty to leave Qt's own choice. "xcb;wayland": Qt
// tries X first and falls back to Wayland when no X server answers. args: the command
// line, where "-platform" is the other way to choose.
QByteArray preferredQtPlatform(const QProcessEnvironment &env, const QStringList &args);

// The one line on standard error when no platform starts: which was tried, and the
// display variables it had, rather than Qt's page of plugin names and an abort.
QString noPlatformMessage(const QProcessEnvironment &env, const QStringList &args);

// Runs makeApplication (which constructs the QApplication) with Qt's messages held
// back; when Qt finds no platform that starts, prints noPlatformMessage() and ends
// the process with status 1. Otherwise the held messages are passed on as they came.
void startWithPlatformCheck(const std::function<void()> &makeApplication, const QStringList &args);

// While it lives, Qt's xcb platform is told to paint over the X socket, not through
// shared memory: a repaint through shared memory makes Qt wait for the server at the
// next one, a round trip each second that wakes both of Qt's threads when nothing else
// would, and the few pixels a tick changes go as fast over the socket. Made around the
// QApplication's construction, which reads the setting once; a setting of the user's own
// stands, and the programs started later (the editor) get the environment as it was.
class SocketPaints {
public:
    SocketPaints();
    ~SocketPaints();
    SocketPaints(const SocketPaints &) = delete;
    SocketPaints &operator=(const SocketPaints &) = delete;

private:
    bool set_ = false;
};

// The application's names: its settings' folder and file, and the desktop entry's id,
// by which a Wayland compositor ties the window to its menu entry and icon.
void nameApplication();

} // namespace vintora
