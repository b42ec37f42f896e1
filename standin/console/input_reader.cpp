#include "standin/console/input_reader.hpp"

#include <algorithm>
#include <string_view>

#include "host/error.hpp"
#include "standin/lisp/input_limits.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/system/text.hpp"

namespace standin {

std::optional<std::string> InputReader::next() try {
    value_.reset();
    if (!skip_to_input()) return std::nullopt;
    if (text_[start_] == ')') {
        ++position_;
        throw host::Error{"There is one closing parenthesis too many."};
    }
    do {
        if (auto input = complete_input()) {
            position_ += input->text.size();
            value_ = std::move(input->value);
            return std::move(input->text);
        }
    } while (fetch(true));
    position_ = text_.size();
    throw host::Error{"A form or a text is not closed."};
} catch (const TakenBack&) {
    position_ = text_.size();
    return next();
} catch (const UnreadableInput&) {
    skip_unreadable();
    throw;
}

/// The refused input is passed over whole: the lines that it still takes are read first, and refused with it.
void InputReader::skip_unreadable() {
    try {
        std::optional<std::size_t> end;
        while (!(end = first_input_end(std::string_view{text_}.substr(start_))) && fetch(true)) {
        }
        position_ = end ? start_ + *end : text_.size();
    } catch (const TakenBack&) {
        position_ = text_.size();
    }
}

bool InputReader::fetch(bool continuing) {
    const std::optional<std::string> line = more_ ? more_(continuing) : std::nullopt;
    if (line) {
        text_ += encode(decode(*line)) + "\n";
    } else {
        more_ = nullptr;
    }
    return line.has_value();
}

/// Passes over blanks and comments; false at the end.
bool InputReader::skip_to_input() {
    while (position_ < text_.size() || fetch(false)) {
        const std::string_view rest = std::string_view{text_}.substr(position_);
        std::size_t skipped = 1;
        if (rest.starts_with(';')) {
            skipped = std::min(rest.find('\n'), rest.size());
        } else if (rest.starts_with("#|") && rest.find("|#") != std::string_view::npos) {
            skipped = rest.find("|#") + 2;
        } else if (static_cast<unsigned char>(rest[0]) > ' ') {
            move_start_to(position_);
            return true;
        }
        position_ += skipped;
    }
    return false;
}

void InputReader::move_start_to(std::size_t position) {
    line_ +=
        static_cast<std::size_t>(std::ranges::count(std::string_view{text_}.substr(start_, position - start_), '\n'));
    start_ = position;
}

std::optional<Lisp::Input> InputReader::complete_input() const {
    // Lisp is shown only as much as it needs, so that a long script costs no more for each input than a short one.
    // The window ends where a token must end, so that an input that ends inside it is read as from the whole text;
    // a line of thousands of texts or lists without a blank is then no slower than one with blanks.
    const std::string_view rest = std::string_view{text_}.substr(start_);
    for (std::size_t size = 64;; size *= 4) {
        const std::string_view window = rest.substr(0, rest.find_first_of(" \n\"()", size));
        auto input = Lisp::first_input(window);
        if (window.size() == rest.size() || (input && input->text.size() < window.size())) return input;
    }
}

}  // namespace standin
