#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/error.hpp"

namespace standin {

/// Text that would end the host if Lisp's reader took it: the reader recurses for each level of nesting until the
/// stack runs out.
class UnreadableInput : public host::Error {
public:
    UnreadableInput(const std::string& text, std::size_t input_end) : host::Error{text}, end{input_end} {}

    /// Where the input that holds it ends; the end of the text when that input is not closed.
    std::size_t end;
};

inline constexpr std::size_t deepest_input = 1000;

enum class Inputs { first, all };

/// Throws `UnreadableInput` for the first input of the text, or any, that nests deeper than `deepest_input`. It reads
/// the text as the host's Lisp does, without interning or running anything.
void refuse_unreadable(std::string_view text, Inputs inputs);

/// Where the text's first input ends as the reader's syntax delimits it; nothing when it is not closed.
std::optional<std::size_t> first_input_end(std::string_view text);

}  // namespace standin
