#pragma once

#include <QIcon>

namespace vintora {

// The program's icon: a face of the program's own drawing at ten past ten.
QIcon programIcon();

} // namespace vintora
