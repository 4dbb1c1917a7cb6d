// Test tool: a small window at X,Y that offers the given paths as a file drag
// (text/uri-list), so a test can drag real files onto the program with xdotool.
//   drag_source X Y PATH...    prints "ready" once the window is shown.
#include <gtk/gtk.h>
#include <cstdio>
#include <cstdlib>

static char** uris;

static void on_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* d, guint info, guint t,
                   gpointer p) {
  gtk_selection_data_set_uris(d, uris);
}

static gboolean on_mapped(gpointer p) {
  printf("ready\n");
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s X Y PATH...\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  uris = g_new0(char*, argc - 2);  // NULL-terminated
  for (int i = 3; i < argc; i++) uris[i - 3] = g_filename_to_uri(argv[i], nullptr, nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 200);
  gtk_window_move(GTK_WINDOW(win), atoi(argv[1]), atoi(argv[2]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(win), area);
  GtkTargetEntry target = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_get), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  g_timeout_add(300, on_mapped, nullptr);
  gtk_main();
  return 0;
}
