// One-shot EVP cipher runs; see EvpCipher.h.
#include "WQSDK/connect/EvpCipher.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace evp {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

} // namespace

std::optional<wire::Bytes> run(const EVP_CIPHER *cipher, const uint8_t *key, const uint8_t *iv,
    Direction direction, bool padding, const uint8_t *in, size_t inLength)
{
    // Null input is accepted only with a zero length. Encrypting such empty input with padding on
    // still yields one whole block of padding from the final step.
    if (!cipher || !key || (!in && inLength > 0))
        return std::nullopt;
    const int blockSize = EVP_CIPHER_get_block_size(cipher);
    // EVP lengths are ints; leave room for one padding block.
    if (inLength > size_t(INT_MAX) - size_t(blockSize) * 2)
        return std::nullopt;
    // The smart pointer frees the context on every return below, so the failure paths need no
    // cleanup of their own.
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    const int enc = direction == Direction::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(ctx.get(), cipher, key, iv, enc, nullptr) != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1)
        return std::nullopt;

    // The update step may release a block held back from earlier input and the final step may add
    // one more, so two spare blocks bound both. With AES and 16 padded input bytes the buffer has
    // 48 bytes, of which 32 are kept.
    wire::Bytes out(inLength + size_t(blockSize) * 2);
    int written = 0;
    // Empty input skips the update and leaves written at 0, so the final step writes at the start
    // of the buffer.
    if (inLength > 0 && EVP_CipherUpdate(ctx.get(), out.data(), &written, in, int(inLength)) != 1)
        return std::nullopt;
    int finalLength = 0;
    // When decrypting with padding, the padding is checked here. Bytes already produced by the
    // update are dropped on failure, so a caller never gets partial plaintext.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &finalLength) != 1)
        return std::nullopt;
    out.resize(size_t(written) + size_t(finalLength));
    return out;
}

wire::Bytes fixedKey(const std::string &text, size_t length)
{
    wire::Bytes key(length, 0);
    std::memcpy(key.data(), text.data(), std::min(length, text.size()));
    return key;
}

wire::Bytes aesKeyFromText(const std::string &text, size_t bufferSize)
{
    const size_t upToNul = std::strlen(text.c_str());
    // The zero test keeps bufferSize - 1 from wrapping round. A bufferSize of 17 keeps up to 16
    // characters, while 16 keeps 15 and leaves the last key byte zero.
    const size_t kept = std::min(upToNul, bufferSize > 0 ? bufferSize - 1 : 0);
    return fixedKey(text.substr(0, kept), 16);
}

bool isValidUtf8(const uint8_t *s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // n - i counts the lead byte too, so a three-byte form (extra 2) needs at least 3 bytes
        // left. This keeps the loop below from reading past the end.
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        // The table is indexed by the number of continuation bytes. The pair C0 80 decodes to 0,
        // below the minimum 0x80 for two bytes, and is rejected as overlong.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace evp
