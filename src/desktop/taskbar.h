// Keeps a top-level window out of the desktop's task bar. Under X11 that is the EWMH
// state _NET_WM_STATE_SKIP_TASKBAR, which a client sets on its window before mapping
// it (Qt adds its own states to the ones it finds there). Other platforms have no such
// hint; there the window is left as it is.
#pragma once

class QWidget;

namespace vintora {

void keepOutOfTaskbar(QWidget *window);

} // namespace vintora
