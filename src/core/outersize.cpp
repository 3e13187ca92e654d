#include "core/outersize.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace vintora {
namespace {

// Long enough for a window manager that answers at all; one that does not costs this
// once, at the first showing.
constexpr int FrameAnswerMs = 200;

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

Reply property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type,
               std::uint32_t length)
{
    return Reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, length), nullptr),
        &std::free);
}

bool supportedByWindowManager(xcb_connection_t *c, xcb_window_t root, xcb_atom_t atom)
{
    const Reply r = property(c, root, internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    if (!r || r->format != 32 || r->type != XCB_ATOM_ATOM)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
    const int count = xcb_get_property_value_length(r.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

xcb_connection_t *x11Connection()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom) as the window manager last
// set it.
std::optional<QMargins> frameExtents(xcb_connection_t *c, xcb_window_t w, xcb_atom_t extents)
{
    const Reply r = property(c, w, extents, XCB_ATOM_CARDINAL, 4);
    if (!r || r->format != 32 || r->type != XCB_ATOM_CARDINAL
        || xcb_get_property_value_length(r.get()) != 4 * int(sizeof(std::uint32_t)))
        return std::nullopt;
    const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// The frame the window manager will draw around a window not yet mapped: asked for with
// _NET_REQUEST_FRAME_EXTENTS, answered in the window's _NET_FRAME_EXTENTS (left, right,
// top, bottom). nullopt off X11, without a window manager that offers it, or without an
// answer in time.
std::optional<QMargins> requestFrameExtents(QWidget *window)
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE
        || !supportedByWindowManager(c, root, request))
        return std::nullopt;
    // The native window, made now and not mapped, is what the window manager is asked about.
    const auto w = xcb_window_t(window->winId());

    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);

    // Qt's event loop holds the connection's events, so the answer is read, not awaited.
    QElapsedTimer waited;
    waited.start();
    do {
        if (const auto frame = frameExtents(c, w, extents))
            return frame;
        QThread::usleep(500);
    } while (waited.elapsed() < FrameAnswerMs);
    return std::nullopt;
}

} // namespace

FixedOuterSize::FixedOuterSize(QWidget *window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
}

void FixedOuterSize::setOuterSize(QSize outer, QSize leastClient)
{
    outer_ = outer;
    least_ = leastClient;
    apply();
}

bool FixedOuterSize::learnFrame()
{
    if (window_->isVisible())
        return false;
    const auto frame = requestFrameExtents(window_);
    if (!frame)
        return false;
    extentsAtom_ = internAtom(x11Connection(), "_NET_FRAME_EXTENTS");
    applyFrame(*frame);
    if (corner_)
        moveOuter(*corner_);
    return true;
}

void FixedOuterSize::moveOuter(QPoint corner)
{
    corner_ = corner;
    // Once the native window exists, move() counts from the frame Qt knows, which may
    // still be none; the client area is placed inside the frame learned instead.
    if (extentsAtom_ != 0 && !window_->isVisible())
        window_->setGeometry(
            QRect(corner + QPoint(applied_.left(), applied_.top()), window_->size()));
    else
        window_->move(corner);
}

QMargins FixedOuterSize::currentFrame() const
{
    const QWindow *handle = window_->windowHandle();
    if (!handle)
        return {};
    // Qt may hold margins it read before the window manager had answered; the window
    // manager's own record is the one to go by once it has answered.
    if (extentsAtom_ != 0)
        if (const auto frame = frameExtents(x11Connection(), xcb_window_t(window_->winId()),
                                            xcb_atom_t(extentsAtom_)))
            return *frame;
    return handle->frameMargins();
}

void FixedOuterSize::apply()
{
    applyFrame(currentFrame());
}

void FixedOuterSize::applyFrame(QMargins frame)
{
    applied_ = frame;
    window_->setFixedSize(
        std::max(outer_.width() - frame.left() - frame.right(), least_.width()),
        std::max(outer_.height() - frame.top() - frame.bottom(), least_.height()));
}

bool FixedOuterSize::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
        if (outer_.isValid() && window_->windowHandle() && currentFrame() != applied_)
            apply();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vintora
