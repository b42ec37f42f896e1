/*
 * Turns bytes into characters and back, and builds on that the text helpers for messages, printed
 * columns and the string functions in oli. What must count or recase characters goes through
 * decode, which tries strict UTF-8 first and falls back to Windows-1252, so any bytes give a
 * result. The way back is encode, which writes UTF-8 whatever the input was. Splitting is the base
 * of both replacing and pattern matching, which rely on it to give at least one piece. Apart from
 * one locale, made at the first change of case, nothing is kept between calls.
 */
#include "standin/system/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cwctype>
#include <optional>

#include "host/strings.hpp"

namespace standin {
namespace {

/// Walks the UTF-8 text, handing each character to the function. False when the bytes are not UTF-8.
template <class Take>
bool walk_utf8(std::string_view bytes, Take take) {
    // The smallest character that may take a sequence of each length, so that overlong forms are
    // refused: C0 80 would give 0, which is below the 0x80 for two bytes.
    constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i++]);
        // The leading one bits give the length: none for ASCII, three for E2 (11100010). A single
        // one marks a continuation byte, which cannot begin a character.
        const auto length = static_cast<std::size_t>(std::countl_one(lead));
        if (length == 1 || length > 4) return false;
        // Keeps the lead's own bits: all seven for ASCII, the low four (0x7F >> 3 = 0x0F) for a
        // lead of three bytes.
        char32_t character = lead & (0x7FU >> length);
        for (std::size_t k = 1; k < length; ++k, ++i) {
            // The end is tested first, so a text that stops inside a sequence is refused and not
            // read past.
            if (i == bytes.size() || (bytes[i] & 0xC0) != 0x80) return false;
            character = character << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3FU);
        }
        const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
        if (character < least[length] || character > 0x10FFFF || surrogate) return false;
        take(character);
    }
    return true;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string characters;
    characters.reserve(bytes.size());
    // The walk may fail after it has handed over some characters, so what was gathered until then
    // is dropped.
    if (!walk_utf8(bytes, [&](char32_t character) { characters.push_back(character); })) return std::nullopt;
    return characters;
}

std::u32string decode_windows_1252(std::string_view bytes) {
    // It differs from Latin-1 only from 0x80 to 0x9F.
    constexpr std::u32string_view differing = U"€\x81‚ƒ„…†‡ˆ‰Š‹Œ\x8DŽ\x8F\x90‘’“”•–—˜™š›œ\x9DžŸ";
    std::u32string characters;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        // The table has one entry for each code from 0x80 to 0x9F, so 0x80 takes entry 0, "€". Any
        // other byte is its own character.
        characters.push_back(code >= 0x80 && code < 0xA0 ? differing[code - 0x80U] : code);
    }
    return characters;
}

// Changes one character into one character, so a letter whose capital form is two letters, such as
// "ß", does not grow. The result is UTF-8 even when the text was read as Windows-1252.
std::string recased(std::string_view text, std::wint_t (*change)(std::wint_t, locale_t)) {
    static locale_t const unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::u32string characters = decode(text);
    for (char32_t& character : characters) character = change(character, unicode);
    return encode(characters);
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    return walk_utf8(bytes, [](char32_t /*character*/) {});
}

std::u32string decode(std::string_view bytes) {
    auto characters = decode_utf8(bytes);
    return characters ? *std::move(characters) : decode_windows_1252(bytes);
}

std::string encode(std::u32string_view characters) {
    std::string bytes;
    bytes.reserve(characters.size());
    for (const char32_t character : characters) {
        // The number of continuation bytes, each of which carries six bits.
        const unsigned more = character < 0x80 ? 0 : character < 0x800 ? 1 : character < 0x10000 ? 2 : 3;
        // Only the low byte survives the cast below. "€" (U+20AC) has two more bytes: 0xFF80 >> 2
        // ends in E0, the lead is E0 | 2 = E2, and 82 and AC follow.
        const unsigned marks = more == 0 ? 0 : 0xFF80U >> more;
        bytes.push_back(static_cast<char>(marks | character >> (6 * more)));
        for (unsigned k = more; k-- > 0;) bytes.push_back(static_cast<char>(0x80U | (character >> (6 * k) & 0x3FU)));
    }
    return bytes;
}

