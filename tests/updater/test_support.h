// Materials the updater tests make for themselves in a temp folder: a certificate for
// 127.0.0.1, a second one nobody trusts, two minisign key pairs, packages and signatures.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/updater/updater.h"

namespace test_support {

struct Materials {
  std::string dir;
  std::string cert, key;                    // trusted: the client's CA file is `cert`
  std::string stranger_cert, stranger_key;  // valid for 127.0.0.1 but not trusted
  std::string seckey, pubkey_b64;           // our key pair
  std::string other_seckey, other_pubkey_b64;
};

// Made once per test program.
const Materials& materials();

// Runs a shell command; throws with its output when it fails.
std::string run(const std::string& command);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data, int mode = 0644);

// A fresh folder under the materials folder.
std::string fresh_dir(const std::string& name);

// A gzip-compressed tar archive of the given files (name -> content).
std::string tar_gz(const std::map<std::string, std::string>& files);

// Base64 of the minisign signature file of `data`.
std::string sign(const std::string& data, const std::string& seckey, bool legacy = false,
                 const std::string& trusted_comment = "vellora 1.0.9 linux-x86_64");

// A small ELF executable of this machine (a copy of /bin/true).
std::string native_elf();

// The download's signature check run over package bytes held in memory (kept in an
// in-memory file, as a download keeps them on disk).
vellora::Result<vellora::updater::VerifiedPackage> verify_package(std::string_view bytes,
                                                                  std::string_view signature_b64,
                                                                  std::string_view pubkey_b64,
                                                                  std::string_view version);

std::string base64(const std::string& data);
std::string unbase64(const std::string& text);

}  // namespace test_support
