/*
 * Checks the parsing of minisign public keys and signature files, and the verification of bytes
 * and files against them. The signatures come from fixture files, from TestSigner with a fresh key
 * pair and, where it is installed, from the minisign program. Helpers cut a signature file into
 * lines, change one and join them again, so a case can damage a single part and expect the
 * matching SignatureCheck value. One signature covers the file; the global signature covers that
 * signature and the trusted comment, which is why the two fail with different results.
 */
#include "app/release_signature.h"

#include "app/minisign_signer.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace cenlu {
namespace {

using test::TempDir;
using test::TestSigner;

// Made with the real minisign 0.11 and the committed TEST ONLY key pair:
//   minisign -S -s TEST-ONLY.key -m signed.bin -t "cenlu version:6.8"
//   minisign -S -l -s TEST-ONLY.key -m signed.bin -x signed.bin.legacy.minisig -t ...
std::string Fixture(const std::string& name) {
  return std::string(CENLU_FIXTURES) + "/signatures/" + name;
}

std::string Slurp(const std::string& path) {
  std::string bytes;
  // EXPECT and not ASSERT, because ASSERT works only in functions that return void. An unreadable
  // file fails the test, but the caller goes on with whatever bytes holds.
  EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
  return bytes;
}

MinisignPublicKey TestKey() {
  auto key = ParsePublicKey(Slurp(Fixture("TEST-ONLY.pub")));
  EXPECT_TRUE(key.has_value());
  // After a failed parse the test is already marked as failed; the default key only keeps the
  // caller from reading an empty optional.
  return key.value_or(MinisignPublicKey{});
}

// A newline ends a line and does not start another: "a\nb\n" gives two lines, and so does "a\nb".
// A carriage return stays part of its line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Without a further newline the rest of the text is the last line; start then becomes
    // text.size() + 1 and the loop ends.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Each line gets a newline, so a text that had none at its end comes back from SplitLines and
// JoinLines with one added.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Decode(const std::string& base64) {
  // Four base64 characters hold at most three bytes, so a buffer as long as the text is large
  // enough; it is cut to the decoded length below. A signature line, for example, has 100
  // characters for its 74 bytes.
  std::string bytes(base64.size(), '\0');
  size_t length = 0;
  EXPECT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), base64.data(),
                        base64.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  bytes.resize(length);
  return bytes;
}

