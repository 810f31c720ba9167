/*
 * Tests the signed update manifest: the exact text that is signed, and parse_manifest.
 * parse_manifest reads one JSON object and checks its version, url, digest, size and signature
 * against a public key and a site prefix. It returns either the Manifest or the French sentence
 * for the first check that fails. manifest_json assembles JSON from fields and a given signature,
 * while signed_manifest_json signs the fields with a TestSigningKey first. The last test feeds
 * public keys that cannot be decoded or that are of small or mixed order.
 */
#include "update/manifest.h"

#include "support/signed_manifest.h"

#include <gtest/gtest.h>

#include <functional>

#include <sodium.h>

namespace {

// The url must start with exactly this prefix, compared byte for byte.
const std::string SITE = "https://maj.example/";
const std::string UNREADABLE = "Le fichier de mise à jour du site est illisible.";

std::string incorrect(const std::string& field)
{
    return "Le fichier de mise à jour du site est incorrect (" + field + ").";
}

// Only the url and the 64-digit hex digest are set. The version 0.9.0, size 12345 and notes
// "Corrections." come from ManifestFields' defaults, as the first parse test reads back.
ManifestFields good_fields()
{
    ManifestFields fields;
    fields.url = SITE + "Morvela-installateur-0.9.0.exe";
    fields.sha256 = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
    return fields;
}

// Lower-case hex of the key's 32 bytes, high nibble first.
std::string hex(const Ed25519PublicKey& key)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : key) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

TEST(SignedManifestText, JoinsTheFieldsWithLineFeedsAndLowerCasesTheDigest)
{
    // The signed text is a fixed first line followed by version, url, digest and decimal size,
    // joined by line feeds with none at the end. Nothing is trimmed or validated. Only the hex
    // letters A–F are lowered, so "X" stays upper case.
    EXPECT_EQ(signed_manifest_text(" 0.9.0", "https://maj.example/a b.exe", "ABCDEF0123456789xX", 12345),
              "Morvela-update\n 0.9.0\nhttps://maj.example/a b.exe\nabcdef0123456789xX\n12345");
    // An empty digest becomes an empty line. 209715200 is 200 × 1048576, written in decimal.
    EXPECT_EQ(signed_manifest_text("1.0.0", "u", "", 209715200), "Morvela-update\n1.0.0\nu\n\n209715200");
}

// A signature made outside this program (openssl pkeyutl -rawin with the
// seed 00..1f, base64url without padding) over the hand-written text
// "Morvela-update\n0.9.0\nhttps://maj.example/Morvela-installateur-0.9.0.exe\n<lower-case digest>\n12345".
TEST(ParseManifest, AcceptsASignatureMadeByAnotherToolOverTheDocumentedText)
{
    TestSigningKey key;
    // Confirms the test key is the one the outside signature was made with.
    ASSERT_EQ(hex(key.public_key), "03a107bff3ce10be1d70dd18e74bc09967e4d6309ba50d5f1ddc8664125531b8");
    ManifestFields fields = good_fields();
    // The JSON carries the upper-case digest while the signature covers the lower-case one.
    // Parsing succeeds, so the digest is lowered only for verification.
    fields.sha256 = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    const std::string signature = "_ijqjael6_iwtMaOtdKZ5jquO_fh8-2qVUqYiuCKtNUx9r1yNNSMTQC3tA47Yz1ar0VqN2koCVp9mXcK2ARFAg";
    auto manifest = parse_manifest(manifest_json(fields, signature), key.public_key, SITE);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version, "0.9.0");
    EXPECT_EQ(manifest->url, fields.url);
    EXPECT_EQ(manifest->sha256, fields.sha256); // kept as written
    EXPECT_EQ(manifest->size, 12345u);
    EXPECT_EQ(manifest->notes, "Corrections.");
    EXPECT_EQ(manifest->signature, signature);
}

TEST(ParseManifest, AcceptsOptionalNotesExtraKeysAndTrailingWhiteSpace)
{
    TestSigningKey key;
    ManifestFields fields = good_fields();
    std::string signature = key.sign(signed_manifest_text(fields.version, fields.url, fields.sha256, fields.size));
    // No notes key, plus an unknown key "channel" with a nested value, which must be skipped.
    std::string without_notes = R"({"version":"0.9.0","url":")" + fields.url + R"(","sha256":")" + fields.sha256 +
                                R"(","size":12345,"signature":")" + signature + R"(","channel":{"x":[1,null]}})";
    // White space before and after the object is accepted.
    auto manifest = parse_manifest(" \n" + without_notes + " \r\n\t", key.public_key, SITE);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->notes, "");

    // A size exactly at MANIFEST_MAX_SIZE_BYTES is accepted.
    fields.size = MANIFEST_MAX_SIZE_BYTES;
    // The version check accepts the padded text as 1.0.0, while the signature still covers the raw
    // field.
    fields.version = " 1.0.0\n"; // signed as read, untrimmed
    EXPECT_TRUE(parse_manifest(signed_manifest_json(key, fields), key.public_key, SITE));
}

