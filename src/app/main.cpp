// Entry and run step: register the services in order, install the setup step, the
// command dispatcher and its lanes, build the application context on a start-up thread with an
// 8 MiB stack, then hand over to the platform's event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "app/lanes.h"
#include "app/page_store.h"
#include "app/setup.h"
#include "base/memory.h"
#include "commands/dispatch.h"
#include "platform/platform.h"
#include "platform/updater/service.h"

namespace {

using namespace vellora;

// 8388608 bytes, the stack of the thread that builds the context.
constexpr size_t kStartupStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Every fatal path flushes its message to stderr and exits with 101.
  std::exit(101);
}

// Every page call that is not a platform command.
bool dispatch(platform::Call& call) {
  // A name the command table does not know returns false, so the call is not answered here.
  if (!commands::is_command(call.name)) return false;
  commands::Reply r = commands::dispatch(call.name, call.args_json);
  if (r.ok) {
    call.reply->resolve(std::move(r.json));
  } else {
    // An error reply is JSON text. A JSON string reaches the page unquoted, so "\"no such file\""
    // becomes no such file. An object, or text that does not parse, is passed on as it stands.
    auto v = nlohmann::json::parse(r.json, nullptr, false);
    call.reply->reject(v.is_string() ? v.get<std::string>() : r.json);
  }
  return true;
}

// Written only by the start-up thread and read only after pthread_join, which orders the two.
struct StartupResult {
  std::optional<platform::Context> context;
  std::string error;
};

void* build_context_thread(void* out) {
  auto* result = static_cast<StartupResult*>(out);
  pthread_setname_np(pthread_self(), "app-context");
  // An exception is turned into the error text here, since nothing above this start routine could
  // catch it.
  try {
    auto ctx = app::build_context(app::embedded_store());
    if (ctx)
      result->context = std::move(*ctx);
    else
      result->error = ctx.error();
  } catch (const std::exception& e) {
    result->error = e.what();
  }
  return nullptr;
}

void run() {
  platform::Builder builder;
  builder.service(updater::service())
      .service(platform::process_service())
      .service(platform::dialog_service())
      .service(platform::opener_service())
      .service(platform::cli_service());
  builder.setup(app::setup);
  builder.dispatcher(dispatch);
  builder.lanes(app::command_lanes(), app::lane_of);

  StartupResult startup;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  int rc = pthread_attr_setstacksize(&attr, kStartupStack);
  // The thread is created only when the stack size was accepted, and rc carries either failure
  // into the message.
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context_thread, &startup);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // The main thread waits here until the context is built or has failed.
  pthread_join(thread, nullptr);
  // An empty context means build_context failed or threw, and startup.error says which.
  if (!startup.context)
    fatal("failed to build the generated application context: " + startup.error);

  // The context is moved into the event loop, whose result gives the process exit status.
  auto status = builder.run(std::move(*startup.context));
  if (!status) fatal("error while running vellora application: " + status.error());
  std::exit(*status);
}

}  // namespace

int main() {
  vellora::base::keep_large_blocks_for_reuse();
  run();
}
