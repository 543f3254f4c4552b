#pragma once
// Test only: minisign signatures made with a key pair generated for the test, so that no test
// needs the release key. release_signature_test.cpp checks its output with the real minisign.

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace cenlu::test {

inline std::string Base64(const unsigned char* data, std::size_t size) {
  std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

class TestSigner {
 public:
  TestSigner() {
    if (sodium_init() < 0) return;
    crypto_sign_keypair(publicKey_.data(), secretKey_.data());
    randombytes_buf(keyId_.data(), keyId_.size());
  }
  // Another key under the given key id: what a forger who copies the id would have.
  explicit TestSigner(const std::array<unsigned char, 8>& keyId) : TestSigner() { keyId_ = keyId; }

  // The base64 line of the public key file, as the program carries its key.
  std::string PublicKey() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(keyId_.data()), keyId_.size());
    raw.append(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size());
    return Base64(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  }
  std::string PublicKeyFile() const {
    return "untrusted comment: TEST ONLY key made by the test\n" + PublicKey() + "\n";
  }

  // A signature file; prehashed ("ED", minisign's default) or legacy ("Ed").
  std::string Sign(std::string_view bytes, std::string_view trustedComment,
                   bool prehashed = true) const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    const auto* message = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    if (prehashed) {
      crypto_generichash(hash.data(), hash.size(), message, size, nullptr, 0);
      message = hash.data();
      size = hash.size();
    }
    std::array<unsigned char, 2 + 8 + crypto_sign_BYTES> line{};
    line[0] = 'E';
    line[1] = prehashed ? 'D' : 'd';
    std::copy(keyId_.begin(), keyId_.end(), line.begin() + 2);
    crypto_sign_detached(line.data() + 10, nullptr, message, size, secretKey_.data());
    std::string global(reinterpret_cast<const char*>(line.data() + 10), crypto_sign_BYTES);
    global += trustedComment;
    std::array<unsigned char, crypto_sign_BYTES> globalSignature{};
    crypto_sign_detached(globalSignature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                         secretKey_.data());
    return "untrusted comment: signature from the TEST ONLY key\n" +
           Base64(line.data(), line.size()) + "\ntrusted comment: " + std::string(trustedComment) +
           "\n" + Base64(globalSignature.data(), globalSignature.size()) + "\n";
  }

  const std::array<unsigned char, 8>& keyId() const { return keyId_; }

 private:
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey_{};
  std::array<unsigned char, 8> keyId_{};
};

}  // namespace cenlu::test
