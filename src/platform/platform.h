// Our webview application framework over GTK 3 and WebKitGTK 4.1: one window whose page
// is served from the program's own store, a bridge from page calls to the core, events
// back to the page, and the services (dialogs, opener, process, command line, updater).
// This header is the whole interface the app uses; GTK stays behind it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/service.h"

namespace vellora::platform {

// ---- configuration ---------------------------------------------------------------

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // served from the page store
  std::string title = "Vellora";
  int width = 800;
  int height = 600;
};

struct CliArg {
  std::string name;
  int index = 1;  // 1: the first positional argument after the program's name
  bool takes_value = true;
  std::string description;
};

struct CliConfig {
  std::string description;
  std::vector<CliArg> args;  // positional arguments only
};

struct Config {
  std::string product_name;
  std::string identifier;  // names the per-user folders; never changes between versions
  std::string version;
  std::string description;
  std::vector<std::string> authors;
  WindowConfig window;
  // The default window icon: square, 8-bit RGBA samples.
  const unsigned char* icon_rgba = nullptr;
  int icon_size = 0;
  CliConfig cli;
  nlohmann::json plugins = nlohmann::json::object();  // service settings by service name
};

// The grant of the window: which "plugin:" commands the page may call, and the URL
// patterns the opener may open ("https://*" style: a literal prefix and a final "*").
struct Permissions {
  std::set<std::string, std::less<>> commands;  // keys "plugin:MODULE|COMMAND"
  std::vector<std::string> windows;             // window labels the grant applies to
  std::vector<std::string> opener_urls;
};

// nullopt when `key` may be called from the window `label`, else the rejection text.
std::optional<std::string> check_permission(const Permissions& p, std::string_view key,
                                            std::string_view label);
// True when `url` matches one of the opener's URL patterns; never for a mailto: address
// that names an attachment.
bool opener_allows(const Permissions& p, std::string_view url);

// ---- page store ------------------------------------------------------------------

class PageStore {
 public:
  virtual ~PageStore() = default;
  // The decompressed bytes of the file under `key` ("/index.html"), decompressed anew
  // on every call; nullopt when there is no such entry.
  virtual std::optional<std::string> get(std::string_view key) const = 0;
};

struct PageFile {
  std::string key;  // the entry answered
  std::string bytes;
  std::string content_type;
};

// Answers a request path of the page's origin: the path less its leading "/" ("" is
// "index.html"), then that path + ".html", + "/index.html", then "index.html".
std::optional<PageFile> resolve_page_request(const PageStore& store, std::string_view path);

// The content type of a file by its ending.
std::string content_type_for(std::string_view path);

// ---- application context ----------------------------------------------------------

struct Context {
  Config config;
  Permissions permissions;
  std::shared_ptr<const PageStore> store;
};

// ---- page calls --------------------------------------------------------------------

// One page call that is not a platform command.
struct Call {
  std::string name;
  std::string args_json;  // the arguments as JSON text ("{}" when none)
  std::string window;     // the calling window's label
  ReplyPtr reply;         // answer exactly once when handled
};
// Answers true when it handled the name (and answered the reply); false leaves the
// reply untouched and the platform rejects with "Command NAME not found". Runs on a
// thread of the call's lane (see worker.h for the orders that hold); it must not touch
// the window. Events, dialogs and "plugin:" calls stay on the main thread. Closing the
// window, exit and restart give the calls already made a little over a second to finish,
// then end the program whatever still runs, and the processes those calls started.
using Dispatcher = std::function<bool(Call&)>;

// A lane of page calls: its name and how many of its calls may run at once (one: they
// run one at a time in the order the page made them).
struct Lane {
  std::string name;
  unsigned threads = 1;
};
// The lane of the call `name`; a name that is no lane's goes to the first lane.
using LaneOf = std::function<std::string(const std::string& name)>;

// ---- setup step and menu -----------------------------------------------------------

enum class MenuItemKind {
  About,
  Separator,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
};

struct AboutMetadata {
  std::vector<std::string> authors;
  std::string comments;
  std::string copyright;
  std::string website;
};

struct MenuItem {
  MenuItemKind kind;
  std::string text;     // About only; the other kinds carry the platform's own text
  AboutMetadata about;  // About only
};

