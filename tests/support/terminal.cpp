/*
 * Runs the host program as a child on a pseudo-terminal, types keys to it and collects the bytes
 * it shows until an awaited text appears. The destructor kills a child that still runs, reaps it
 * and closes the terminal. A separate function replays such bytes into the lines that a screen
 * would hold.
 */
#include "tests/support/terminal.hpp"

#include <array>
#include <csignal>

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

AtATerminal::AtATerminal(const std::vector<std::string>& arguments)
    : pid_{forkpty(&terminal_, nullptr, nullptr, nullptr)} {
    if (pid_ == 0) {
        std::vector<char*> words{const_cast<char*>(CONDUVA_HOST)};
        for (const std::string& argument : arguments) words.push_back(const_cast<char*>(argument.c_str()));
        words.push_back(nullptr);
        execv(CONDUVA_HOST, words.data());
        // Reached if execv fails; _exit leaves without running the test process's own exit
        // handlers in the child.
        _exit(127);
    }
}

AtATerminal::~AtATerminal() {
    // A child already reaped is not signalled, as its number may belong to another process by
    // then.
    if (running()) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(terminal_);
}

void AtATerminal::type(std::string_view keys) const {
    termios settings{};
    // Waits up to about ten seconds for the host to leave the terminal's line mode, then types in
    // either case.
    for (int tries = 0; tries < 10'000 && tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ICANON) != 0;
         ++tries) {
        usleep(1'000);
    }
    type_now(keys);
}

void AtATerminal::type_now(std::string_view keys) const {
    EXPECT_EQ(::write(terminal_, keys.data(), keys.size()), keys.size());
}

std::string AtATerminal::up_to(std::string_view prompt) const {
    return shown_until(prompt, /*at_the_end=*/true);
}

std::string AtATerminal::through(std::string_view text) const {
    return shown_until(text, /*at_the_end=*/false);
}

// After "a> b", a wait for "> " is over if the text may stand anywhere, but goes on if it must be
// at the end. Bytes read beyond the text are returned too, so the next call does not see them.
std::string AtATerminal::shown_until(std::string_view text, bool at_the_end) const {
    std::string shown;
    std::array<char, 4096> bytes{};
    pollfd waiting{terminal_, POLLIN, 0};
    const auto seen = [&] { return at_the_end ? shown.ends_with(text) : shown.find(text) != std::string::npos; };
    // Only a host that hangs takes a minute.
    while (!seen() && poll(&waiting, 1, 60'000) > 0) {
        const ssize_t count = read(terminal_, bytes.data(), bytes.size());
        if (count <= 0) break;
        shown.append(bytes.data(), static_cast<std::size_t>(count));
    }
    return shown;
}

bool AtATerminal::running() const {
    // Zero means that the child has not ended. A call that finds it ended also reaps it, after
    // which `status` gives -1.
    return waitpid(pid_, nullptr, WNOHANG) == 0;
}

int AtATerminal::status() {
    int status = -1;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> screen_after(std::string_view bytes) {
    std::vector<std::string> lines{""};
    std::size_t column = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        std::string& line = lines.back();
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            // A control sequence ends with its first byte from '@' to '~'.
            std::size_t end = at + 2;
            while (end < bytes.size() && (bytes[end] < '@' || bytes[end] > '~')) ++end;
            // A bare K clears from the column to the line's end: "abc", a return, "X" and this
            // sequence leave "X", where without it "Xbc" would stay. Other sequences are skipped.
            if (end < bytes.size() && bytes[end] == 'K' && end == at + 2) line.resize(std::min(line.size(), column));
            at = end;
        } else {
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    return lines;
}
