// Ciphers, digests and encodings against reference values that the openssl
// command line made (data/make-cipher-vectors.sh), plus the encodings' own
// edge cases.
#include "WQSDK/connect/AES128Util.h"
#include "WQSDK/connect/Base64.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/NSDataEncryption.h"
#include "WQSDK/connect/SdkSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using wire::Bytes;

Bytes bytesOf(const std::string &s)
{
    // Copies by length, not up to a NUL, so plaintexts with embedded zero bytes, such as the
    // 36-byte AES row, arrive whole.
    return Bytes(s.begin(), s.end());
}

// Reads two digits per byte, so "0AFF" gives 0A FF. std::stoi throws if a pair does not start with
// a hex digit, so this is for the vector file's well-formed hex only.
Bytes fromHex(const std::string &hex)
{
    Bytes out;
    // Writing i + 1 < size rather than i < size - 1 matters for the empty string: size() is
    // unsigned, and 0 - 1 would wrap to a huge bound. A lone last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// name -> upper-case hex, as the script wrote them.
const std::map<std::string, std::string> &vectors()
{
    // The file is read once, on first use, and the table then stays for the whole run. If the file
    // cannot be opened the table is simply empty, and each lookup in vec() reports its missing
    // name.
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        std::ifstream in(wqtest::sourceDir() + "/tests/WQSDK/connect/data/cipher-vectors.txt");
        std::string name, hex;
        // Extraction splits on any white space, so the file must be strict pairs of name and hex.
        // An entry without a value would shift the pairs after it, and a repeated name keeps its
        // last value.
        while (in >> name >> hex)
            t[name] = hex;
        return t;
    }();
    return table;
}

std::string vec(const std::string &name)
{
    const auto it = vectors().find(name);
    // EXPECT and not ASSERT, because the fatal form returns without a value and so compiles only
    // in void functions. The test goes on with an empty string.
    EXPECT_NE(it, vectors().end()) << "missing vector " << name;
    return it == vectors().end() ? std::string() : it->second;
}

const std::string kKey = "1234567890abcdef";
// Nine bytes of UTF-8 and seven of ASCII make 16 bytes, exactly two DES blocks, so this text also
// covers input that ends on a block boundary.
const std::string kUtf8Text = "\xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4 camera";

class CipherTest : public ::testing::Test {
protected:
    // The settings are shared by the whole process. Resetting them here, which also runs after a
    // failed ASSERT, keeps a Triple DES key set by one test out of the next.
    void TearDown() override { SdkSettings::reset(); }
};

} // namespace

TEST_F(CipherTest, AesEcbMatchesOpenssl)
{
    // The rows cover an empty text, a key shorter than 16 bytes, a key of 20 bytes, and 16 + 20 =
    // 36 bytes of plaintext whose tail is zeros. The zeros must survive decryption, so padding may
    // not be stripped by looking for zero bytes.
    const struct {
        const char *vector;
        std::string plain, key;
    } rows[] = {
        { "aes_ecb_hello", "hello world", kKey }, { "aes_ecb_empty", "", kKey },
        { "aes_ecb_shortkey", "camera-42", "0123456789" },
        { "aes_ecb_block36", std::string("user@example.com") + std::string(20, '\0'), kKey },
        { "aes_ecb_longkey", "password1", "ABCDEFGHIJKLMNOPQRST" }, // only 16 bytes key it
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.vector);
        // One vector serves both forms: as upper-case text it is compared exactly, so the case of
        // the digits counts, and through fromHex() it checks the raw bytes.
        const std::string expected = vec(row.vector);
        // The hex-text form of AES128Util.
        EXPECT_EQ(AES128Util::AES128Encrypt(row.plain, row.key), expected);
        // The byte forms of AES128Util and of NSDataEncryption agree.
        EXPECT_EQ(AES128Util::AES128EncryptFromData(bytesOf(row.plain), row.key), fromHex(expected));
        // Despite the 256 in its name, this class must give the same bytes as AES128Util for the
        // same key.
        EXPECT_EQ(NSDataEncryption::AES256EncryptWithKey(bytesOf(row.plain), row.key), fromHex(expected));
        // And back.
        EXPECT_EQ(AES128Util::AES128Decrypt(expected, row.key), row.plain);
        // Decryption starts from the reference bytes, not from the output above, so an error
        // shared by both directions cannot cancel out.
        EXPECT_EQ(AES128Util::AES128DecryptFromData(fromHex(expected), row.key), bytesOf(row.plain));
        EXPECT_EQ(NSDataEncryption::AES256DecryptWithKey(fromHex(expected), row.key), bytesOf(row.plain));
    }
}

TEST_F(CipherTest, AesOutputGrowsByOnePaddingBlock)
{
    // Padding is always added, so the size is (in / 16 + 1) * 16: 15 bytes give 16, 20 give 32,
    // and a full 16 also give 32 because a whole block of padding follows.
    const struct {
        size_t in, out;
    } rows[] = { { 0, 16 }, { 15, 16 }, { 16, 32 }, { 20, 32 }, { 36, 48 }, { 48, 64 } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.in);
        const auto out = AES128Util::AES128EncryptFromData(Bytes(row.in, 0x5a), kKey);
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size(), row.out);
    }
    EXPECT_EQ(AES128Util::AES128Encrypt("", kKey)->size(), 32u); // hex digits
}

