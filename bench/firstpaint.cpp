/* The time from exec to the first painted window, seen from the X server: the program is
 * started here, and the server's damage reports on the root window (every pixel drawn on
 * screen, by any client) are timed from the fork. The window counts as painted at the
 * first damage of at least MINAREA pixels (its client area drawn whole), mapped at the
 * first map of a window on the root (the window manager's frame). For WATCH ms after
 * that first paint it goes on counting: whole repaints (damages of MINAREA or more) and
 * changes of the window's size, which a window that maps at its final size never shows.
 *
 * Usage: firstpaint MINAREA WATCH_MS PROGRAM [ARGS...]
 * Prints: pid map_ms paint_ms whole_paints resizes; the program is left running.
 */
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

static double ms_since(const struct timespec *t0)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (t.tv_sec - t0->tv_sec) * 1e3 + (t.tv_nsec - t0->tv_nsec) / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: firstpaint MINAREA WATCH_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const long min_area = atol(argv[1]);
    const double watch_ms = atof(argv[2]);

    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "firstpaint: no X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) {
        fprintf(stderr, "firstpaint: the X server has no DAMAGE extension\n");
        return 1;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    /* Nothing of this client's set-up may land inside the timing. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));

    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid == 0) {
        /* Its output must not hold the pipe of whoever reads ours. */
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(argv[3], argv + 3);
        _exit(127);
    }

    double map_ms = -1, paint_ms = -1;
    int whole = 0, resizes = 0;
    xcb_window_t frame = 0;
    int frame_w = 0, frame_h = 0;
    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
        const double now = ms_since(&t0);
        if (paint_ms >= 0 && now > paint_ms + watch_ms)
            break;
        if (now > 20000) {
            fprintf(stderr, "firstpaint: no window painted within 20 s\n");
            kill(pid, SIGTERM);
            return 1;
        }
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            struct timeval tv = {0, 5000};
            select(fd + 1, &fds, NULL, NULL, &tv);
            continue;
        }
        const double at = ms_since(&t0);
        const uint8_t type = e->response_type & 0x7f;
        if (type == ext->first_event + XCB_DAMAGE_NOTIFY) {
            const xcb_damage_notify_event_t *d = (const xcb_damage_notify_event_t *)e;
            if ((long)d->area.width * d->area.height >= min_area && map_ms >= 0) {
                if (paint_ms < 0)
                    paint_ms = at;
                ++whole;
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const xcb_map_notify_event_t *m = (const xcb_map_notify_event_t *)e;
            if (map_ms < 0 && !m->override_redirect) {
                map_ms = at;
                frame = m->window;
                /* The size it maps at, against which later sizes count as resizes. */
                xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, frame),
                                                                     NULL);
                if (g) {
                    frame_w = g->width;
                    frame_h = g->height;
                    free(g);
                }
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const xcb_configure_notify_event_t *n = (const xcb_configure_notify_event_t *)e;
            if (n->window == frame) {
                if (n->width != frame_w || n->height != frame_h)
                    ++resizes;
                frame_w = n->width;
                frame_h = n->height;
            }
        }
        free(e);
    }
    printf("%d %.1f %.1f %d %d\n", (int)pid, map_ms, paint_ms, whole, resizes);
    xcb_disconnect(c);
    return 0;
}
