// The operating system's cryptographic random source.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

// Fills every byte of `bytes`, or returns the source's error text (callers
// add their own context). Blocks only while the system gathers its first
// entropy after boot.
[[nodiscard]] std::expected<void, std::string> fill_random_bytes(std::span<std::byte> bytes);
