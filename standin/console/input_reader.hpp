#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "standin/lisp/lisp.hpp"

namespace standin {

/// Cuts text into inputs: a line may hold many, and one may take many lines.
class InputReader {
public:
    /// Gives one more line, or nothing at the end. `continuing` says that an input has begun and is not complete.
    using LineSource = std::function<std::optional<std::string>(bool continuing)>;

    /// A line source throws this when the user takes back the input that has begun.
    struct TakenBack {};

    explicit InputReader(std::string text, std::string file = {}) : text_{std::move(text)}, file_{std::move(file)} {}
    explicit InputReader(LineSource more) : more_{std::move(more)} {}

    /// The text of the next input; nothing at the end. Throws for text that is no input, and moves past it.
    std::optional<std::string> next();

    /// What the last input reads as, when it could be read as it was found; else it is read as it is taken.
    const std::optional<host::Value>& value() const { return value_; }

    /// Makes `next` give its last answer again.
    void unread() { position_ = start_; }

    /// "file:line" of the last input; empty when the text is not from a file.
    std::string location() const { return file_.empty() ? "" : file_ + ":" + std::to_string(line_); }

private:
    bool fetch(bool continuing);
    bool skip_to_input();
    void move_start_to(std::size_t position);
    void skip_unreadable();
    std::optional<Lisp::Input> complete_input() const;

    std::string text_;
    std::string file_;
    LineSource more_;
    std::size_t start_ = 0;
    std::size_t position_ = 0;
    std::size_t line_ = 1;
    std::optional<host::Value> value_;
};

}  // namespace standin
