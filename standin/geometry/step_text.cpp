#include "standin/geometry/step_text.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "standin/system/text.hpp"

namespace standin::geometry {
namespace {

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

/// The kernel breaks a long text over lines itself.
bool is_printable_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char byte) { return (byte >= 0x20 && byte < 0x7f) || byte == '\n'; });
}

/// Gives each text of the file, quotes and all, to `change`, and keeps the rest, comments included, as it is.
template <class Change>
std::string with_texts_changed(const std::string& step, Change change) {
    std::string result;
    result.reserve(step.size());
    std::size_t at = 0;
    while (at < step.size()) {
        const std::size_t next = std::min(step.find_first_of("'/", at), step.size());
        result.append(step, at, next - at);
        at = next;
        if (at == step.size()) break;
        std::size_t end = at + 1;
        if (step[at] == '/' && step.compare(at, 2, "/*") == 0) {
            end = std::min(step.find("*/", at + 2), step.size() - 2) + 2;
            result.append(step, at, end - at);
        } else if (step[at] == '\'') {
            // Inside a text a quote is written twice.
            while (end < step.size() && (step[end] != '\'' || step.compare(end, 2, "''") == 0)) {
                end += step[end] == '\'' ? 2 : 1;
            }
            end = std::min(end + 1, step.size());
            change(std::string_view{step}.substr(at, end - at), result);
        } else {
            result += step[at];
        }
        at = end;
    }
    return result;
}

constexpr std::size_t line_length = 72;

/// Appends a piece of a text, on a new line when the line would grow too long. A line break inside a text is no part
/// of it.
void append_wrapped(std::string& step, std::string_view piece) {
    const std::size_t line_start = step.rfind('\n') + 1;
    if (step.size() - line_start + piece.size() > line_length && step.size() > line_start) step += '\n';
    step += piece;
}

std::string hex(char32_t value, unsigned digits) {
    constexpr std::string_view hex_digits = "0123456789ABCDEF";
    std::string result;
    for (unsigned shift = 4 * digits; shift > 0;) {
        shift -= 4;
        result += hex_digits[value >> shift & 0xfU];
    }
    return result;
}

/// One escape holds at most this many characters, so that it fits on a line.
constexpr std::size_t most_in_an_escape = 8;

void append_in_ascii(std::string_view text, std::string& step) {
    // The kernel's writer breaks a long text wherever a line is full, also inside a character's bytes.
    std::string joined{text};
    std::erase(joined, '\n');
    const std::u32string characters = decode(joined);
    const auto printable = [](char32_t c) { return c >= 0x20 && c < 0x7f; };
    const auto astral = [](char32_t c) { return c > 0xffff; };
    for (auto it = characters.begin(); it != characters.end();) {
        if (printable(*it)) {
            append_wrapped(step, std::string(1, static_cast<char>(*it++)));
            continue;
        }
        // A run of characters of one kind, in one escape.
        const bool wide = astral(*it);
        std::string escape = wide ? "\\X4\\" : "\\X2\\";
        for (std::size_t count = 0;
             it != characters.end() && !printable(*it) && astral(*it) == wide && count < most_in_an_escape;
             ++it, ++count) {
            escape += wide ? hex(*it, 8) : hex(*it, 4);
        }
        append_wrapped(step, escape + "\\X0\\");
    }
}

/// The end of the blanks and comments from `at` on.
std::size_t after_blanks(std::string_view step, std::size_t at) {
    while (at < step.size()) {
        if (step.compare(at, 2, "/*") == 0) {
            const std::size_t end = step.find("*/", at + 2);
            at = end == std::string_view::npos ? step.size() : end + 2;
        } else if (step[at] == ' ' || step[at] == '\t' || step[at] == '\r' || step[at] == '\n') {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

/// Where the unset name of an occurrence is, after its keyword, or nothing. A quote inside a text is written twice, so
/// the keyword and a text after it, as written here, lie in no text.
std::optional<std::size_t> unset_name_after(std::string_view step, std::size_t keyword_end) {
    std::size_t at = after_blanks(step, keyword_end);
    if (at == step.size() || step[at] != '(') return std::nullopt;
    at = after_blanks(step, at + 1);
    if (at == step.size() || step[at] != '\'') return std::nullopt;
    for (++at; at < step.size() && (step[at] != '\'' || step.compare(at, 2, "''") == 0);)
        at += step[at] == '\'' ? 2 : 1;
    at = after_blanks(step, at + 1);
    if (at >= step.size() || step[at] != ',') return std::nullopt;
    at = after_blanks(step, at + 1);
    if (at == step.size() || step[at] != '$') return std::nullopt;
    const std::size_t name = at;
    at = after_blanks(step, at + 1);
    if (at == step.size() || step[at] != ',') return std::nullopt;
    return name;
}

}  // namespace

std::string with_occurrence_names(std::string step) {
    constexpr std::string_view keyword = "NEXT_ASSEMBLY_USAGE_OCCURRENCE";
    std::string result;
    std::size_t kept = 0;
    for (std::size_t at = step.find(keyword); at != std::string::npos; at = step.find(keyword, at + 1)) {
        const std::size_t before = step.find_last_not_of(" \t\r\n", at == 0 ? 0 : at - 1);
        if (at == 0 || before == std::string::npos || step[before] != '=') continue;
        if (const std::optional<std::size_t> name = unset_name_after(step, at + keyword.size())) {
            result.append(step, kept, *name - kept) += "''";
            kept = *name + 1;
        }
    }
    if (kept == 0) return step;
    return result.append(step, kept);
}

std::string with_utf8_texts(std::string step) {
    if (is_ascii(step)) return step;
    return with_texts_changed(step, [](std::string_view text, std::string& into) {
        if (is_ascii(text)) {
            into += text;
            return;
        }
        // A line break means nothing in the file, and writers break a long text wherever a line is full, also inside
        // a character's bytes.
        std::string joined{text};
        std::erase(joined, '\n');
        std::erase(joined, '\r');
        into += encode(decode(joined));
    });
}

std::string with_ascii_texts(std::string step) {
    if (is_printable_ascii(step)) return step;
    return with_texts_changed(step, [](std::string_view text, std::string& into) {
        if (is_printable_ascii(text)) {
            into += text;
        } else {
            append_in_ascii(text, into);
        }
    });
}

}  // namespace standin::geometry
