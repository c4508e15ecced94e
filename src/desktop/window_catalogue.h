// The catalogue rows of the commands the window answers itself (its
// plugins: events, the window, the file dialogs, the HTTP client). The
// bridge installs a plugin command only under a name these rows hold, so
// none can be added without its row. Free of GTK, so that tests and tools
// can read it without a display.
#pragma once

#include "commands/catalogue_row.h"

namespace vk::desktop {

// Every window command, road Window; none changes the budget.
const commands::Catalogue& window_catalogue();

}  // namespace vk::desktop
