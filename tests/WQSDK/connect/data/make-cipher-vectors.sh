#!/usr/bin/env bash
# Makes cipher-vectors.txt: reference ciphertexts and digests computed by the
# openssl command line, independent of our code. Each line is
# "<name> <upper-case hex>"; the exact command that made each line is the
# one printed beside its name below. Run from this folder:
#   ./make-cipher-vectors.sh > cipher-vectors.txt
set -euo pipefail
export LC_ALL=C

hexkey() { printf '%s' "$1" | xxd -p -c 256; }     # a key text as hex
upper() { xxd -p -c 100000 | tr 'a-f' 'A-F'; }      # bytes as upper-case hex
zeros() { head -c "$1" /dev/zero | xxd -p -c 256; } # n zero bytes as hex

# AES-128-ECB with PKCS#7 under a 16-character key.
echo "aes_ecb_hello $(printf 'hello world' | openssl enc -aes-128-ecb -K "$(hexkey 1234567890abcdef)" | upper)"
# The empty text gives one padding block.
echo "aes_ecb_empty $(printf '' | openssl enc -aes-128-ecb -K "$(hexkey 1234567890abcdef)" | upper)"
# A 10-character key is the same 10 bytes and six zero bytes.
echo "aes_ecb_shortkey $(printf 'camera-42' | openssl enc -aes-128-ecb -K "$(hexkey 0123456789)$(zeros 6)" | upper)"
# 36 bytes (the dispatch user-name block: a name and zero padding) give 48.
echo "aes_ecb_block36 $( (printf 'user@example.com'; head -c 20 /dev/zero) | openssl enc -aes-128-ecb -K "$(hexkey 1234567890abcdef)" | upper)"
# A 20-character key: only its first 16 bytes key the cipher.
echo "aes_ecb_longkey $(printf 'password1' | openssl enc -aes-128-ecb -K "$(hexkey ABCDEFGHIJKLMNOP)" | upper)"
# AES-128-CBC, all-zero IV, no padding, 32 bytes in.
echo "aes_cbc_nopad $(printf '0123456789abcdefFEDCBA9876543210' | openssl enc -aes-128-cbc -nopad -K "$(hexkey 1234567890abcdef)" -iv "$(zeros 16)" | upper)"
# Its first block alone under ECB, for comparison.
echo "aes_ecb_firstblock $(printf '0123456789abcdef' | openssl enc -aes-128-ecb -nopad -K "$(hexkey 1234567890abcdef)" | upper)"
# Triple-DES CBC with PKCS#7 under the built-in key and IV, as Base64 bytes
# (hex of the raw ciphertext here; the test compares after decoding).
echo "des3_builtin_ascii $(printf 'order=20240101&result=success' | openssl enc -des-ede3-cbc -K "$(hexkey 592047813690257481936025)" -iv "$(hexkey 58263071)" | upper)"
echo "des3_builtin_utf8 $(printf '\xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4 camera' | openssl enc -des-ede3-cbc -K "$(hexkey 592047813690257481936025)" -iv "$(hexkey 58263071)" | upper)"
# Triple-DES under a caller's key and the built-in IV.
echo "des3_callerkey $(printf 'pay' | openssl enc -des-ede3-cbc -K "$(hexkey abcdefghijklmnopqrstuvwx)" -iv "$(hexkey 58263071)" | upper)"
# MD5 digests.
echo "md5_hello $(printf 'hello' | openssl dgst -md5 -binary | upper)"
echo "md5_empty $(printf '' | openssl dgst -md5 -binary | upper)"
echo "md5_utf8 $(printf '\xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4' | openssl dgst -md5 -binary | upper)"
