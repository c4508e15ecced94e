// Links the page offers to the world outside the program (an "https" page
// such as the bank-data bridge's site or the source code) open in the
// system's browser, never inside the window, and nothing else opens at all:
// a link to a local file, another scheme or an address that does not parse
// is refused, since the page's links are the only thing that asks.
//
// opens_in_browser() says whether a URI may be opened: exactly an absolute,
// encoded (printable ASCII without blanks) "https" URI with a host. open_in_browser() opens one
// that may (through GTK, which asks the desktop portal where there is one) and returns true; it
// refuses any other with a note on standard error and returns false. Call it on the GTK main
// thread.
//
// Test builds only (compiled with VK_TEST_HOOKS): when the environment
// variable VK_TEST_OPENED_LINKS names a file, no browser is started; each
// link that would open is appended there as one JSON line {"uri": ...}.
//
// Compiled into each program beside the file chooser (file_dialog.h), so it
// depends on GTK and the standard library only.
#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace vk::desktop {

bool opens_in_browser(const std::string& uri);

bool open_in_browser(GtkWindow* parent, const std::string& uri);

}  // namespace vk::desktop
