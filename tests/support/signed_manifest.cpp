/*
 * Builds test update manifests signed with Ed25519. TestSigningKey derives a fixed key pair from a
 * seed, and sign() returns the detached signature in unpadded URL-safe Base64.
 * signed_manifest_json signs the text that signed_manifest_text builds from four of the fields and
 * puts that signature into the JSON beside all of them.
 */
#include "support/signed_manifest.h"

#include "update/manifest.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <stdexcept>

TestSigningKey::TestSigningKey() : TestSigningKey(0) {}

TestSigningKey::TestSigningKey(unsigned char seed_offset)
{
    // sodium_init returns a negative value only on failure, so calling it once per key is allowed.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    std::array<unsigned char, 32> seed{};
    // Byte i is i + seed_offset, wrapping at 256, so equal offsets give the same key pair and
    // different offsets give different seeds.
    for (size_t i = 0; i < seed.size(); ++i)
        seed[i] = static_cast<unsigned char>(i + seed_offset);
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
}

std::string TestSigningKey::sign(const std::string& text) const
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         secret_key.data());
    char encoded[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(encoded, sizeof encoded, signature, sizeof signature,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The buffer includes the terminating zero that sodium_bin2base64 writes, so it converts as a
    // C string.
    return encoded;
}

std::string manifest_json(const ManifestFields& fields, const std::string& signature)
{
    nlohmann::json json = {{"version", fields.version}, {"url", fields.url},   {"sha256", fields.sha256},
                           {"size", fields.size},       {"notes", fields.notes}, {"signature", signature}};
    return json.dump();
}

std::string signed_manifest_json(const TestSigningKey& key, const ManifestFields& fields)
{
    // notes is not passed to the signed text, so changing it leaves the signature unchanged.
    return manifest_json(fields, key.sign(signed_manifest_text(fields.version, fields.url, fields.sha256,
                                                               fields.size)));
}
