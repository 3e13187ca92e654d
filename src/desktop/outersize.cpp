#include "desktop/outersize.h"

#include "core/twips.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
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
// How often, and how many times at most, a window asked to show is looked at until it
// is mapped.
constexpr int MapWatchMs = 250;
constexpr int MapWatchTimes = 120;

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
    if (x11Connection())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

FixedOuterSize::~FixedOuterSize()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

QSize clientSizeUnder(QSize outer, QMargins frame, QSize leastClient)
{
    return {std::max(outer.width() - frame.left() - frame.right(), leastClient.width()),
            std::max(outer.height() - frame.top() - frame.bottom(), leastClient.height())};
}

bool FixedOuterSize::platformKnowsPlace()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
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
    frameLearned_ = frame.has_value();
    if (frame)
        applyFrame(*frame);
    // Last, since a change of size afterwards would count the place from the client
    // area again.
    if (corner_)
        moveOuter(*corner_);
    return frame.has_value();
}

void FixedOuterSize::moveOuter(QPoint corner)
{
    corner_ = corner;
    if (!window_->internalWinId() || window_->isVisible()) {
        window_->move(corner);
        return;
    }
    // Once the native window exists, move() counts from the frame Qt knows, which may
    // still be none, or one a window manager still starting gave after learnFrame()
    // stopped waiting: the client area is placed inside the frame learned, or at the
    // corner itself when none was.
    const QPoint offset = frameLearned_ ? frameOffset(applied_) : QPoint();
    window_->setGeometry(QRect(corner + offset, window_->size()));
}

QPoint FixedOuterSize::frameOffset(QMargins frame) const
{
    // The frame is in the screen's pixels, the place in logical ones; the same rounding
    // places the window and reads its place back, so that nothing creeps run after run.
    const QWindow *handle = window_->windowHandle();
    const qreal ratio = handle ? handle->devicePixelRatio() : 1.0;
    return {qRound(frame.left() / ratio), qRound(frame.top() / ratio)};
}

QPoint FixedOuterSize::outerCornerTwips() const
{
    const QWindow *handle = window_->windowHandle();
    const QPoint corner = handle && x11Connection()
                              ? window_->geometry().topLeft() - frameOffset(currentFrame())
                              : window_->frameGeometry().topLeft();
    return {pixelsToTwips(corner.x()), pixelsToTwips(corner.y())};
}

QMargins FixedOuterSize::currentFrame() const
{
    const QWindow *handle = window_->windowHandle();
    if (!handle)
        return {};
    xcb_connection_t *c = x11Connection();
    if (!c)
        return handle->frameMargins();
    // The window manager's own record, in the screen's pixels; Qt may hold margins it
    // read before the window manager had answered.
    if (extentsAtom_ == 0)
        extentsAtom_ = internAtom(c, "_NET_FRAME_EXTENTS");
    if (const auto frame = frameExtents(c, xcb_window_t(window_->internalWinId()),
                                        xcb_atom_t(extentsAtom_)))
        return *frame;
    // A window manager that keeps no record: Qt's margins, back in the screen's pixels.
    const QMargins m = handle->frameMargins();
    const qreal r = handle->devicePixelRatio();
    return QMargins(qRound(m.left() * r), qRound(m.top() * r), qRound(m.right() * r),
                    qRound(m.bottom() * r));
}

void FixedOuterSize::apply()
{
    applyFrame(currentFrame());
}

void FixedOuterSize::applyFrame(QMargins frame)
{
    applied_ = frame;
    window_->setFixedSize(clientSizeUnder(outer_, frame, least_));
}

bool FixedOuterSize::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        watchMapping();
        // Shown with no frame known: a window manager that takes the window over later
        // may place it by its own rules, as one still starting does.
        placeWhenFramed_ = !frameLearned_ && corner_.has_value();
        shownAt_ = window_->geometry().topLeft();
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
        if (outer_.isValid() && window_->windowHandle() && currentFrame() != applied_)
            apply();
        if (placeWhenFramed_ && !applied_.isNull() && window_->isVisible())
            placeOnceFramed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FixedOuterSize::placeOnceFramed()
{
    // Once, before anyone could have moved the window: the place the program gave it,
    // where the window manager that now frames it moved it away. One that framed it
    // where it showed moved nothing, and the window stays.
    placeWhenFramed_ = false;
    if (window_->geometry().topLeft() == shownAt_)
        return;
    const QPoint offset = frameOffset(applied_);
    if (window_->geometry().topLeft() - offset != *corner_)
        window_->setGeometry(QRect(*corner_ + offset, window_->size()));
}

bool FixedOuterSize::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !window_->internalWinId())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const auto self = xcb_window_t(window_->internalWinId());
    switch (event->response_type & 0x7f) {
    case XCB_UNMAP_NOTIFY:
        // A window manager that ends gives its windows back unmapped, or one that starts
        // takes them over: the window is seen to again.
        if (reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == self)
            watchMapping();
        break;
    case XCB_REPARENT_NOTIFY:
        if (reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window == self)
            watchMapping();
        break;
    default:
        break;
    }
    return false;
}

void FixedOuterSize::watchMapping()
{
    if (!x11Connection())
        return;
    if (!mapWatch_) {
        mapWatch_ = new QTimer(this);
        mapWatch_->setInterval(MapWatchMs);
        connect(mapWatch_, &QTimer::timeout, this, &FixedOuterSize::keepMapped);
    }
    mapWatches_ = 0;
    mapWatch_->start();
}

void FixedOuterSize::keepMapped()
{
    xcb_connection_t *c = x11Connection();
    const auto w = xcb_window_t(window_->internalWinId());
    // Minimised or hidden by the program itself: nothing to see to.
    if (!c || !w || !window_->isVisible() || window_->isMinimized()
        || ++mapWatches_ > MapWatchTimes) {
        mapWatch_->stop();
        return;
    }
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    if (!attributes)
        return;
    if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        mapWatch_->stop();
        return;
    }
    // A window manager that manages the window records its state (WM_STATE), iconic
    // included; a window that it never took on has none. A window manager that was
    // still starting when the window asked to be mapped may have dropped the request:
    // it is made again, which maps the window at once where there is none.
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    const Reply state = vintora::property(c, w, wmState, wmState, 2);
    if (state && state->type == wmState && xcb_get_property_value_length(state.get()) > 0)
        return;
    xcb_map_window(c, w);
    xcb_flush(c);
}

} // namespace vintora