struct Submenu {
  std::string id;
  std::string title;
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// The running application as the setup step sees it.
class App {
 public:
  virtual ~App() = default;
  // The command-line service's result: a map from argument name to value, or an
  // error when the command line did not parse.
  virtual Result<nlohmann::json> cli_matches() = 0;
  // Sends an event to the page (see Host::emit).
  virtual Result<Unit> emit_event(const std::string& event, const nlohmann::json& payload) = 0;
  // Installs the application menu.
  virtual Result<Unit> set_menu(const Menu& menu) = 0;
};

// Runs once on the main thread after the window exists; an error ends start-up.
using Setup = std::function<Result<Unit>(App&)>;

// ---- builder ------------------------------------------------------------------------

class Builder {
 public:
  // Registers a service; services are created in registration order.
  Builder& service(Service s);
  Builder& setup(Setup s);
  Builder& dispatcher(Dispatcher d);
  // The lanes of the dispatcher's calls; without them, one lane of one thread.
  Builder& lanes(std::vector<Lane> lanes, LaneOf lane_of);
  // Builds the application, runs its event loop and answers the exit status, or the
  // description of a failure to run. Fatal window errors end the process itself.
  Result<int> run(Context ctx);

 private:
  std::vector<Service> services_;
  Setup setup_;
  Dispatcher dispatcher_;
  std::vector<Lane> lanes_;
  LaneOf lane_of_;
};

// ---- the framework's services ------------------------------------------------------

Service process_service();
// open/save answer a path, a list of paths (multiple) or null when cancelled; message
// answers null; confirm true for OK, false otherwise; ask true for Yes, false for No and
// null when the question was dismissed (Escape, the window closed).
Service dialog_service();
// Opens links with the system; also takes over clicks on links that open in a new window
// (or with Ctrl/Shift) with an allowed scheme and hands them to the system.
Service opener_service();
Service cli_service();

// ---- helpers with no window ----------------------------------------------------------

// Parses the program's arguments (without the program's name) against `cli`: a map
// from argument name to its JSON string value, or an error for an unknown option or
// too many positional arguments.
Result<nlohmann::json> parse_command_line(const CliConfig& cli,
                                          const std::vector<std::string>& args);

// The per-user folder for `identifier` under $XDG_CONFIG_HOME (else ~/.config),
// $XDG_DATA_HOME (else ~/.local/share) or $XDG_CACHE_HOME (else ~/.cache).
std::string config_dir(const std::string& identifier);
std::string data_dir(const std::string& identifier);
std::string cache_dir(const std::string& identifier);

// The file behind a request of the local image route, or an error when it must not be
// served: only image types by extension, only regular files whose resolved name is an
// image too. `uri_path` is the request's path, still percent-encoded.
struct ImageFile {
  std::string path;
  std::string content_type;
};
Result<ImageFile> resolve_image_request(std::string_view uri_path);

// Far above any picture a note shows; a file beyond it (a sparse file that claims
// gigabytes) is refused before anything is read.
inline constexpr std::size_t kImageSizeLimit = std::size_t{64} << 20;

// The bytes of the image file `path`, read in pieces. An error for anything but a plain
// file, one larger than `limit`, or one whose size changes while it is read.
Result<std::string> read_image_file(const std::string& path, std::size_t limit = kImageSizeLimit);

// The scheme and origin of the page. Page storage hangs on the origin: never change it.
inline constexpr const char* kPageScheme = "vellora";
inline constexpr const char* kPageOrigin = "vellora://localhost";
inline constexpr const char* kImageScheme = "vellora-image";

// True when `uri` is an address of the page store's origin, the only one the bridge answers.
bool on_page_origin(std::string_view uri);

// Whether the web view composites its layers on the GPU. `renderer` is the GL renderer's
// name ("" without GL); `setting` is VELLORA_COMPOSITING ("on" or "off" force it, else
// unset). A software renderer (llvmpipe and kin) draws composited layers slower than
// the plain drawing path, so it gets none; a real GPU keeps WebKit's default.
bool compositing_wanted(std::string_view renderer, const char* setting);

// The Content-Security-Policy header the page is served with.
std::string page_content_security_policy();

}  // namespace vellora::platform
