// The framework's services: process control, native dialogs, the opener and the
// command line.
#include <iterator>

#include "base/json_text.h"
#include "platform/runtime.h"

namespace vellora::platform {

using base::json_text;
using nlohmann::json;

namespace {

// Reads a string member of a JSON object. A missing key or a non-string value gives an empty
// string, so callers test for emptiness rather than presence.
std::string str(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ---- dialogs ---------------------------------------------------------------------

void file_dialog(const std::string& kind, const json& options, ReplyPtr reply) {
  Runtime& rt = runtime();
  // A save dialog ignores "directory" and "multiple" and always picks one file: {"multiple": true}
  // with kind "save" leaves multiple false.
  bool save = kind == "save";
  bool directory = !save && options.value("directory", false);
  bool multiple = !save && options.value("multiple", false);
  std::string title = str(options, "title");
  // The call is logged when the run names a dialog log. When dialogs are scripted, the scripted
  // value answers the call and no native dialog opens; once the script runs out, that value is
  // null. When dialogs are not scripted, the real dialog is shown.
  if (TestHooks* hooks = rt.test_hooks()) {
    hooks->log(TestHooks::Log::Dialog, {{"kind", kind},
                                        {"title", title.empty() ? json() : json(title)},
                                        {"message", nullptr},
                                        {"options", options}});
    if (auto answer = hooks->next_dialog_answer()) return reply->resolve(json_text(*answer));
  }

  // Save wins over directory, and directory wins over a plain open.
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* d = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                        rt.window(), action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(d);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  std::string def = str(options, "defaultPath");
  if (!def.empty()) {
    // An existing folder becomes the current folder. Otherwise the parent becomes the current
    // folder only if the path is absolute and the parent exists. A save proposes the last
    // component as the name, and an open preselects the file only if it exists. Example: save with
    // "/tmp/report.txt" opens in /tmp with the name report.txt.
    if (g_file_test(def.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, def.c_str());
    } else {
      gchar* dir = g_path_get_dirname(def.c_str());
      gchar* base = g_path_get_basename(def.c_str());
      if (g_path_is_absolute(def.c_str()) && g_file_test(dir, G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, dir);
      if (save)
        gtk_file_chooser_set_current_name(chooser, base);
      else if (g_file_test(def.c_str(), G_FILE_TEST_EXISTS))
        gtk_file_chooser_set_filename(chooser, def.c_str());
      // g_path_get_dirname and g_path_get_basename return new strings; both are freed whichever
      // branch ran.
      g_free(dir);
      g_free(base);
    }
  }
  auto filters = options.find("filters");
  if (filters != options.end() && filters->is_array()) {
    // Each object in "filters" becomes one chooser filter, and non-objects are skipped. Each
    // string extension such as "png" becomes the pattern "*.png". A filter without extensions or a
    // name is still added, with an empty name.
    for (const auto& f : *filters) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, str(f, "name").c_str());
      auto exts = f.find("extensions");
      if (exts != f.end() && exts->is_array())
        for (const auto& e : *exts)
          if (e.is_string())
            gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  // Carries the reply and the multiple flag to the response handler. It is heap-allocated and
  // deleted by the destroy notify of this signal connection, not by the handler.
  struct Pending {
    ReplyPtr reply;
    bool multiple;
  };
  g_signal_connect_data(
      d, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer p) {
        auto* pending = static_cast<Pending*>(p);
        // Only an accepted response reads the filenames; a cancelled or closed dialog yields an
        // empty list.
        GSList* files = response == GTK_RESPONSE_ACCEPT
                            ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog))
                            : nullptr;
        guarded("a file dialog", [&] {
          json answer;
          json list = json::array();
          for (GSList* l = files; l; l = l->next) list.push_back(static_cast<char*>(l->data));
          // Multiple and accepted answers an array of paths. Otherwise the answer is the first
          // path, or null when there is none. Example: a single open choosing /a answers "/a", and
          // a cancel answers null.
          if (pending->multiple && response == GTK_RESPONSE_ACCEPT)
            answer = list;
          else if (!list.empty())
            answer = list[0];
          pending->reply->resolve(json_text(answer));
        });
        // A reply not given above rejects when the dialog's data goes.
        g_slist_free_full(files, g_free);
        // Releases the reference gtk_file_chooser_native_new returned, once the response has been
        // handled.
        g_object_unref(dialog);
      }),
      new Pending{std::move(reply), multiple},
      [](gpointer p, GClosure*) { delete static_cast<Pending*>(p); }, GConnectFlags(0));
  // The function returns right after showing; the reply is settled later, from the response
  // handler.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
}

