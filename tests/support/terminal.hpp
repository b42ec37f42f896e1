#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

/// The host at a terminal of its own, typed at as a user types.
class AtATerminal {
public:
    /// The host's arguments follow its name.
    explicit AtATerminal(const std::vector<std::string>& arguments = {});
    AtATerminal(const AtATerminal&) = delete;
    AtATerminal& operator=(const AtATerminal&) = delete;
    ~AtATerminal();

    /// Types once the line editor reads keys one by one: a Ctrl-D that the terminal took while still reading whole
    /// lines would end a read that nobody makes, and be lost.
    void type(std::string_view keys) const;
    /// Types at once, as while the host works: Ctrl-C then signals it.
    void type_now(std::string_view keys) const;

    /// What it shows until it prompts so, or until the terminal closes; nothing more comes before the next input.
    std::string up_to(std::string_view prompt) const;
    /// What it shows until that has been shown, wherever it stands in what came.
    std::string through(std::string_view text) const;

    bool running() const;

    /// Waits for the end.
    int status();

private:
    std::string shown_until(std::string_view text, bool at_the_end) const;

    int terminal_ = -1;
    pid_t pid_;
};

/// The lines that a terminal shows once it has been sent these bytes: a carriage return goes back to the start of the
/// line, an erase clears the rest of it, and other escape sequences change nothing that is read here.
std::vector<std::string> screen_after(std::string_view bytes);
