// The floor for the start-up benchmark: the smallest WebKitGTK program that loads an
// empty page from memory and answers one page call through a script message handler.
// It writes the wall-clock time (ms since 1970) of that first answer to the file named
// by its first argument, then keeps running until killed. A second argument "off" draws
// without compositing, as Vellora does where the GL renders in software.
//   startup_floor READY_FILE [off]
//   startup_floor --compositing   prints "on" or "off": what Vellora's policy chooses here
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/runtime.h"

static const char* ready_file = nullptr;

static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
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
  ready_file = argv[1];
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-with-reply-received::floor", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor", nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  if (argc > 2 && std::strcmp(argv[2], "off") == 0)
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1200, 800);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body><script>"
                            "window.webkit.messageHandlers.floor.postMessage({cmd:'ping'});"
                            "</script></body></html>",
                            "about:blank");
  gtk_main();
  return 0;
}
