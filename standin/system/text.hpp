#pragma once

#include <string>
#include <string_view>

#include "host/geometry.hpp"

namespace standin {

/// Reads UTF-8, or Windows-1252 when the bytes are not valid UTF-8.
std::u32string decode(std::string_view bytes);
std::string encode(std::u32string_view characters);
bool is_utf8(std::string_view bytes);

/// For messages: a run of more than 24 digits keeps its first 12 and says how many there are.
std::string with_long_numbers_shortened(std::string_view text);

/// For messages: the text in double quotes, written as Lisp writes a string, so that a quote in it cannot end it.
std::string in_quotes(std::string_view text);

/// For messages: the first line, cut after `most` bytes where a character ends, with "…" to say so.
std::string first_line(std::string text, std::size_t most);

/// For text from elsewhere that the terminal shows: each control character, each that turns the direction of the text
/// and each that breaks its line becomes `instead`. Such a character could move the cursor, change the colours or
/// ring, or show what follows it on the line as other text.
std::u32string with_controls_replaced(std::u32string characters, char32_t instead = U'_');

/// Pads with blanks to a width in characters.
std::string padded(std::string_view text, std::size_t width);

/// For the user's eyes: at most four decimals, and no zeros at the end.
std::string shown(double number);
std::string shown(host::gpnt2d point);
std::string shown(host::gpnt3d point);

}  // namespace standin
