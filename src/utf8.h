#pragma once
// Strict UTF-8: decoding one code point at a time, validating and encoding,
// and trimming Unicode white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

/// Decodes the code point at text[i] and advances i past it; false (i unchanged)
/// for a malformed, overlong or out-of-range sequence, or a surrogate unless allowed.
bool next_code_point(std::string_view text, std::size_t& i, char32_t& cp, bool allow_surrogates = false);

/// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// Appends the code point encoded as UTF-8.
void append_utf8(std::string& out, char32_t cp);

/// Whether the code point is white space as Unicode defines it (spaces, tabs, line
/// breaks, no-break spaces and the other space separators).
bool is_unicode_space(char32_t cp);

/// The text without Unicode white space at either end; bytes that are not UTF-8 count as text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tarnwick
