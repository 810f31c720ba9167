// Update manifests signed in the tests with an Ed25519 key of their own
// (libsodium), the way the maker signs the published ones.
//
//     TestSigningKey key;
//     ManifestFields fields{.url = site_prefix + "Morvela-installateur-0.9.0.exe", ...};
//     std::string text = signed_manifest_json(key, fields);
#pragma once

#include "update/update_site.h"

#include <array>
#include <cstdint>
#include <string>

// A key pair from a fixed seed (00, 01, ... 1f unless given).
struct TestSigningKey {
    TestSigningKey();
    explicit TestSigningKey(unsigned char seed_offset);

    Ed25519PublicKey public_key{};
    std::array<unsigned char, 64> secret_key{};

    // The unpadded URL-safe Base64 of the signature over `text`.
    std::string sign(const std::string& text) const;
};

struct ManifestFields {
    std::string version = "0.9.0";
    std::string url;
    std::string sha256 = std::string(64, 'a');
    uint64_t size = 12345;
    std::string notes = "Corrections.";
};

// The fields' JSON with a signature over signed_manifest_text of these very
// fields.
std::string signed_manifest_json(const TestSigningKey& key, const ManifestFields& fields);

// The fields' JSON with the signature given as is.
std::string manifest_json(const ManifestFields& fields, const std::string& signature);
