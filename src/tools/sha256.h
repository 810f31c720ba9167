// SHA-256 over data that arrives in pieces, for checking downloads against
// the digests their publishers announce.
//
//     Sha256 hash;
//     while (...) hash.update(piece);
//     std::string hex = sha256_hex(hash.finish());
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

using Sha256Digest = std::array<unsigned char, 32>;

struct evp_md_ctx_st;

class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept = default;
    Sha256& operator=(Sha256&&) noexcept = default;
    ~Sha256() = default;

    void update(std::string_view bytes);
    // The digest of everything given so far. The object is spent afterwards.
    Sha256Digest finish();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

// The 64-character lower-case hexadecimal form.
std::string sha256_hex(const Sha256Digest& digest);
