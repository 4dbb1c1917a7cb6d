// What the environment asks of one run, read once at start into one record. The rest
// of the platform reads this record, never the environment.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vellora::platform {

// What the update service uses instead of the release host it was built with, so that
// tests serve releases from 127.0.0.1. Filled under automation only; a release build
// (VELLORA_RELEASE=ON) ignores it.
struct UpdaterOverrides {
  bool enabled = false;         // under automation
  std::string endpoint;         // VELLORA_UPDATER_ENDPOINT
  std::string pubkey;           // VELLORA_UPDATER_PUBKEY
  std::string ca_file;          // VELLORA_UPDATER_CA_FILE
  std::string current_version;  // VELLORA_UPDATER_CURRENT_VERSION
};

struct Options {
  // VELLORA_AUTOMATION=1: remote control (WebDriver) and the test hooks below.
  bool automation = false;
  // VELLORA_DEVTOOLS=1: the web inspector.
  bool devtools = false;
  // VELLORA_CONSOLE=1: the page's console messages on standard output.
  bool console = false;
  // VELLORA_COMPOSITING: "on", "off" or "auto" (the policy); unset, the default.
  std::optional<std::string> compositing;
  // VELLORA_BENCH_READY_FILE: where the start-up benchmark reads the first answer's time.
  std::string bench_ready_file;

  // Under automation only (empty otherwise): the files the test hooks append their lines
  // to, and the file of scripted dialog answers.
  std::string event_log;       // VELLORA_TEST_EVENT_LOG
  std::string render_log;      // VELLORA_TEST_RENDER_LOG
  std::string dialog_log;      // VELLORA_TEST_DIALOG_LOG
  std::string opener_log;      // VELLORA_TEST_OPENER_LOG
  std::string dialog_answers;  // VELLORA_TEST_DIALOGS
  UpdaterOverrides updater;
};

// The record from `env` (a getenv); a variable set to "" counts as unset.
Options read_options(const std::function<const char*(const char*)>& env);

// The record from this process's environment. The running version's override holds for
// this run only: it is removed, so a program started again after an update is itself.
Options read_process_options();

}  // namespace vellora::platform
