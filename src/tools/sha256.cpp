/*
 * Wraps an OpenSSL EVP context for SHA-256 over data given in pieces. The constructor allocates
 * and initialises the context, update feeds bytes and finish writes the 32-byte digest, which
 * sha256_hex renders. Every OpenSSL failure becomes an exception, never a return value.
 */
#include "tools/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (!context_)
        throw std::bad_alloc();
    if (EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
}

void Sha256::update(std::string_view bytes)
{
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("SHA-256 update failed");
}

Sha256Digest Sha256::finish()
{
    Sha256Digest digest{};
    unsigned int length = 0;
    // A length other than the array's 32 bytes is treated as a failure too.
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size())
        throw std::runtime_error("SHA-256 finish failed");
    return digest;
}

std::string sha256_hex(const Sha256Digest& digest)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        // High nibble first: byte 0xA7 yields 'a' then '7'.
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0x0F]);
    }
    return text;
}