std::string RandomBytes(size_t size) {
  // sodium_init() returns 0 the first time and 1 when the library is already set up; only a
  // negative value is a failure.
  EXPECT_GE(sodium_init(), 0);
  std::string bytes(size, '\0');
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

std::string Encode(const std::string& bytes) {
  return test::Base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Changes the decoded bytes of one base64 line of a signature file.
std::string EditDecoded(const std::string& signature, size_t line,
                        const std::function<void(std::string&)>& edit) {
  std::vector<std::string> lines = SplitLines(signature);
  std::string bytes = Decode(lines[line]);
  edit(bytes);
  lines[line] = Encode(bytes);
  return JoinLines(lines);
}

std::string EditLine(const std::string& signature, size_t line, const std::string& text) {
  std::vector<std::string> lines = SplitLines(signature);
  lines[line] = text;
  return JoinLines(lines);
}

TEST(ReleaseSignatureTest, MinisignSignaturesOfTheTestKeyVerify) {
  const MinisignPublicKey key = TestKey();
  const std::string bytes = Slurp(Fixture("signed.bin"));
  struct Case {
    const char* file;
    bool prehashed;
  } cases[] = {{"signed.bin.minisig", true}, {"signed.bin.legacy.minisig", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string signature = Slurp(Fixture(c.file));
    MinisignSignature parsed;
    // Parsing sees neither the key nor the file, so kValid here means only that the text is well
    // formed.
    ASSERT_EQ(ParseSignature(signature, parsed), SignatureCheck::kValid);
    EXPECT_EQ(parsed.prehashed, c.prehashed);
    EXPECT_EQ(parsed.keyId, key.keyId);
    EXPECT_EQ(parsed.trustedComment, "cenlu version:6.8");
    std::string trusted;
    EXPECT_EQ(VerifySignedFile(Fixture("signed.bin"), signature, key, &trusted),
              SignatureCheck::kValid);
    EXPECT_EQ(trusted, "cenlu version:6.8");
    // Emptied so that the comment left by the file check cannot pass for the result of the check
    // on bytes.
    trusted.clear();
    EXPECT_EQ(VerifySignedBytes(bytes, signature, key, &trusted), SignatureCheck::kValid);
    EXPECT_EQ(trusted, "cenlu version:6.8");
  }
}

TEST(ReleaseSignatureTest, PublicKeyIsReadInMinisignsForms) {
  const std::string file = Slurp(Fixture("TEST-ONLY.pub"));
  const std::string line = SplitLines(file)[1];
  auto full = ParsePublicKey(file);
  ASSERT_TRUE(full.has_value());
  std::string raw = Decode(line);
  // The decoded key is 2 algorithm bytes, 8 bytes of key id and 32 bytes of key, 42 in all, which
  // makes 56 base64 characters without padding. Taking off or adding 4 characters therefore leaves
  // valid base64 of 39 or 45 bytes, and those two cases below can fail only on the length.
  EXPECT_EQ(std::string(full->keyId.begin(), full->keyId.end()), raw.substr(2, 8));
  EXPECT_EQ(std::string(full->key.begin(), full->key.end()), raw.substr(10));

  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {line, true},
      {line + "\n", true},
      {SplitLines(file)[0] + "\r\n" + line + "\r\n", true},
      {"", false},
      {line.substr(0, line.size() - 4), false},             // too short
      {line + "AAAA", false},                               // too long
      {"comment: x\n" + line, false},                       // not minisign's comment
      {file + line + "\n", false},                          // a third line
      {Encode("Ex" + raw.substr(2)), false},                // not Ed25519
      {line.substr(0, 10) + "*" + line.substr(11), false},  // not base64
      {" " + line, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePublicKey(c.text).has_value(), c.valid) << c.text;
  }
}

TEST(ReleaseSignatureTest, EveryChangeIsRefused) {
  const MinisignPublicKey key = TestKey();
  const std::string bytes = Slurp(Fixture("signed.bin"));
  std::string changedBytes = bytes;
  // Flips a single bit in the middle and keeps the length.
  changedBytes[changedBytes.size() / 2] ^= 0x01;
  for (const char* file : {"signed.bin.minisig", "signed.bin.legacy.minisig"}) {
    SCOPED_TRACE(file);
    const std::string sig = Slurp(Fixture(file));
    // In order: untrusted comment, signature, trusted comment, global signature. The cases address
    // them by index 0 to 3.
    const std::vector<std::string> lines = SplitLines(sig);
    // The untrusted comment may be edited freely because no signature covers it. A changed key id
    // gives kWrongKey although the signature bytes are intact, so the id is compared before the
    // signature counts. Changing either the trusted comment or the global signature gives
    // kBadTrustedComment, since each is checked against the other.
    struct Case {
      const char* what;
      std::string signature;
      std::string bytes;
      SignatureCheck expected;
    } cases[] = {
        {"unchanged", sig, bytes, SignatureCheck::kValid},
        {"CRLF line ends", lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3],
         bytes, SignatureCheck::kValid},
        {"untrusted comment edited", EditLine(sig, 0, "untrusted comment: anything"), bytes,
         SignatureCheck::kValid},
        {"trailing blank lines", sig + "\n\n", bytes, SignatureCheck::kValid},
        {"one byte of the file", sig, changedBytes, SignatureCheck::kBadSignature},
        {"file cut short", sig, bytes.substr(0, bytes.size() - 1), SignatureCheck::kBadSignature},
        {"signature byte", EditDecoded(sig, 1, [](std::string& b) { b[40] ^= 0x20; }), bytes,
         SignatureCheck::kBadSignature},
        {"prehash flag swapped",
         EditDecoded(sig, 1, [](std::string& b) { b[1] = b[1] == 'D' ? 'd' : 'D'; }), bytes,
         SignatureCheck::kBadSignature},
        {"key id", EditDecoded(sig, 1, [](std::string& b) { b[5] ^= 0x01; }), bytes,
         SignatureCheck::kWrongKey},
        {"algorithm", EditDecoded(sig, 1, [](std::string& b) { b[1] = 'X'; }), bytes,
         SignatureCheck::kUnknownAlgorithm},
        {"trusted comment", EditLine(sig, 2, "trusted comment: cenlu version:9.9"), bytes,
         SignatureCheck::kBadTrustedComment},
        {"trusted comment emptied", EditLine(sig, 2, "trusted comment: "), bytes,
         SignatureCheck::kBadTrustedComment},
        {"global signature", EditDecoded(sig, 3, [](std::string& b) { b[0] ^= 0x01; }), bytes,
         SignatureCheck::kBadTrustedComment},
        {"no untrusted comment prefix", EditLine(sig, 0, "signature"), bytes,
         SignatureCheck::kMalformed},
        {"no trusted comment prefix", EditLine(sig, 2, "cenlu version:6.8"), bytes,
         SignatureCheck::kMalformed},
        {"trusted comment lines missing", lines[0] + "\n" + lines[1] + "\n", bytes,
         SignatureCheck::kMalformed},
        {"signature line too short", EditDecoded(sig, 1, [](std::string& b) { b.pop_back(); }),
         bytes, SignatureCheck::kMalformed},
        {"signature line too long", EditDecoded(sig, 1, [](std::string& b) { b += 'x'; }), bytes,
         SignatureCheck::kMalformed},
        {"global signature too short", EditDecoded(sig, 3, [](std::string& b) { b.resize(63); }),
         bytes, SignatureCheck::kMalformed},
        {"not base64", EditLine(sig, 1, lines[1].substr(0, 20) + "!" + lines[1].substr(21)), bytes,
         SignatureCheck::kMalformed},
        {"text after the signature", sig + "more\n", bytes, SignatureCheck::kMalformed},
        {"empty", "", bytes, SignatureCheck::kMalformed},
        {"the file itself", bytes, bytes, SignatureCheck::kMalformed},
    };
    // The case that changes byte 40 also alters what the global signature covers, yet
    // kBadSignature is expected: a failure of the file's signature is reported ahead of one in the
    // trusted comment.
    for (const Case& c : cases) {
      EXPECT_EQ(VerifySignedBytes(c.bytes, c.signature, key), c.expected) << c.what;
    }
  }
}

TEST(ReleaseSignatureTest, OnlyTheKeyWhoseIdItCarriesAcceptsIt) {
  const std::string sig = Slurp(Fixture("signed.bin.minisig"));
  const std::string bytes = Slurp(Fixture("signed.bin"));
  const MinisignPublicKey key = TestKey();
  // Its key id is 8 random bytes, so it differs from the id in the fixture signature and the check
  // ends in kWrongKey.
  TestSigner other;
  auto otherKey = ParsePublicKey(other.PublicKey());
  ASSERT_TRUE(otherKey.has_value());
  EXPECT_EQ(VerifySignedBytes(bytes, sig, *otherKey), SignatureCheck::kWrongKey);
  // A forger who copies the key id still cannot make a signature the key accepts.
  TestSigner forger(key.keyId);
  // The copied id passes the comparison of ids, so the refusal has to come from the signature
  // itself: kBadSignature and not kWrongKey.
  EXPECT_EQ(VerifySignedBytes(bytes, forger.Sign(bytes, "cenlu version:6.8"), key),
            SignatureCheck::kBadSignature);
  std::string trusted = "untouched";
  EXPECT_EQ(VerifySignedBytes(bytes, sig, *otherKey, &trusted), SignatureCheck::kWrongKey);
  EXPECT_EQ(trusted, "untouched");  // a comment of a refused signature is not handed out
}

TEST(ReleaseSignatureTest, LargeFileIsHashedInPieces) {
  TempDir dir;
  // The length is odd, so reading in pieces of any even size ends with a short piece.
  const std::string bytes = RandomBytes(3 * 1024 * 1024 + 17);
  const std::string path = dir / "big.exe";
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  TestSigner signer;
  auto key = ParsePublicKey(signer.PublicKeyFile());
  ASSERT_TRUE(key.has_value());
  // The prehashed form signs a hash of the file, the legacy form the file's own bytes, so a large
  // file has to work in both ways.
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    const std::string sig = signer.Sign(bytes, "version:7", prehashed);
    std::string trusted;
    EXPECT_EQ(VerifySignedFile(path, sig, *key, &trusted), SignatureCheck::kValid);
    EXPECT_EQ(trusted, "version:7");
    // Only the last byte differs, so the file is refused only if the final piece is taken into
    // account too.
    std::string last = bytes;
    last.back() ^= 0x01;
    ASSERT_TRUE(WriteFileBytes(dir / "last.exe", last));
    EXPECT_EQ(VerifySignedFile(dir / "last.exe", sig, *key), SignatureCheck::kBadSignature);
    // A file that cannot be read has a result of its own and is not reported as a bad signature.
    EXPECT_EQ(VerifySignedFile(dir / "missing.exe", sig, *key), SignatureCheck::kUnreadableFile);
  }
}