TEST(ParseManifest, RefusesEachFaultWithTheSentenceOfTheFirstFailingCheck)
{
    TestSigningKey key;
    const ManifestFields good = good_fields();
    const std::string good_signature =
        key.sign(signed_manifest_text(good.version, good.url, good.sha256, good.size));
    const std::string good_json = manifest_json(good, good_signature);

    // A manifest signed over its own (altered) fields.
    auto signed_with = [&](const std::function<void(ManifestFields&)>& change) {
        ManifestFields fields = good;
        change(fields);
        return signed_manifest_json(key, fields);
    };
    // The good signature over altered fields: what tampering in transit gives.
    auto tampered = [&](const std::function<void(ManifestFields&)>& change) {
        ManifestFields fields = good;
        change(fields);
        return manifest_json(fields, good_signature);
    };
    auto with_signature = [&](const std::string& signature) { return manifest_json(good, signature); };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good_json;
        // Replaces the first occurrence of from in the good JSON; each case picks a substring that
        // occurs in it.
        text.replace(text.find(from), from.size(), to);
        return text;
    };

    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Shape problems come first and all give UNREADABLE: not one object, a byte-order mark, a null
    // or missing required value, a non-integer or out-of-range size, or a repeated key. Then
    // version, address, digest, size and signature are checked in that order. The first signed
    // case has a bad version and a bad url and reports the version.
    const Case cases[] = {
        {"not JSON", "version 0.9.0", UNREADABLE},
        {"a byte-order mark", "\xEF\xBB\xBF" + good_json, UNREADABLE},
        {"text after the object", good_json + " x", UNREADABLE},
        {"a second object", good_json + good_json, UNREADABLE},
        {"the six values as an array",
         " [\"0.9.0\", \"" + good.url + "\", \"" + good.sha256 + "\", 12345, \"\", \"" + good_signature + "\"]",
         UNREADABLE},
        {"null notes", replaced(R"("notes":"Corrections.")", R"("notes":null)"), UNREADABLE},
        {"size as a string", replaced(R"("size":12345)", R"("size":"12345")"), UNREADABLE},
        {"fractional size", replaced(R"("size":12345)", R"("size":12345.0)"), UNREADABLE},
        {"negative size", replaced(R"("size":12345)", R"("size":-1)"), UNREADABLE},
        {"size beyond 64 bits", replaced(R"("size":12345)", R"("size":18446744073709551616)"), UNREADABLE},
        {"a repeated key", replaced(R"("size":12345)", R"("size":12345,"size":12345)"), UNREADABLE},
        {"a missing signature", replaced(R"(,"signature":")" + good_signature + "\"", ""), UNREADABLE},
        {"a version of two numbers and a bad url", signed_with([](ManifestFields& f) {
             f.version = "1.2";
             f.url = "http://maj.example/x.exe";
         }),
         incorrect("numéro de version")},
        {"a version with letters", signed_with([](ManifestFields& f) { f.version = "0.9.0-beta"; }),
         incorrect("numéro de version")},
        {"plain http", signed_with([](ManifestFields& f) { f.url = "http://maj.example/x.exe"; }), incorrect("adresse")},
        {"another host", signed_with([](ManifestFields& f) { f.url = "https://maj.example.net/x.exe"; }),
         incorrect("adresse")},
        {"the host's case", signed_with([](ManifestFields& f) { f.url = "https://MAJ.example/x.exe"; }),
         incorrect("adresse")},
        {"a space", signed_with([](ManifestFields& f) { f.url = SITE + "a b.exe"; }), incorrect("adresse")},
        {"a line feed", signed_with([](ManifestFields& f) { f.url = SITE + "a\n.exe"; }), incorrect("adresse")},
        {"a double quote", signed_with([](ManifestFields& f) { f.url = SITE + "a\".exe"; }), incorrect("adresse")},
        {"a short digest", signed_with([](ManifestFields& f) { f.sha256.pop_back(); }), incorrect("empreinte")},
        {"a non-hex digest", signed_with([](ManifestFields& f) { f.sha256[0] = 'g'; }), incorrect("empreinte")},
        {"size 0", signed_with([](ManifestFields& f) { f.size = 0; }), incorrect("taille")},
        {"size over 200 MiB", signed_with([](ManifestFields& f) { f.size = MANIFEST_MAX_SIZE_BYTES + 1; }),
         incorrect("taille")},
        {"padding", with_signature(good_signature + "=="), incorrect("signature")},
        {"the standard alphabet", with_signature("+" + good_signature.substr(1)), incorrect("signature")},
        {"a slash", with_signature("/" + good_signature.substr(1)), incorrect("signature")},
        {"an impossible length", with_signature(good_signature + "A"), incorrect("signature")},
        {"63 bytes", with_signature(good_signature.substr(0, 84)), incorrect("signature")},
        {"non-zero unused bits", with_signature(good_signature.substr(0, 85) + "B"), incorrect("signature")},
        {"an empty signature", with_signature(""), incorrect("signature")},
        {"tampered version", tampered([](ManifestFields& f) { f.version = "0.9.1"; }), incorrect("signature")},
        {"tampered url", tampered([](ManifestFields& f) { f.url = SITE + "autre.exe"; }), incorrect("signature")},
        {"tampered digest", tampered([](ManifestFields& f) { f.sha256[63] = '0'; }), incorrect("signature")},
        {"tampered size", tampered([](ManifestFields& f) { f.size = 12346; }), incorrect("signature")},
        {"signed over the upper-case digest", manifest_json(
             [&] {
                 ManifestFields f = good;
                 f.sha256 = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
                 return f;
             }(),
             key.sign("Morvela-update\n0.9.0\n" + good.url +
                      "\nABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789\n12345")),
         incorrect("signature")},
        {"another key's signature", manifest_json(good, TestSigningKey(1).sign(signed_manifest_text(
                                                            good.version, good.url, good.sha256, good.size))),
         incorrect("signature")},
    };
    for (const Case& c : cases) {
        auto manifest = parse_manifest(c.text, key.public_key, SITE);
        ASSERT_FALSE(manifest) << c.what;
        EXPECT_EQ(manifest.error(), c.error) << c.what;
    }
    // The unaltered JSON still parses, so each failure above comes from its own change.
    ASSERT_TRUE(parse_manifest(good_json, key.public_key, SITE));
}

