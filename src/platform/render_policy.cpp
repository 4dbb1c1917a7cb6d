// How the web view draws: composited on the GPU, or on the plain drawing path when the
// only GL there is renders in software.
#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "platform/runtime.h"

namespace vellora::platform {

bool compositing_wanted(std::string_view renderer, const char* setting) {
  if (setting && std::strcmp(setting, "on") == 0) return true;
  if (setting && std::strcmp(setting, "off") == 0) return false;
  if (renderer.empty()) return false;
  const std::string name = base::ascii_lower(renderer);
  static constexpr std::array kSoftware{"llvmpipe", "softpipe", "swrast",
                                        "software", "lavapipe", "swiftshader"};
  return std::none_of(kSoftware.begin(), kSoftware.end(),
                      [&](const char* s) { return name.find(s) != std::string::npos; });
}

// Asked on a window of its own: a GDK window that has made a GL context paints through
// GL from then on, which under a software GL costs the main thread tens of milliseconds
// a frame, time the page's loads and answers wait for.
std::string gl_renderer() {
  GtkWidget* probe = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_widget_realize(probe);
  std::string name;
  if (GdkWindow* w = gtk_widget_get_window(probe)) {
    GError* e = nullptr;
    GdkGLContext* gl = gdk_window_create_gl_context(w, &e);
    if (gl && gdk_gl_context_realize(gl, &e)) {
      gdk_gl_context_make_current(gl);
      if (const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) name = s;
      gdk_gl_context_clear_current();
    }
    g_clear_error(&e);
    if (gl) g_object_unref(gl);
  }
  gtk_widget_destroy(probe);
  return name;
}

}  // namespace vellora::platform