// The page's value for a dialog's response. A question (ask) has three outcomes: Yes,
// No, and dismissed (Escape, the window closed), which is null so that a caller guarding
// unsaved text can tell "keep it" from "drop it". Confirm keeps two: anything but OK is
// Cancel.
const char* question_answer(const std::string& kind, gint response) {
  // A message has no outcome to report, so it is always null. For ask, GTK_RESPONSE_DELETE_EVENT
  // gives "null"; for confirm, the same response gives "false".
  if (kind == "message") return "null";
  if (kind == "ask")
    return response == GTK_RESPONSE_YES ? "true" : response == GTK_RESPONSE_NO ? "false" : "null";
  return response == GTK_RESPONSE_OK ? "true" : "false";
}

void message_dialog(const std::string& kind, const json& args, ReplyPtr reply) {
  Runtime& rt = runtime();
  std::string text = str(args, "message");
  std::string title = str(args, "title");
  std::string level = str(args, "kind");
  std::string ok = str(args, "okLabel");
  std::string cancel = str(args, "cancelLabel");
  // Only kind, okLabel and cancelLabel go into the logged options, copied as given even when they
  // are not strings.
  json options = json::object();
  for (const char* k : {"kind", "okLabel", "cancelLabel"})
    if (args.contains(k)) options[k] = args[k];
  if (TestHooks* hooks = rt.test_hooks()) {
    hooks->log(TestHooks::Log::Dialog, {{"kind", kind},
                                        {"title", title.empty() ? json() : json(title)},
                                        {"message", text},
                                        {"options", options}});
    // Scripted answers map as follows: a message is always null, and an ask with a non-boolean
    // answer is null. Otherwise the answer is true only for a boolean true. Example: a confirm
    // scripted with null answers "false"; an ask scripted with the string "yes" answers "null".
    if (auto answer = hooks->next_dialog_answer()) {
      if (kind == "message") return reply->resolve("null");
      // A scripted null is a dismissed question; confirm has no such outcome.
      if (kind == "ask" && !answer->is_boolean()) return reply->resolve("null");
      return reply->resolve(answer->is_boolean() && answer->get<bool>() ? "true" : "false");
    }
  }

  // The "kind" argument's level (error or warning) picks the icon. Without one, a message is
  // informational and a question gets the question icon.
  GtkMessageType type = level == "error"     ? GTK_MESSAGE_ERROR
                        : level == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "message"  ? GTK_MESSAGE_INFO
                                             : GTK_MESSAGE_QUESTION;
  // The "%s" format keeps any '%' in the message text from being read as a directive.
  GtkWidget* d = gtk_message_dialog_new(
      rt.window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d),
                       title.empty() ? rt.context().config.product_name.c_str() : title.c_str());
  // The negative button is added first and the affirmative one is the default response. Labels
  // fall back to No/Yes and Cancel/OK.
  if (kind == "ask") {
    gtk_dialog_add_button(GTK_DIALOG(d), cancel.empty() ? "No" : cancel.c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(d), ok.empty() ? "Yes" : ok.c_str(), GTK_RESPONSE_YES);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_YES);
  } else if (kind == "confirm") {
    gtk_dialog_add_button(GTK_DIALOG(d), cancel.empty() ? "Cancel" : cancel.c_str(),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(d), ok.empty() ? "OK" : ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(d), ok.empty() ? "OK" : ok.c_str(), GTK_RESPONSE_OK);
  }
  struct Pending {
    ReplyPtr reply;
    std::string kind;
  };
  bool question = kind != "message";
  // Every kind except message sets question_shown(true) here. The response handler clears it, so
  // each ask or confirm dialog sets and clears it exactly once.
  if (question) rt.question_shown(true);
  g_signal_connect_data(
      d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer p) {
        auto* pending = static_cast<Pending*>(p);
        if (pending->kind != "message") runtime().question_shown(false);
        guarded("a message dialog",
                [&] { pending->reply->resolve(question_answer(pending->kind, response)); });
        // Destroying the dialog ends it; Pending is freed by the connection's destroy notify.
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      new Pending{std::move(reply), kind},
      [](gpointer p, GClosure*) { delete static_cast<Pending*>(p); }, GConnectFlags(0));
  gtk_widget_show_all(d);
}

