/*
 * Keeps a window off an X11 taskbar by adding a state to the window's own property before it is
 * mapped. An event filter on the widget catches the Show event and hands the X connection and
 * native window id to the code that edits the property. Without an X11 connection the filter
 * changes nothing.
 */
#include "desktop/taskbar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vintora {
namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0,
                                                            std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Adds the state to the window's _NET_WM_STATE unless it is there already.
void addSkipTaskbar(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, state,
                                                              XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A window without the property answers with format 0, so the search is skipped and the append
    // below creates the property.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The length comes in bytes: 8 bytes are 2 atoms.
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            if (atoms[i] == skip)
                return;
    }
    // Appending keeps the states already in the property; replacing would erase them.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 1,
                        &skip);
    xcb_flush(connection);
}

class SkipTaskbar : public QObject {
public:
    explicit SkipTaskbar(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Show comes after the native window is made and before it is mapped; every
        // showing maps it anew, and the window manager drops the state on each unmap.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            auto *window = static_cast<QWidget *>(watched);
            const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            if (x11 && x11->connection() && window->isWindow())
                addSkipTaskbar(x11->connection(), xcb_window_t(window->winId()));
        }
        // False lets the widget still receive the event.
        return false;
    }
};

} // namespace

void keepOutOfTaskbar(QWidget *window)
{
    // The window is the filter's parent and deletes it. A second call adds another filter, which
    // finds the state present and appends nothing.
    new SkipTaskbar(window);
}

} // namespace vintora
