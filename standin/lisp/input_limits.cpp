#include "standin/lisp/input_limits.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace standin {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view blanks = " \t\n\r\f\v";
constexpr std::string_view token_ends = " \t\n\r\f\v()\"';`,";
// After "#", these take the next form as their argument.
constexpr std::string_view prefix_dispatches = "'.aAsSpPcC=";
// After "#", these begin a token.
constexpr std::string_view token_dispatches = "xXbBoOrR:*";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

/// Follows the reader's syntax far enough to know each form's depth and tokens.
class Scanner {
public:
    Scanner(std::string_view text, Inputs inputs) : text_{text}, inputs_{inputs} {}

    /// Where the first input ends, or the text.
    std::size_t run() {
        while (at_ < text_.size() && !finished_) step();
        if (refusal_) throw UnreadableInput{*refusal_, text_.size()};
        return at_;
    }

    bool finished() const { return finished_; }

private:
    void step() {
        const char c = text_[at_];
        if (blanks.find(c) != npos) {
            ++at_;
        } else if (c == ';') {
            at_ = std::min(text_.find('\n', at_), text_.size());
        } else if (c == '(' || c == '\'' || c == '`' || c == ',') {
            at_ += text_.substr(at_).starts_with(",@") ? 2 : 1;
            open(c == '(' ? '(' : 'p');
        } else if (c == ')') {
            ++at_;
            close();
        } else if (c == '"') {
            skip_string();
            complete();
        } else if (c == '#') {
            dispatch();
        } else {
            token();
            complete();
        }
    }

    void open(char kind) {
        stack_.push_back(kind);
        if (stack_.size() > deepest_input) {
            refuse("The input is nested more than " + std::to_string(deepest_input) + " deep; it is not read.");
        }
    }

    void close() {
        while (!stack_.empty() && (stack_.back() == 'p' || stack_.back() == 'f')) stack_.pop_back();
        if (stack_.empty()) return;
        stack_.pop_back();
        complete();
    }

    /// A form has been read: so have the prefixes that were waiting for it.
    void complete() {
        while (!stack_.empty() && stack_.back() == 'p') stack_.pop_back();
        if (!stack_.empty() && stack_.back() == 'f') {
            // A feature has been read: the form that it keeps or skips is next.
            stack_.back() = 'p';
            return;
        }
        if (!stack_.empty()) return;
        if (refusal_) throw UnreadableInput{*refusal_, at_};
        finished_ = inputs_ == Inputs::first;
    }

    void refuse(std::string text) {
        if (!refusal_) refusal_ = std::move(text);
    }

    void skip_string() {
        for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
            if (text_[at_] == '\\') ++at_;
        }
        at_ = std::min(at_ + 1, text_.size());
    }

    void dispatch() {
        std::size_t at = at_ + 1;
        while (at < text_.size() && is_digit(text_[at])) ++at;
        if (at == text_.size()) {
            at_ = at;
            return;
        }
        const char kind = text_[at];
        at_ = at + 1;
        if (kind == '(') {
            open('(');
        } else if (kind == '+' || kind == '-') {
            open('f');
        } else if (prefix_dispatches.find(kind) != npos) {
            open('p');
        } else if (kind == '|') {
            skip_block_comment();
        } else {
            // A character such as #\( takes at least the one after the backslash.
            if (kind == '\\' && at_ < text_.size()) ++at_;
            if (kind == '\\' || token_dispatches.find(kind) != npos) token();
            complete();
        }
    }

    void skip_block_comment() {
        for (int depth = 1; depth > 0 && at_ < text_.size();) {
            const std::string_view rest = text_.substr(at_);
            depth += rest.starts_with("#|") ? 1 : rest.starts_with("|#") ? -1 : 0;
            at_ += rest.starts_with("#|") || rest.starts_with("|#") ? 2 : 1;
        }
        at_ = std::min(at_, text_.size());
    }

    void token() {
        while (at_ < text_.size() && token_ends.find(text_[at_]) == npos) {
            if (text_[at_] == '\\') {
                ++at_;
            } else if (text_[at_] == '|') {
                at_ = text_.find('|', at_ + 1);
                if (at_ == npos) at_ = text_.size();
            }
            at_ = std::min(at_ + 1, text_.size());
        }
    }

    std::string_view text_;
    Inputs inputs_;
    std::size_t at_ = 0;
    /// '(' for a list or vector, 'p' for a prefix that waits for its form, 'f' for #+ or #- that waits for its feature.
    std::vector<char> stack_;
    std::optional<std::string> refusal_;
    bool finished_ = false;
};

}  // namespace

void refuse_unreadable(std::string_view text, Inputs inputs) {
    Scanner{text, inputs}.run();
}

std::optional<std::size_t> first_input_end(std::string_view text) {
    Scanner scanner{text, Inputs::first};
    try {
        const std::size_t end = scanner.run();
        if (scanner.finished()) return end;
    } catch (const UnreadableInput& refused) {
        if (refused.end < text.size()) return refused.end;
    }
    return std::nullopt;
}

}  // namespace standin
