// FunctionTools::md5, over OpenSSL's EVP digest interface.
#include "WQSDK/connect/FunctionTools.h"

#include "WQSDK/connect/AES128Util.h"

#include <openssl/evp.h>

#include <cstring>

std::string FunctionTools::md5(const std::string &text)
{
    // Digested as a C string: up to the first NUL.
    const size_t length = std::strlen(text.c_str());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(text.data(), length, digest, &digestLength, EVP_md5(), nullptr) != 1)
        return {};
    return AES128Util::hexStringFromData(wire::Bytes(digest, digest + digestLength));
}