std::string with_long_numbers_shortened(std::string_view text) {
    constexpr std::size_t longest = 24;
    constexpr std::size_t kept = 12;
    std::string result;
    for (std::size_t start = 0; start < text.size();) {
        // Each round copies the text before a run of digits and then the run. With no digits left,
        // both searches stop at the end of the text, and the run has length 0.
        const std::size_t digits = std::min(text.find_first_of("0123456789", start), text.size());
        const std::size_t end = std::min(text.find_first_not_of("0123456789", digits), text.size());
        result += text.substr(start, digits - start);
        const std::size_t length = end - digits;
        // A run of 24 digits stays whole; one of 30 becomes its first 12 and "…(30 digits)".
        result += length <= longest
                      ? text.substr(digits, length)
                      : std::string{text.substr(digits, kept)} + "…(" + std::to_string(length) + " digits)";
        start = end;
    }
    return result;
}

std::string in_quotes(std::string_view text) {
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + '"';
}

std::string first_line(std::string text, std::size_t most) {
    text.resize(std::min(text.find('\n'), text.size()));
    if (text.size() <= most) return text;
    // The byte at the cut is the first to be dropped. While it continues a character, the cut
    // moves back to that character's lead: "a€b" with most = 2 gives "a…". The "…" itself comes on
    // top of `most`.
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0U) == 0x80U) --cut;
    return text.substr(0, cut) + "…";
}

std::u32string with_controls_replaced(std::u32string characters, char32_t instead) {
    std::ranges::replace_if(
        characters,
        [](char32_t c) {
            // Newline and tab fall under the first test, so they are replaced too. One character
            // takes the place of one, which keeps the length.
            return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x61c || c == 0x200e || c == 0x200f ||
                   (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
        },
        instead);
    return characters;
}

std::string padded(std::string_view text, std::size_t width) {
    // Counts characters, not bytes, so "é" takes one column. The min keeps the unsigned
    // subtraction from wrapping round when the text is wider than the width; such a text comes
    // back uncut.
    return std::string{text} + std::string(width - std::min(width, decode(text).size()), ' ');
}

std::string shown(double number) {
    // Room for the longest finite double: a sign, 309 digits, the point and four decimals.
    std::array<char, 320> buffer{};
    std::string text{buffer.data(),
                     std::to_chars(buffer.begin(), buffer.end(), number, std::chars_format::fixed, 4).ptr};
    // There is a point before the four decimals, so the zeros of a whole number are out of reach:
    // "100.0000" becomes "100." and then "100".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.pop_back();
    // A small negative number such as -0.00001 is rounded to "-0.0000" and would be left as "-0".
    return text == "-0" ? "0" : text;
}

std::string shown(host::gpnt2d point) {
    return shown(point.x) + "," + shown(point.y);
}

std::string shown(host::gpnt3d point) {
    return shown(host::gpnt2d{point.x, point.y}) + "," + shown(point.z);
}

}  // namespace standin

namespace oli {

std::string sd_string_trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string{text.substr(first, text.find_last_not_of(blanks) + 1 - first)};
}

std::string sd_string_downcase(std::string_view text) {
    return standin::recased(text, towlower_l);
}

std::string sd_string_upcase(std::string_view text) {
    return standin::recased(text, towupper_l);
}

// There is one piece more than there are separators, and pieces may be empty: "a**b" at "*" gives
// "a", "" and "b". An empty separator gives the whole text as one piece, where a search for it
// would match at 0 without end.
std::vector<std::string> sd_string_split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; !separator.empty() && (at = text.find(separator)) != std::string_view::npos;) {
        pieces.emplace_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    pieces.emplace_back(text);
    return pieces;
}

// The replacement is not searched again, so it may contain the pattern. An empty pattern leaves
// the text as it is.
std::string sd_string_replace(std::string_view text, std::string_view pattern, std::string_view replacement) {
    const std::vector<std::string> pieces = sd_string_split(text, pattern);
    std::string result = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) result.append(replacement).append(pieces[i]);
    return result;
}

// Only "*" is special, and it stands for any run of characters, also none. The first literal must
// begin the text, the last must end it, and those between must follow in order.
bool sd_string_match_pattern_p(std::string_view pattern, std::string_view text) {
    const std::vector<std::string> literals = sd_string_split(pattern, "*");
    if (literals.size() == 1) return text == pattern;
    if (!text.starts_with(literals.front())) return false;
    // What is matched is taken off, so that no two literals share characters: "ab*ba" does not
    // match "aba".
    text.remove_prefix(literals.front().size());
    // Taking the earliest place for each literal leaves the most text for those after it, so no
    // other place need be tried.
    for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
        const std::size_t at = text.find(literals[i]);
        if (at == std::string_view::npos) return false;
        text.remove_prefix(at + literals[i].size());
    }
    return text.ends_with(literals.back());
}

}  // namespace oli