#ifndef _WIN32
// The real tool proves the format both ways: what it signs verifies here, and what the tests'
// signer makes verifies with it.
class RealMinisignTest : public ::testing::Test {
 protected:
  // A skip in SetUp() keeps the test body from running. Unlike the server tests, these are skipped
  // in CI as well when the tool is missing.
  void SetUp() override {
    if (test::RunCommand("minisign -v") != 0) {
      GTEST_SKIP() << "minisign is not installed (scripts/setup-deps.sh installs it)";
    }
  }
};

TEST_F(RealMinisignTest, ItsSignaturesVerify) {
  TempDir dir;
  std::string bytes = RandomBytes(200000);
  const std::string path = dir / "vomu.exe";
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  const MinisignPublicKey key = TestKey();
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // minisign writes its signature beside the file under this name. The second round replaces it
    // with the other form, so the text is read anew after each run.
    const std::string sig = path + ".minisig";
    std::string out, err;
    ASSERT_EQ(test::RunCommand("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                                   Fixture("TEST-ONLY.key") + "' -m '" + path +
                                   "' -t 'cenlu version:6.74 note:real'",
                               &out, &err),
              0)
        << err;
    std::string text = Slurp(sig);
    MinisignSignature parsed;
    ASSERT_EQ(ParseSignature(text, parsed), SignatureCheck::kValid);
    EXPECT_EQ(parsed.prehashed, !legacy);
    std::string trusted;
    EXPECT_EQ(VerifySignedFile(path, text, key, &trusted), SignatureCheck::kValid);
    EXPECT_EQ(trusted, "cenlu version:6.74 note:real");
    bytes[7] ^= 0x01;
    ASSERT_TRUE(WriteFileBytes(dir / "changed.exe", bytes));
    EXPECT_EQ(VerifySignedFile(dir / "changed.exe", text, key), SignatureCheck::kBadSignature);
    // Flipping the same bit again restores the bytes. Without this the second round would flip
    // them back to the original, and changed.exe would verify.
    bytes[7] ^= 0x01;
  }
}