TEST_F(CipherTest, AesDecryptionFailuresGiveNothing)
{
    // Not a whole block, and a last block whose padding is wrong.
    EXPECT_FALSE(AES128Util::AES128DecryptFromData(Bytes(15, 1), kKey));
    EXPECT_FALSE(NSDataEncryption::AES256DecryptWithKey(Bytes(15, 1), kKey));
    const Bytes good = *AES128Util::AES128EncryptFromData(bytesOf("abc"), kKey);
    // This key is also 16 bytes long, so only its value is wrong. A wrong key can by chance leave
    // valid padding, roughly once in 256 tries; the check holds for this fixed text and pair of
    // keys and may need another key if either changes.
    EXPECT_FALSE(AES128Util::AES128DecryptFromData(good, "another key 1234"));
    // Plain bytes that are not UTF-8 are no text.
    const std::string notUtf8
        = AES128Util::hexStringFromData(*AES128Util::AES128EncryptFromData(Bytes { 0xff, 0xfe }, kKey));
    // The padding is valid here and the byte form would return FF FE. Only the step from bytes to
    // text refuses them.
    EXPECT_FALSE(AES128Util::AES128Decrypt(notUtf8, kKey));
}

TEST_F(CipherTest, AesCbcWithoutPaddingMatchesOpenssl)
{
    // Exactly 32 bytes, two blocks, since this mode adds no padding and takes whole blocks only.
    const Bytes plain = bytesOf("0123456789abcdefFEDCBA9876543210");
    const auto out = AES128Util::AES128EncryptFromDataNopadding(plain, kKey);
    ASSERT_TRUE(out);
    EXPECT_EQ(AES128Util::hexStringFromData(*out), vec("aes_cbc_nopad"));
    // With a zero IV the first block is the ECB encryption of the first block.
    EXPECT_EQ(
        AES128Util::hexStringFromData(Bytes(out->begin(), out->begin() + 16)), vec("aes_ecb_firstblock"));

    // Lengths of 20 and 17 are no multiples of 16 and are refused rather than filled up or cut.
    EXPECT_FALSE(AES128Util::AES128EncryptFromDataNopadding(Bytes(20, 1), kKey));
    EXPECT_FALSE(AES128Util::AES128EncryptFromDataNopadding(Bytes(17, 1), kKey));
}

TEST_F(CipherTest, TripleDesMatchesOpensslAndRoundTrips)
{
    const struct {
        const char *vector;
        std::string plain;
    } rows[] = {
        { "des3_builtin_ascii", "order=20240101&result=success" },
        { "des3_builtin_utf8", kUtf8Text },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.vector);
        // The vectors hold hex while this API speaks Base64, so the reference bytes are re-encoded
        // before the comparison.
        const std::string expected = base64::encode(fromHex(vec(row.vector)));
        EXPECT_EQ(AES128Util::encrypt(row.plain), expected);
        EXPECT_EQ(AES128Util::decrypt(expected), row.plain);
        // Operation 0 encrypts and 1 decrypts. Matching encrypt() shows that the default settings
        // use this same key.
        EXPECT_EQ(AES128Util::TripleDES(row.plain, 0, "592047813690257481936025"), expected);
    }
    const std::string callerKey = base64::encode(fromHex(vec("des3_callerkey")));
    // A separate vector proves that the key argument is really used and the one in the settings is
    // not.
    EXPECT_EQ(AES128Util::TripleDES("pay", 0, "abcdefghijklmnopqrstuvwx"), callerKey);
    EXPECT_EQ(AES128Util::TripleDES(callerKey, 1, "abcdefghijklmnopqrstuvwx"), "pay");
}

TEST_F(CipherTest, TripleDesKeyAndIvAreSettings)
{
    // Taken before the settings change, because encrypt() reads the key in force at the time of
    // the call.
    const std::string builtIn = *AES128Util::encrypt("hello");
    // Starts from the defaults and changes the key alone, so any difference in the output comes
    // from the key.
    SdkSettings s;
    s.tripleDesKey = "abcdefghijklmnopqrstuvwx";
    SdkSettings::set(s);
    const std::string other = *AES128Util::encrypt("hello");
    EXPECT_NE(other, builtIn);
    // With the same key, the explicit form and the settings form must agree, so they differ only
    // in where the key comes from.
    EXPECT_EQ(AES128Util::TripleDES("hello", 0, "abcdefghijklmnopqrstuvwx"), other);
    EXPECT_EQ(AES128Util::decrypt(other), "hello");
    EXPECT_FALSE(AES128Util::decrypt(builtIn)); // wrong key: padding check fails
}

