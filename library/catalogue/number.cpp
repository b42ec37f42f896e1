#include "library/catalogue/number.hpp"

#include <array>
#include <charconv>

namespace orv_cv {
namespace {

// This keeps a product or a quotient of two numbers finite, and within the buffer that prints it.
constexpr std::size_t longest_number = 32;

template <class T>
std::optional<T> parse(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    if (text.size() > longest_number || text.find_first_not_of("0123456789.") != std::string_view::npos) return {};
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return {};
    return negative ? 0 - value : value;
}

}  // namespace

std::optional<Number> parse_number(std::string_view text) {
    const auto value = parse<double>(text);
    if (!value) return std::nullopt;
    return Number{*value, text.find('.') >= text.size() - 1};
}

std::optional<int> parse_integer(std::string_view text) {
    return parse<int>(text);
}

std::string to_text(Number number) {
    std::array<char, 4 * longest_number> buffer{};
    std::string text{buffer.data(),
                     std::to_chars(buffer.begin(), buffer.end(), number.value, std::chars_format::fixed).ptr};
    if (!number.whole && text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace orv_cv
