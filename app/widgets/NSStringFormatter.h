// Small text routines the account, cloud and configuration screens share:
// digests, hex and Base64 text, AES of passwords, mobile-number and
// verification-code checks, and the display forms of durations, byte counts
// and mobile numbers. A thin layer over the connection core's ciphers and
// Base64; bytes taken from a text are its UTF-8 encoding.
//
// Stateless; any thread. "Nothing" (std::nullopt) is the failure result and
// callers check it before passing a value on.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

struct NSStringFormatter {
    NSStringFormatter() = delete;

    // MD5 of all UTF-8 bytes of the text, 32 lower-case hex digits.
    static QString MD5String(const QString &text);
    // The text with every U+0020 removed; other white space stays.
    static QString noneSpaceString(const QString &text);
    // "130 1234 5678" grouping of a mobile number typed with or without
    // blanks; nothing for an empty text.
    static std::optional<QString> mobileStyleString(const QString &text);
    // The whole text is a mainland mobile number (eleven digits, allowed
    // prefixes) / exactly six decimal digits.
    static bool isMobileString(const QString &text);
    // The same check with another numbering plan: the whole text must match
    // the ICU pattern; false for a pattern that does not compile.
    static bool isMobileString(const QString &text, const QString &pattern);
    static bool isValidCodeString(const QString &text);

    // AES-128 ECB with PKCS#7 padding of the text's UTF-8 bytes, as
    // lower-case hex. The key is the first 16 bytes of the key text's UTF-8
    // form, zero-padded when shorter (callers pass 16 characters). Texts of
    // any length are encrypted: 16 n bytes of plain text give 16 (n + 1) bytes
    // of cipher text. Nothing only when the cipher itself fails.
    static std::optional<QString> AESEncryptWithKey(const QString &text, const QString &key);
    // The inverse: hex cipher text of any length back to the UTF-8 text;
    // nothing for bad hex, a bad length or padding, or plain bytes that are
    // not UTF-8.
    static std::optional<QString> AESDecryptWithKey(const QString &hex, const QString &key);

    // Pairs of hex digits (either case) from the start become bytes; a final
    // odd digit is ignored. Nothing for an empty text or a pair that is not
    // two hex digits.
    static std::optional<QByteArray> hexStringData(const QString &hex);
    // Two lower-case hex digits a byte, no separators.
    static QString hexStringFromData(const QByteArray &data);

    // Padded standard Base64 of the UTF-8 bytes in lines of 64 characters
    // joined by CR LF, no break after the last line.
    static QString base64Encode(const QString &text);
    // Ignores every character outside the Base64 alphabet (line breaks
    // included); nothing when what remains is not Base64 or the bytes are
    // not UTF-8. An empty text gives an empty text.
    static std::optional<QString> base64Decode(const QString &text);

    // "%.2d:%.2d:%.2d" of hours (uncapped), minutes and seconds; negative
    // counts show their sign in each field ("00:00:-05").
    static QString stringWithDuration(int32_t seconds);
    // "%d M" from 1 MiB up, else "%d K" from 1 KiB up, else "1 K".
    static QString stringWithBytes(int32_t bytes);
};

// The second MD5 routine, used to sign payment parameters: the same digest.
struct NSStringMD5 {
    NSStringMD5() = delete;
    static QString MD5(const QString &text) { return NSStringFormatter::MD5String(text); }
};