TEST_F(RealMinisignTest, ItAcceptsTheTestSignersSignatures) {
  TempDir dir;
  // The length is given because the literal holds a zero byte, where the string would otherwise
  // end: 9 characters of text, CR, LF, the zero and 0xff make 13. Bytes like these would show any
  // handling of the file as text.
  const std::string bytes = std::string("a program\r\n\0\xff", 13) + std::string(5000, 'x');
  const std::string path = dir / "vomu.exe";
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  TestSigner signer;
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    // minisign looks for the signature under this name when none is given, and each round
    // overwrites it.
    ASSERT_TRUE(WriteFileBytes(path + ".minisig", signer.Sign(bytes, "version:6.8", prehashed)));
    std::string out, err;
    EXPECT_EQ(test::RunCommand("minisign -V -P '" + signer.PublicKey() + "' -m '" + path + "'",
                               &out, &err),
              0)
        << out << err;
    // The exit code tells only that the file was accepted; the output shows that the trusted
    // comment arrived unchanged.
    EXPECT_NE(out.find("Trusted comment: version:6.8"), std::string::npos) << out;
  }
  // And it refuses a changed file, as the program does.
  ASSERT_TRUE(WriteFileBytes(path, bytes + "!"));
  // The signature still on disk is the legacy one from the last round, made for the bytes without
  // the added character.
  EXPECT_NE(test::RunCommand("minisign -V -P '" + signer.PublicKey() + "' -m '" + path + "'"), 0);
}
#endif

}  // namespace
}  // namespace cenlu
