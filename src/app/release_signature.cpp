/*
 * Reads minisign public keys and signature texts and checks with libsodium whether a block of
 * bytes or a file carries a valid signature. Both verify functions take the same path: Prepare
 * parses the signature text and compares key ids, the content or its hash is checked against the
 * signature, and Finish checks the global signature before it hands out the trusted comment. The
 * parsed signature decides whether the content is checked directly or through its hash. The public
 * functions make sure that libsodium is initialised before they use it.
 */
#include "app/release_signature.h"

#include "platform/files.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

namespace cenlu {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// minisign's own limits for the two comment lines.
constexpr std::size_t kMaxUntrustedLine = 1024;
// Counts the text after the prefix, while the untrusted limit counts the whole line, prefix
// included.
constexpr std::size_t kMaxTrustedComment = 8192;

bool SodiumReady() {
  // sodium_init returns 0 the first time, 1 when the library was already initialised and -1 on
  // failure, so 1 counts as ready too.
  static const bool ready = sodium_init() >= 0;  // thread-safe once
  return ready;
}

// Lines at LF, each without a CR before the LF.
std::vector<std::string_view> Lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. A closing LF adds no empty
  // line: "a\n" gives one line, "a\n\n" gives two.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Ends at a last line without an LF; npos + 1 would wrap to 0, remove nothing and loop for
    // ever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Base64 (with padding) that decodes to exactly N bytes, nothing before or after.
template <std::size_t N>
bool DecodeExactly(std::string_view text, std::array<unsigned char, N>& out) {
  // N bytes take 4 * ((N + 2) / 3) characters with padding: 42 bytes give 56, 74 give 100. Longer
  // text is turned down before decoding.
  if (text.empty() || text.size() > 4 * ((N + 2) / 3)) return false;
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  // The decoder can stop early at a foreign character and still succeed, so both the byte count
  // and the end position are checked. `out` may already be overwritten when this fails.
  return length == N && end == text.data() + text.size();
}

bool SameKey(const std::array<unsigned char, 8>& a, const std::array<unsigned char, 8>& b) {
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The global signature covers the file's signature followed by the trusted comment.
bool GlobalSignatureHolds(const MinisignSignature& sig, const MinisignPublicKey& key) {
  std::string signedPart(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  signedPart += sig.trustedComment;
  return crypto_sign_verify_detached(sig.globalSignature.data(),
                                     reinterpret_cast<const unsigned char*>(signedPart.data()),
                                     signedPart.size(), key.key.data()) == 0;
}

bool SignatureHolds(const MinisignSignature& sig, const MinisignPublicKey& key,
                    const unsigned char* message, std::size_t size) {
  return crypto_sign_verify_detached(sig.signature.data(), message, size, key.key.data()) == 0;
}

SignatureCheck Finish(const MinisignSignature& sig, const MinisignPublicKey& key, bool fileSigned,
                      std::string* trustedComment) {
  // The file's signature is judged first, so kBadSignature wins when both fail; on either failure
  // `trustedComment` keeps its old value.
  if (!fileSigned) return SignatureCheck::kBadSignature;
  if (!GlobalSignatureHolds(sig, key)) return SignatureCheck::kBadTrustedComment;
  if (trustedComment != nullptr) *trustedComment = sig.trustedComment;
  return SignatureCheck::kValid;
}

// Parses the signature and checks that it was made with `key`.
SignatureCheck Prepare(std::string_view signatureText, const MinisignPublicKey& key,
                       MinisignSignature& sig) {
  if (!SodiumReady()) return SignatureCheck::kMalformed;
  SignatureCheck parsed = ParseSignature(signatureText, sig);
  if (parsed != SignatureCheck::kValid) return parsed;
  // The id is only a label that tells a wrong key from a changed file; the proof is the signature
  // check that follows.
  if (!SameKey(sig.keyId, key.keyId)) return SignatureCheck::kWrongKey;
  return SignatureCheck::kValid;
}

}  // namespace

std::optional<MinisignPublicKey> ParsePublicKey(std::string_view text) {
  if (!SodiumReady()) return std::nullopt;
  std::vector<std::string_view> lines = Lines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string_view encoded;
  if (lines.size() == 1) {
    encoded = lines[0];
  } else if (lines.size() == 2 && lines[0].substr(0, kUntrustedPrefix.size()) == kUntrustedPrefix) {
    encoded = lines[1];
  } else {
    return std::nullopt;
  }
  std::array<unsigned char, 2 + 8 + 32> raw{};
  if (!DecodeExactly(encoded, raw) || raw[0] != 'E' || raw[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  std::copy(raw.begin() + 2, raw.begin() + 10, key.keyId.begin());
  std::copy(raw.begin() + 10, raw.end(), key.key.begin());
  return key;
}

SignatureCheck ParseSignature(std::string_view text, MinisignSignature& out) {
  if (!SodiumReady()) return SignatureCheck::kMalformed;
  std::vector<std::string_view> lines = Lines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4) return SignatureCheck::kMalformed;
  if (lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix ||
      lines[0].size() > kMaxUntrustedLine) {
    return SignatureCheck::kMalformed;
  }
  std::array<unsigned char, 2 + 8 + 64> raw{};
  if (!DecodeExactly(lines[1], raw)) return SignatureCheck::kMalformed;
  // The prefix test must come first: it proves that the line is at least that long, so the
  // subtraction cannot wrap below zero.
  if (lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix ||
      lines[2].size() - kTrustedPrefix.size() > kMaxTrustedComment) {
    return SignatureCheck::kMalformed;
  }
  // Filled apart from `out`, which therefore changes only when the whole text was accepted.
  MinisignSignature sig;
  if (!DecodeExactly(lines[3], sig.globalSignature)) return SignatureCheck::kMalformed;
  if (raw[0] == 'E' && raw[1] == 'd') {
    sig.prehashed = false;
  } else if (raw[0] == 'E' && raw[1] == 'D') {
    sig.prehashed = true;
  } else {
    return SignatureCheck::kUnknownAlgorithm;
  }
  std::copy(raw.begin() + 2, raw.begin() + 10, sig.keyId.begin());
  std::copy(raw.begin() + 10, raw.end(), sig.signature.begin());
  sig.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  out = std::move(sig);
  return SignatureCheck::kValid;
}

SignatureCheck VerifySignedBytes(std::string_view bytes, std::string_view signatureText,
                                 const MinisignPublicKey& key, std::string* trustedComment) {
  MinisignSignature sig;
  SignatureCheck ready = Prepare(signatureText, key, sig);
  if (ready != SignatureCheck::kValid) return ready;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  bool holds;
  if (sig.prehashed) {
    // An unkeyed 64-byte BLAKE2b hash; it must stay the same digest that VerifySignedFile builds
    // in pieces.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data, bytes.size(), nullptr, 0);
    holds = SignatureHolds(sig, key, hash.data(), hash.size());
  } else {
    holds = SignatureHolds(sig, key, data, bytes.size());
  }
  return Finish(sig, key, holds, trustedComment);
}

SignatureCheck VerifySignedFile(std::string_view path, std::string_view signatureText,
                                const MinisignPublicKey& key, std::string* trustedComment) {
  MinisignSignature sig;
  // Runs before the file is touched, so a malformed text or a foreign key is reported even when
  // the file cannot be read.
  SignatureCheck ready = Prepare(signatureText, key, sig);
  if (ready != SignatureCheck::kValid) return ready;
  if (!sig.prehashed) {
    // The legacy form signs the whole file, so it has to be in memory.
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return SignatureCheck::kUnreadableFile;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    return Finish(sig, key, SignatureHolds(sig, key, data, bytes.size()), trustedComment);
  }
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return SignatureCheck::kUnreadableFile;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buffer(1 << 16);
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    crypto_generichash_update(&state, buffer.data(), n);
  }
  // fread returns 0 at the end and on an error alike. The flag must be read before fclose; without
  // it a partly read file would be hashed and reported as kBadSignature.
  bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return SignatureCheck::kUnreadableFile;
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return Finish(sig, key, SignatureHolds(sig, key, hash.data(), hash.size()), trustedComment);
}

}  // namespace cenlu
