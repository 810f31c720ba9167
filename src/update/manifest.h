// The signed update manifest "version.json" that the maker's site publishes:
// the newest version, its installer's address, size and SHA-256 digest, and
// an Ed25519 signature over those four fields.
//
//     auto manifest = parse_manifest(body, site.public_key, update_site_prefix(site));
//     if (!manifest) return Failed{manifest.error()};   // a ready French sentence
//
// A Manifest exists only once every field is well formed and the signature
// holds: the download trusts its url, size and digest for that reason alone.
// Pure functions, any thread.
#pragma once

#include "update/update_site.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// The largest installer a manifest may announce (200 MiB).
inline constexpr uint64_t MANIFEST_MAX_SIZE_BYTES = 200ull * 1024 * 1024;

struct Manifest {
    std::string version;   // as read (untrimmed); reads as an AppVersion
    std::string url;       // the installer's address on the maker's site
    std::string sha256;    // 64 hexadecimal digits, as written (either case)
    uint64_t size = 0;     // the installer's size in bytes, 1 to MANIFEST_MAX_SIZE_BYTES
    std::string notes;     // release notes; empty when the file has none
    std::string signature; // unpadded URL-safe Base64 of the 64-byte signature, as written

    bool operator==(const Manifest&) const = default;
};

// The bytes the signature covers: "Morvela-update", the version, the url,
// the digest in lower case and the size in decimal, joined by line feeds,
// with no final line feed.
std::string signed_manifest_text(std::string_view version, std::string_view url, std::string_view sha256,
                                 uint64_t size);

// Reads and checks the manifest. The first failing check decides the text:
// "Le fichier de mise à jour du site est illisible." for anything the JSON
// reader refuses (a missing, repeated or mistyped key, text after the
// value), else "Le fichier de mise à jour du site est incorrect (<field>)."
// with "numéro de version", "adresse" (not under site_prefix, or holding a
// line feed, carriage return, space or double quote), "empreinte",
// "taille", "signature" (form or verification) or "clé" (a public key that
// is no valid curve point).
[[nodiscard]] std::expected<Manifest, std::string> parse_manifest(std::string_view text,
                                                                  const Ed25519PublicKey& public_key,
                                                                  std::string_view site_prefix);