TEST_F(CipherTest, TripleDesFailureGivesNothingNotAnEmptyText)
{
    // "YWJj" is valid Base64 but decodes to three bytes, not a multiple of 8. The empty text
    // decodes to zero bytes, which is a multiple of 8 but lacks the padding block that even an
    // empty plaintext has.
    const struct {
        const char *name;
        std::string text;
        uint32_t op;
    } rows[] = {
        { "not Base64", "%%% not base64 %%%", 1 },
        { "Base64 of a partial block", "YWJj", 1 },
        { "empty ciphertext", "", 1 },
        { "unknown operation", "hello", 2 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // An optional holding "" is not equal to std::nullopt, so returning an empty text for a
        // failure would fail here.
        EXPECT_EQ(AES128Util::TripleDES(row.text, row.op, "abcdefghijklmnopqrstuvwx"), std::nullopt);
    }
    EXPECT_EQ(AES128Util::decrypt("not base64!"), std::nullopt);
    // The empty text encrypts to one block and back.
    const auto empty = AES128Util::encrypt("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(base64::decode(*empty)->size(), 8u);
    EXPECT_EQ(AES128Util::decrypt(*empty), "");
}

TEST_F(CipherTest, Md5MatchesOpensslInUpperCase)
{
    EXPECT_EQ(FunctionTools::md5("hello"), vec("md5_hello"));
    EXPECT_EQ(FunctionTools::md5(""), vec("md5_empty"));
    EXPECT_EQ(FunctionTools::md5("\xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4"), vec("md5_utf8"));
    // Digested only up to an embedded NUL.
    EXPECT_EQ(FunctionTools::md5(std::string("hello\0world", 11)), vec("md5_hello"));
}

TEST_F(CipherTest, Base64PaddedAndUnpadded)
{
    // One byte needs two characters, two need three and three need four; "=" fills up to four. The
    // last two rows reach the characters + and /: FB FF splits into 62, 63 and 60, which is "+/8".
    const struct {
        std::string in, padded, unpadded;
    } rows[] = {
        { "", "", "" },
        { "a", "YQ==", "YQ" },
        { "ab", "YWI=", "YWI" },
        { "abc", "YWJj", "YWJj" },
        { "abcd", "YWJjZA==", "YWJjZA" },
        { "\xff\xfe\xfd", "//79", "//79" },
        { "\xfb\xff", "+/8=", "+/8" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.padded);
        EXPECT_EQ(base64::encode(bytesOf(row.in)), row.padded);
        EXPECT_EQ(NSDataEncryption::newStringInBase64FromData(bytesOf(row.in)), row.unpadded);
        EXPECT_EQ(NSDataEncryption::base64encode(row.in), row.padded);
        EXPECT_EQ(base64::decode(row.padded), bytesOf(row.in));
    }
    // base64encode stops at the first NUL.
    EXPECT_EQ(NSDataEncryption::base64encode(std::string("ab\0cd", 5)), "YWI=");
    // The decoder demands padding, so it does not accept the unpadded output of
    // newStringInBase64FromData ("YQ"). "YW J" and "YWJ\n" are four characters long, so a length
    // check alone would let them through.
    for (const char *bad : { "YQ", "YQ=", "Y===", "YQ==YQ==", "YW=j", "YW J", "YWJ\n" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(base64::decode(bad));
    }
}

TEST_F(CipherTest, HexTextsBothWays)
{
    EXPECT_EQ(AES128Util::hexStringFromData(Bytes { 0x0a, 0xff }), "0AFF");
    EXPECT_EQ(AES128Util::hexStringFromData(Bytes {}), "");

    const struct {
        const char *name;
        // A lone last digit is the high half of its byte: "abc" gives AB C0. The NUL row splits
        // its literal because "\003" would be read as one octal escape; its length is 4 + 1 + 2 =
        // 7.
        std::string hex;
        Bytes bytes;
    } rows[] = {
        { "blank between bytes", "0a ff", { 0x0a, 0xff } },
        { "odd final digit", "abc", { 0xab, 0xc0 } },
        { "upper case", "AB C0", { 0xab, 0xc0 } },
        { "leading blanks", "  01", { 0x01 } },
        { "non-digits count as 0", "zg1x", { 0x00, 0x10 } },
        { "ends at NUL",
            std::string("0102\0"
                        "03",
                7),
            { 0x01, 0x02 } },
        { "empty", "", {} },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AES128Util::dataForHexString(row.hex), row.bytes);
    }
    // No text gives no bytes, unlike the empty text, which gives an empty array.
    EXPECT_EQ(AES128Util::dataForHexString(std::nullopt), std::nullopt);

    EXPECT_EQ(AES128Util::stringFromHexString("48656c6c6f"), "Hello");
    EXPECT_EQ(AES128Util::stringFromHexString("4869004142"), "Hi"); // up to the zero byte
    // E6 91 84 is one three-byte UTF-8 character and 20 is the blank after it.
    EXPECT_EQ(AES128Util::stringFromHexString("e6918420"), "\xe6\x91\x84 ");
    EXPECT_EQ(AES128Util::stringFromHexString("ff"), std::nullopt); // not UTF-8
}
