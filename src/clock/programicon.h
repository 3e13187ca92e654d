#pragma once

#include <QIcon>

namespace vintora {

// The program's icon, the one its menu entry shows: the icon theme's, and where no theme
// has it (a program not installed), the same drawing compiled in, every size of it.
QIcon programIcon();

} // namespace vintora
