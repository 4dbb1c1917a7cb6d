// The floor for the start-up benchmark: the smallest WebKitGTK program that loads an
// empty page from memory and answers one page call through a script message handler.
// It writes the wall-clock time (ms since 1970) of that first answer to the file named
// by its first argument, then keeps running until killed. A second argument "off" draws
// without compositing, as Vellora does where the GL renders in software.
//   startup_floor READY_FILE [off]
//   startup_floor --compositing   prints "on" or "off": what Vellora's policy chooses here
// Also the floor of the heavy-notes benchmark (heavy_notes.mjs): a bare page loaded from
// PAGE_URI that draws with one library and posts its figures once; they are written as
// JSON to OUT_FILE and the program ends.
//   startup_floor --page PAGE_URI OUT_FILE [off]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/runtime.h"

static const char* ready_file = nullptr;
static const char* out_file = nullptr;

static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (out_file) {
    char* json = jsc_value_to_json(value, 0);
    if (FILE* f = std::fopen(out_file, "w")) {
      std::fputs(json ? json : "null", f);
      std::fclose(f);
    }
    g_free(json);
    gtk_main_quit();
    return TRUE;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (FILE* f = std::fopen(ready_file, "w")) {
    std::fprintf(f, "%lld\n", static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    std::fclose(f);
  }
  return TRUE;
}

// Vellora's own decision for this display, asked once before the timed runs so that
// the floor draws the same way without paying for the question.
static int print_compositing() {
  const std::string renderer = vellora::platform::gl_renderer();
  const bool on =
      vellora::platform::compositing_wanted(renderer, std::getenv("VELLORA_COMPOSITING"));
  std::printf("%s %s\n", on ? "on" : "off", renderer.empty() ? "(no GL)" : renderer.c_str());
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(nullptr, nullptr);
  if (std::strcmp(argv[1], "--compositing") == 0) return print_compositing();
  const bool page = std::strcmp(argv[1], "--page") == 0;
  if (page && argc < 4) return 2;
  const char* mode = page ? (argc > 4 ? argv[4] : nullptr) : (argc > 2 ? argv[2] : nullptr);
  if (page)
    out_file = argv[3];
  else
    ready_file = argv[1];
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-with-reply-received::floor", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor", nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (mode && std::strcmp(mode, "off") == 0)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1200, 800);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  if (page) {
    // The page's scripts lie beside it.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><html><body><script>"
                              "window.webkit.messageHandlers.floor.postMessage({cmd:'ping'});"
                              "</script></body></html>",
                              "about:blank");
  }
  gtk_main();
  return 0;
}
