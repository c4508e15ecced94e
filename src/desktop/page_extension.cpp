// The program's extension of the web process: it receives a large reply's
// text as a sealed memory file from the program (reply_file.h) and gives it
// to the page's bridge as a string made straight from the file's pages.
//
// It acts only for the program's own page (the URI prefixes the program
// passes at start-up), takes a file only from the program's own message
// (WebKit delivers a page's user messages from the UI process alone), and
// defines nothing the page can call: the page sees a buffer it asked for,
// nothing of files, descriptors or the program.
//
// Built as a module of its own, on GLib and WebKit's web-process library
// only (and the message names it shares with the program, and base's
// descriptor owner, base/file.h); WebKit loads it from the folder the
// program names.
#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "desktop/page_messages.h"

namespace {

using vk::desktop::page_messages::kCollect;
using vk::desktop::page_messages::kHello;
using vk::desktop::page_messages::kReply;
using vk::desktop::page_messages::kReplyFileSeals;
// The bridge's failure envelope for a text that came but cannot be read.
constexpr const char* kUnreadable = R"({"ok":false,"error":"The reply could not be read."})";

std::vector<std::string>* own_prefixes = nullptr;

bool own_page(WebKitWebPage* page) {
  const char* uri = webkit_web_page_get_uri(page);
  if (!uri || !own_prefixes) return false;
  for (const auto& prefix : *own_prefixes)
    if (std::strncmp(uri, prefix.c_str(), prefix.size()) == 0) return true;
  return false;
}

// Whether the file is what the program sends: sealed whole, of the length
// the message says.
bool is_reply_file(int fd, guint64 size) {
  struct stat st {};
  return size > 0 && ::fcntl(fd, F_GET_SEALS) == kReplyFileSeals && ::fstat(fd, &st) == 0 &&
         static_cast<guint64>(st.st_size) == size;
}

// The text as a string of the page's world, made straight from the file's
// pages (shared with the program, mapped here read-only) in one pass; null
// where they cannot be mapped. (The engine would not take a buffer over
// memory it did not allocate itself: in the web process that would lower
// its guard of typed arrays' memory.)
JSCValue* read_reply(JSCContext* context, int fd, guint64 size) {
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  GBytes* bytes = g_bytes_new_static(data, size);
  JSCValue* text = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  ::munmap(data, size);
  return text;
}

// Hands the text to the bridge's arrival function in the page's world.
void deliver(JSCContext* context, guint64 id, JSCValue* text) {
  JSCValue* ipc = jsc_context_get_value(context, "__VK_IPC__");
  JSCValue* arrive =
      jsc_value_is_object(ipc) ? jsc_value_object_get_property(ipc, "arrive") : nullptr;
  if (arrive && jsc_value_is_function(arrive)) {
    JSCValue* result = jsc_value_function_call(arrive, G_TYPE_DOUBLE, static_cast<double>(id),
                                               JSC_TYPE_VALUE, text, G_TYPE_NONE);
    if (result) g_object_unref(result);
  }
  jsc_context_clear_exception(context);
  if (arrive) g_object_unref(arrive);
  g_object_unref(ipc);
}

// The program's word that the page is at rest after a large reply
// (application.cpp): one full collection of the page's garbage, on this
// thread. The engine exports the call without declaring it; where it is
// missing nothing is collected.
void collect_page_garbage(WebKitWebPage* page) {
  using Collect = void (*)(JSContextRef);
  static const auto collect =
      reinterpret_cast<Collect>(::dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  if (!collect) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context =
      webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) collect(context);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kCollect) == 0) {
    if (own_page(page)) collect_page_garbage(page);
    return TRUE;
  }
  if (std::strcmp(webkit_user_message_get_name(message), kReply) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!own_page(page) || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(tt)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1)
    return TRUE;
  guint64 id = 0;
  guint64 size = 0;
  g_variant_get(params, "(tt)", &id, &size);
  vk::base::Fd fd(g_unix_fd_list_get(fds, 0, nullptr));  // a duplicate of ours
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCContext* context = webkit_frame_get_js_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCValue* text =
      fd && is_reply_file(fd.get(), size) ? read_reply(context, fd.get(), size) : nullptr;
  // The program has already answered the call with the text's number: a text
  // that cannot be read is answered as a failure, so the call never waits.
  if (!text) text = jsc_value_new_string(context, kUnreadable);
  deliver(context, id, text);
  g_object_unref(text);
  g_object_unref(context);
  fd.reset();
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kHello, nullptr), nullptr,
                                       nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  if (!data || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING_ARRAY))
    return;
  own_prefixes = new std::vector<std::string>();
  gsize n = 0;
  const gchar** prefixes = g_variant_get_strv(const_cast<GVariant*>(data), &n);
  for (gsize i = 0; i < n; ++i)
    if (prefixes[i] && *prefixes[i]) own_prefixes->emplace_back(prefixes[i]);
  g_free(prefixes);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
