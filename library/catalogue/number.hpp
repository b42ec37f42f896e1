#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers in a catalogue are parsed here and never by the host's reader, which would run what it is given.
namespace orv_cv {

struct Number {
    double value = 0;
    bool whole = true;  ///< The host's language tells 15 from 15.0.
};

/// Digits with an optional sign and decimal point, and nothing else.
std::optional<Number> parse_number(std::string_view text);

/// Digits with an optional sign, and nothing else.
std::optional<int> parse_integer(std::string_view text);

/// As the host prints it.
std::string to_text(Number number);

}  // namespace orv_cv
