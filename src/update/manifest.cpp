#include "update/manifest.h"

#include "records/json_reader.h"
#include "tools/versions.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {

const JsonRecordType<Manifest> MANIFEST_TYPE{"Manifest", {
    json_field<&Manifest::version>("version", json_text, Presence::Required),
    json_field<&Manifest::url>("url", json_text, Presence::Required),
    json_field<&Manifest::sha256>("sha256", json_text, Presence::Required),
    json_field<&Manifest::size>("size", json_u64, Presence::Required),
    json_field<&Manifest::notes>("notes", json_text, Presence::Defaulted),
    json_field<&Manifest::signature>("signature", json_text, Presence::Required),
}};

constexpr size_t SIGNATURE_BYTES = crypto_sign_BYTES;

std::string incorrect(std::string_view field)
{
    return "Le fichier de mise à jour du site est incorrect (" + std::string(field) + ").";
}

void initialise_sodium()
{
    // Thread-safe and idempotent. It fails only when the system's random
    // source cannot be opened, which verification does not use, so the
    // check goes on either way.
    if (sodium_init() < 0)
        return;
}

// The reader also takes a record written as a JSON array of its values; a
// manifest is an object and nothing else.
bool is_json_object_text(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && text[first] == '{';
}

// Whether the 32 bytes are the encoding of a point of the curve (RFC 8032
// decoding: y below p = 2^255 - 19, a square root for x, no sign on x = 0).
// A small-order point is such a point: the strict verification refuses it
// later, as a signature that does not match.
bool is_curve_point(const Ed25519PublicKey& key)
{
    // y >= p: the 255 bits of y are p..2^255-1, that is ed..ff ff..ff 7f.
    const bool y_at_least_p = key[0] >= 0xed &&
                              std::all_of(key.begin() + 1, key.end() - 1, [](unsigned char b) { return b == 0xff; }) &&
                              (key[31] & 0x7f) == 0x7f;
    if (y_at_least_p)
        return false;
    // x = 0 for y = 1 and y = p - 1 only; its sign bit must then be clear.
    if ((key[31] & 0x80) != 0) {
        const bool middle_zero = std::all_of(key.begin() + 1, key.end() - 1, [](unsigned char b) { return b == 0; });
        const bool middle_ones = std::all_of(key.begin() + 1, key.end() - 1, [](unsigned char b) { return b == 0xff; });
        if ((key[0] == 0x01 && middle_zero && (key[31] & 0x7f) == 0) ||
            (key[0] == 0xec && middle_ones && (key[31] & 0x7f) == 0x7f))
            return false;
    }
    // libsodium's addition decodes both points and checks that they lie on
    // the curve, without the small-order and subgroup tests of
    // crypto_core_ed25519_is_valid_point.
    unsigned char sum[crypto_core_ed25519_BYTES];
    return crypto_core_ed25519_add(sum, key.data(), key.data()) == 0;
}

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_installer_address(std::string_view url, std::string_view site_prefix)
{
    return url.starts_with(site_prefix) && url.find_first_of("\n\r \"") == std::string_view::npos;
}

bool is_sha256_text(std::string_view text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), is_hex_digit);
}

// The 64 signature bytes from unpadded URL-safe Base64; libsodium refuses
// padding, other alphabets, impossible lengths and non-zero unused bits.
std::optional<std::array<unsigned char, SIGNATURE_BYTES>> decode_signature(std::string_view text)
{
    std::array<unsigned char, SIGNATURE_BYTES> bytes{};
    size_t decoded = 0;
    // Without an end pointer, libsodium fails unless the whole text is read.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    if (decoded != SIGNATURE_BYTES)
        return std::nullopt;
    return bytes;
}

} // namespace

std::string signed_manifest_text(std::string_view version, std::string_view url, std::string_view sha256,
                                 uint64_t size)
{
    std::string digest(sha256);
    for (char& c : digest) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    }
    std::string text = "Morvela-update\n";
    text.append(version);
    text += '\n';
    text.append(url);
    text += '\n';
    text += digest;
    text += '\n';
    text += std::to_string(size);
    return text;
}

std::expected<Manifest, std::string> parse_manifest(std::string_view text, const Ed25519PublicKey& public_key,
                                                    std::string_view site_prefix)
{
    auto manifest = read_json(text, MANIFEST_TYPE);
    if (!manifest || !is_json_object_text(text))
        return std::unexpected(std::string("Le fichier de mise à jour du site est illisible."));
    if (!parse_app_version(manifest->version))
        return std::unexpected(incorrect("numéro de version"));
    if (!is_installer_address(manifest->url, site_prefix))
        return std::unexpected(incorrect("adresse"));
    if (!is_sha256_text(manifest->sha256))
        return std::unexpected(incorrect("empreinte"));
    if (manifest->size < 1 || manifest->size > MANIFEST_MAX_SIZE_BYTES)
        return std::unexpected(incorrect("taille"));
    auto signature = decode_signature(manifest->signature);
    if (!signature)
        return std::unexpected(incorrect("signature"));

    initialise_sodium();
    if (!is_curve_point(public_key))
        return std::unexpected(incorrect("clé"));
    std::string signed_text = signed_manifest_text(manifest->version, manifest->url, manifest->sha256, manifest->size);
    // libsodium's verification is the strict one: canonical scalar, no
    // small-order R or key, R recomputed byte for byte.
    if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(signed_text.data()),
                                    signed_text.size(), public_key.data()) != 0)
        return std::unexpected(incorrect("signature"));
    return std::move(*manifest);
}
