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
  std::vector<std::optional<std::string>> files;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** u = uris; u && *u; ++u) {
    gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
    files.push_back(file ? std::optional<std::string>(file) : std::nullopt);
    g_free(file);
  }
  g_strfreev(uris);
  drop_.offer(ctx, files);
}

gboolean Runtime::on_drag_drop(GdkDragContext* ctx, gint x, gint y, guint time) {
  auto taken = drop_.take(ctx);
  if (!taken) return FALSE;  // WebKit handles it
  gtk_drag_finish(ctx, TRUE, FALSE, time);
  emit("drag-drop", {{"type", "drop"}, {"paths", *taken}, {"position", {{"x", x}, {"y", y}}}});
  return TRUE;
}

}  // namespace vellora::platform
