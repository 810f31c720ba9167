// UTF-8 checks for bytes that come from outside: child programs' output,
// files, the network.
#pragma once

#include <string_view>

// Whether the bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no UTF-16 surrogates (U+D800 to U+DFFF) and
// nothing above U+10FFFF. The empty text is valid.
bool is_valid_utf8(std::string_view bytes);
