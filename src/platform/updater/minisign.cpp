// minisign signatures checked with libsodium. A public-key file is an untrusted
// comment line and a Base64 line of "Ed", the 8-byte key id and the 32-byte Ed25519
// key. A signature file is an untrusted comment, a Base64 line of the algorithm ("ED":
// the signature covers the BLAKE2b-512 hash of the file; "Ed": the file itself), the
// key id and the 64-byte signature, then the trusted comment and a Base64 global
// signature over the signature followed by the trusted comment's text.
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/updater/updater.h"

namespace vellora::updater {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

// Sizes the buffer at 3 bytes per 4 characters plus slack. CR and LF inside the text are ignored.
// Any character left unparsed fails the decode, because end must reach the end of the text.
Result<std::string> decode_base64(std::string_view text, const char* what) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return make_error(std::string("The ") + what + " is not valid Base64");
  out.resize(len);
  return out;
}

// The file's lines without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // "a\nb\n" gives {"a", "b"}: no empty line follows a final newline. "a\n\nb" keeps the empty
  // middle line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

Error invalid_encoding() {
  return make_error("Invalid encoding in minisign data");
}

struct PublicKey {
  std::array<unsigned char, 8> key_id;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

// The key arrives as Base64 of the whole key file, so it is decoded twice: first the file, then
// its second line. That second line must decode to exactly 2 + 8 + 32 = 42 bytes.
Result<PublicKey> read_public_key(std::string_view pubkey_b64) {
  auto file = decode_base64(pubkey_b64, "update public key");
  if (!file) return make_error(file.error());
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return invalid_encoding();
  auto record = decode_base64(lines[1], "update public key");
  if (!record) return invalid_encoding();
  if (record->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES) return invalid_encoding();
  if (record->compare(0, 2, "Ed") != 0) return make_error("Unsupported signature algorithm");
  PublicKey pk;
  std::memcpy(pk.key_id.data(), record->data() + 2, 8);
  std::memcpy(pk.key.data(), record->data() + 10, pk.key.size());
  return pk;
}

}  // namespace

// With version "1.2.0" this gives "vellora 1.2.0 " followed by kPlatformKey; finish requires the
// trusted comment to equal it.
std::string release_comment(std::string_view version) {
  return "vellora " + std::string(version) + " " + std::string(kPlatformKey);
}

// Closes the descriptor only when one is held (fd_ >= 0).
PackageFile::~PackageFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Held through a shared_ptr, so copies of a SignatureCheck share one state and one running hash.
struct SignatureCheck::State {
  PublicKey pk;
  bool prehashed = false;
  std::array<unsigned char, crypto_sign_BYTES> sig;
  std::string global;
  std::string trusted;
  std::string expected;
  crypto_generichash_state hash;
};

Result<SignatureCheck> SignatureCheck::start(std::string_view signature_b64,
                                             std::string_view pubkey_b64,
                                             std::string_view version) {
  // sodium_init must succeed before any other libsodium call, and repeated calls are allowed.
  if (sodium_init() < 0) return make_error("The signature library could not be initialised");
  auto state = std::make_shared<State>();
  auto pk = read_public_key(pubkey_b64);
  if (!pk) return make_error(pk.error());
  state->pk = *pk;

  auto file = decode_base64(signature_b64, "update signature");
  if (!file) return make_error(file.error());
  auto lines = lines_of(*file);
  // The signature file must have exactly four lines. The record decodes to 2 + 8 + 64 = 74 bytes
  // and the global signature to 64 bytes.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return invalid_encoding();
  auto record = decode_base64(lines[1], "update signature");
  auto global = decode_base64(lines[3], "update signature");
  if (!record || !global || record->size() != 2 + 8 + crypto_sign_BYTES ||
      global->size() != crypto_sign_BYTES)
    return invalid_encoding();

  if (record->compare(0, 2, "ED") == 0)
    state->prehashed = true;
  else if (record->compare(0, 2, "Ed") == 0)
    state->prehashed = false;
  else
    return make_error("Unsupported signature algorithm");
  // A signature made with another key id is refused before any cryptographic check.
  if (std::memcmp(record->data() + 2, pk->key_id.data(), 8) != 0)
    return make_error("Incompatible key identifiers");
  std::memcpy(state->sig.data(), record->data() + 10, crypto_sign_BYTES);
  state->global = std::move(*global);
  // Only the text after the prefix is kept. It is verified against the global signature and
  // compared with the expected release comment.
  state->trusted = std::string(lines[2].substr(kTrustedPrefix.size()));
  state->expected = release_comment(version);
  // Only the prehashed form keeps a running BLAKE2b state, with a 64-byte output.
  if (state->prehashed)
    crypto_generichash_init(&state->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  return SignatureCheck(std::move(state));
}

// Call this with each chunk of the package, in order, before finish. The legacy form ignores
// chunks and reads the file at finish.
void SignatureCheck::update(std::string_view chunk) {
  if (state_->prehashed)
    crypto_generichash_update(&state_->hash, reinterpret_cast<const unsigned char*>(chunk.data()),
                              chunk.size());
}

Result<VerifiedPackage> SignatureCheck::finish(std::shared_ptr<const PackageFile> file,
                                               uint64_t size) {
  State& st = *state_;
  int bad;
  // Finalises the streamed hash and checks the signature over those 64 bytes.
  if (st.prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&st.hash, hash, sizeof hash);
    bad = crypto_sign_verify_detached(st.sig.data(), hash, sizeof hash, st.pk.key.data());
  } else {
    // The legacy form signs the bytes themselves: check them where they lie.
    void* map = nullptr;
    // An empty package is not mapped, since mmap refuses a zero length; the signature is then
    // checked over zero bytes.
    if (size > 0) {
      map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file->fd(), 0);
      if (map == MAP_FAILED) return make_error("The update package could not be read");
    }
    bad = crypto_sign_verify_detached(st.sig.data(), static_cast<const unsigned char*>(map), size,
                                      st.pk.key.data());
    if (map) ::munmap(map, size);
  }
  if (bad) return make_error("Invalid signature");

  // The global signature covers the 64-byte file signature followed by the trusted comment text.
  // This binds the comment to this very signature.
  std::string signed_comment(reinterpret_cast<const char*>(st.sig.data()), crypto_sign_BYTES);
  signed_comment += st.trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(st.global.data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), st.pk.key.data()) != 0)
    return make_error("Invalid signature in the trusted comment");
  // A signed package of another release must not pass for this one.
  if (st.trusted != st.expected)
    return make_error("The package is signed as \"" + st.trusted + "\", not as \"" + st.expected +
                      "\"");
  // Reached only after the file signature, the comment signature and the release name all pass.
  return VerifiedPackage(std::move(file), size);
}

}  // namespace vellora::updater