TEST(ParseManifest, AKeyThatIsNoCurvePointIsRefusedAndAPointOfSmallOrderFailsTheSignature)
{
    TestSigningKey key;
    const std::string text = signed_manifest_json(key, good_fields());
    // Builds a 32-byte key from a first byte, 30 equal middle bytes and a last byte.
    auto key_from = [](unsigned char first, unsigned char middle, unsigned char last) {
        Ed25519PublicKey bytes;
        bytes.fill(middle);
        bytes[0] = first;
        bytes[31] = last;
        return bytes;
    };
    // The signing key plus a point of order 8: on the curve, outside the
    // prime-order group, not of small order itself.
    const Ed25519PublicKey order_eight = {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
                                          0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
                                          0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a};
    Ed25519PublicKey mixed{};
    // crypto_core_ed25519_add returns 0 when both inputs are valid points; mixed is the sum of the
    // signing key and the order-8 point.
    ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), key.public_key.data(), order_eight.data()), 0);

    struct Case {
        const char* what;
        Ed25519PublicKey key;
        std::string field;
    };
    // Encodings that do not decode to a canonical point fail as "clé". Points on the curve,
    // including small-order ones and the mixed point, pass decoding and fail at the signature.
    const Case cases[] = {
        {"y = 2 has no x", key_from(2, 0, 0), "clé"},
        {"y = p is not canonical", key_from(0xed, 0xff, 0x7f), "clé"},
        {"x = 0 with its sign bit (y = 1)", key_from(1, 0, 0x80), "clé"},
        {"x = 0 with its sign bit (y = p - 1)", key_from(0xec, 0xff, 0xff), "clé"},
        {"the neutral point", key_from(1, 0, 0), "signature"},
        {"a point of order 2", key_from(0xec, 0xff, 0x7f), "signature"},
        {"a point of order 4", key_from(0, 0, 0), "signature"},
        {"a point of order 8", order_eight, "signature"},
        {"a point outside the prime-order group", mixed, "signature"},
    };
    for (const Case& c : cases) {
        auto manifest = parse_manifest(text, c.key, SITE);
        ASSERT_FALSE(manifest) << c.what;
        EXPECT_EQ(manifest.error(), incorrect(c.field)) << c.what;
    }
    // The signature's form is checked first.
    EXPECT_EQ(parse_manifest(manifest_json(good_fields(), "x"), key_from(2, 0, 0), SITE).error(),
              incorrect("signature"));
}