// ---- opener --------------------------------------------------------------------

void launch(const std::string& uri, ReplyPtr reply) {
  Runtime& rt = runtime();
  // When the run names an opener log, the address is only logged and answered null. With no opener
  // log, log returns false and the address is really launched, even under test hooks.
  if (TestHooks* hooks = rt.test_hooks();
      hooks && hooks->log(TestHooks::Log::Opener, {{"url", uri}}))
    return reply->resolve("null");
  GError* err = nullptr;
  // The system's handler for the address; never a shell.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    // Falls back to a fixed text when GIO reports failure without an error.
    std::string msg = err ? err->message : "failed to open";
    if (err) g_error_free(err);
    return reply->reject(msg);
  }
  reply->resolve("null");
}

}  // namespace

Service process_service() {
  return {"process", [](Host&) {
            CommandTable t;
            t["exit"] = [](const json& a, ReplyPtr r) {
              // Only an integer "code" is used: {"code": 2} exits with 2, while {"code": 2.5} or
              // {"code": "3"} exits with 0.
              int code =
                  a.contains("code") && a["code"].is_number_integer() ? a["code"].get<int>() : 0;
              // The reply is resolved first, and the quit goes through Runtime::post rather than
              // running inside the command.
              r->resolve("null");
              Runtime::post([code] { runtime().quit(code); });
            };
            t["restart"] = [](const json&, ReplyPtr r) {
              r->resolve("null");
              Runtime::post([] { runtime().restart(); });
            };
            return t;
          }};
}

Service dialog_service() {
  return {"dialog", [](Host&) {
            CommandTable t;
            for (const char* kind : {"open", "save"}) {
              std::string k = kind;
              t[k] = [k](const json& a, ReplyPtr r) {
                // A missing or non-object "options" becomes an empty object, so file_dialog always
                // reads from an object.
                json options = a.contains("options") && a["options"].is_object() ? a["options"]
                                                                                 : json::object();
                file_dialog(k, options, std::move(r));
              };
            }
            for (const char* kind : {"message", "ask", "confirm"}) {
              std::string k = kind;
              // Message dialogs receive the whole argument object, because the message, title and
              // labels sit at its top level.
              t[k] = [k](const json& a, ReplyPtr r) { message_dialog(k, a, std::move(r)); };
            }
            return t;
          }};
}

Service opener_service() {
  return {"opener", [](Host&) {
            // Each time the service is created, it adds the opener's click script to the page.
            runtime().add_user_script(opener_click_script());
            CommandTable t;
            t["open_url"] = [](const json& a, ReplyPtr r) {
              std::string url = str(a, "url");
              // The permissions are checked before anything launches, and the rejection names the
              // refused URL.
              if (!opener_allows(runtime().context().permissions, url))
                return r->reject("Not allowed to open url " + url);
              launch(url, std::move(r));
            };
            t["reveal_item_in_dir"] = [](const json& a, ReplyPtr r) {
              std::string path = str(a, "path");
              if (path.empty() || !g_path_is_absolute(path.c_str()) ||
                  !g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
                return r->reject("path does not exist: " + path);
              gchar* dir = g_path_get_dirname(path.c_str());
              gchar* uri = g_filename_to_uri(dir, nullptr, nullptr);
              // A failed URI conversion leaves u empty, and launch still receives it.
              std::string u = uri ? uri : "";
              g_free(uri);
              g_free(dir);
              launch(u, std::move(r));
            };
            return t;
          }};
}

Service cli_service() {
  return {"cli", [](Host&) {
            Runtime& rt = runtime();
            // The command line is parsed once, at creation. cli_matches answers from that stored
            // result, or rejects with its error text.
            rt.set_cli_result(parse_command_line(rt.context().config.cli, process_arguments()));
            CommandTable t;
            t["cli_matches"] = [](const json&, ReplyPtr r) {
              auto m = runtime().cli_matches();
              m ? r->resolve(json_text(*m)) : r->reject(m.error());
            };
            return t;
          }};
}

}  // namespace vellora::platform
