// Files dropped on the window: their paths go to the page as a "drag-drop" event; any
// other drop stays WebKit's.
#include <cstring>

#include "platform/runtime.h"

namespace vellora::platform {

using nlohmann::json;

void Runtime::on_drag_data(GdkDragContext* ctx, GtkSelectionData* data) {
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  bool uri_list = target && std::strcmp(target, "text/uri-list") == 0;
  g_free(target);
  if (!uri_list) return;
  drag_paths_.clear();
  drag_context_ = ctx;
  gchar** uris = gtk_selection_data_get_uris(data);
  bool all_files = uris && uris[0];
  for (gchar** u = uris; u && *u; ++u) {
    gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
    if (!file) {
      all_files = false;
      break;
    }
    drag_paths_.push_back(file);
    g_free(file);
  }
  g_strfreev(uris);
  if (!all_files) drag_paths_.clear();
}

gboolean Runtime::on_drag_drop(GdkDragContext* ctx, gint x, gint y, guint time) {
  if (ctx != drag_context_ || drag_paths_.empty()) return FALSE;  // WebKit handles it
  json paths = json::array();
  for (const auto& p : drag_paths_) paths.push_back(p);
  drag_paths_.clear();
  drag_context_ = nullptr;
  gtk_drag_finish(ctx, TRUE, FALSE, time);
  emit("drag-drop", {{"type", "drop"}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}});
  return TRUE;
}

}  // namespace vellora::platform
