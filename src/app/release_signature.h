#pragma once
// Detached Ed25519 signatures in minisign's format, checked before a downloaded release runs.
// A signature file has four lines: an untrusted comment, the base64 of the algorithm ("Ed":
// the file itself is signed, "ED": its BLAKE2b-512 hash is), the signer's 8-byte key id and the
// 64-byte signature, then the trusted comment and the base64 of the global signature, which
// covers the signature followed by the trusted comment. The trusted comment is therefore as
// trustworthy as the file: the release names its version there.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace cenlu {

struct MinisignPublicKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> key{};
};

// A minisign public key: the two-line .pub file or its base64 line alone. nullopt when it is
// not an Ed25519 key in that format.
std::optional<MinisignPublicKey> ParsePublicKey(std::string_view text);

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the file
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 64> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
  std::array<unsigned char, 64> globalSignature{};
};

enum class SignatureCheck {
  kValid,
  kMalformed,          // not a signature file in minisign's format
  kUnknownAlgorithm,   // neither "Ed" nor "ED"
  kWrongKey,           // made with another key: the key ids differ
  kBadSignature,       // the file is not the one that was signed
  kBadTrustedComment,  // the global signature does not cover this trusted comment
  kUnreadableFile,
};

// Line ends may be LF or CRLF; only blank lines may follow the four lines.
SignatureCheck ParseSignature(std::string_view text, MinisignSignature& out);

// Checks `signatureText` against the bytes or the file. `trustedComment` receives the trusted
// comment only when the result is kValid.
SignatureCheck VerifySignedBytes(std::string_view bytes, std::string_view signatureText,
                                 const MinisignPublicKey& key,
                                 std::string* trustedComment = nullptr);
SignatureCheck VerifySignedFile(std::string_view path, std::string_view signatureText,
                                const MinisignPublicKey& key,
                                std::string* trustedComment = nullptr);

}  // namespace cenlu
