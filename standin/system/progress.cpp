#include "standin/system/progress.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "standin/system/text.hpp"

namespace standin {
namespace progress {
namespace {

constexpr unsigned count_bits = 28;

std::atomic<std::atomic<std::uint64_t>*> counted_on{nullptr};

std::uint32_t bounded(std::size_t count) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, largest_count));
}

}  // namespace

std::uint64_t packed(Count count) {
    return std::uint64_t{static_cast<std::uint8_t>(count.stage)} << (2 * count_bits) |
           std::uint64_t{bounded(count.total)} << count_bits | bounded(count.done);
}

std::optional<Count> unpacked(std::uint64_t word) {
    const std::uint64_t stage = word >> (2 * count_bits);
    const Count count{.stage = static_cast<Stage>(stage),
                      .done = static_cast<std::uint32_t>(word & largest_count),
                      .total = static_cast<std::uint32_t>(word >> count_bits & largest_count)};
    if (stage > static_cast<std::uint64_t>(Stage::drawing) || count.done > count.total) return std::nullopt;
    return count;
}

void count_on(std::atomic<std::uint64_t>* board) {
    counted_on = board;
}

void start(Stage stage, std::size_t total) {
    set({.stage = stage, .total = bounded(total)});
}

void advance() {
    std::atomic<std::uint64_t>* board = counted_on.load(std::memory_order_relaxed);
    if (!board) return;
    // Never past the total, which would carry into it.
    std::uint64_t word = board->load(std::memory_order_relaxed);
    while (unpacked(word) && unpacked(word)->done < unpacked(word)->total &&
           !board->compare_exchange_weak(word, word + 1, std::memory_order_relaxed)) {
    }
}

void set(Count count) {
    if (std::atomic<std::uint64_t>* board = counted_on.load(std::memory_order_relaxed)) {
        count.total = bounded(count.total);
        count.done = std::min(bounded(count.done), count.total);
        board->store(packed(count), std::memory_order_relaxed);
    }
}

std::string said(Count count) {
    const auto of = [&](std::string_view done) {
        return std::to_string(count.done) + " of " + std::to_string(count.total) + " parts " + std::string{done};
    };
    switch (count.stage) {
        case Stage::none:
            return {};
        case Stage::reading:
            return count.total == 0 ? "reading" : of("read");
        case Stage::using_parts:
            return of("used");
        case Stage::meshing:
            return of("meshed");
        case Stage::drawing:
            return of("drawn");
    }
    return {};
}

}  // namespace progress

namespace {

using Clock = std::chrono::steady_clock;

/// Work that has run this long is worth a line; shorter work would only flicker.
constexpr std::chrono::seconds shown_after{1};
constexpr std::chrono::milliseconds repainted_every{100};

std::atomic<int> terminal{-1};
std::atomic<int> living_board{-1};
std::atomic<bool> living{false};
std::atomic<bool> on_screen{false};

/// Safe in a signal handler.
void write_all(int to, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(to, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

constexpr std::string_view erase = "\r\x1b[K";

/// A control character would move the cursor, and a line longer than the terminal is wide would wrap, and then only its
/// last row could be erased.
std::string fitted(std::string_view text, int descriptor) {
    winsize size{};
    const std::size_t columns = ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
    std::u32string characters = decode(text);
    std::ranges::replace_if(
        characters, [](char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }, U'_');
    // Some scripts from U+1100 on take two columns; taking two for each of them at worst cuts a line early.
    const auto width = [](char32_t c) -> std::size_t { return c >= 0x1100 ? 2 : 1; };
    std::size_t used = 0;
    for (const char32_t c : characters) used += width(c);
    if (used >= columns) {
        // The last column stays free, as a terminal wraps on writing into it, and the ellipsis takes one.
        std::size_t kept = 0;
        for (used = 0; kept < characters.size() && used + width(characters[kept]) <= columns - 2; ++kept) {
            used += width(characters[kept]);
        }
        characters.resize(kept);
        characters += U'…';
    }
    return encode(characters);
}

/// One board for the session, made at the first line: a child that stays, as the one that draws pictures does, keeps
/// counting on the board that it was given first.
struct Board {
    int descriptor = -1;
    std::atomic<std::uint64_t>* count = nullptr;
};

Board session_board() {
    static const Board board = [] {
        Board made;
        const int descriptor = memfd_create("progress", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        void* mapped = MAP_FAILED;
        if (descriptor >= 0 && ftruncate(descriptor, sizeof(std::uint64_t)) == 0 &&
            fcntl(descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
            mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        }
        if (mapped == MAP_FAILED) {
            if (descriptor >= 0) close(descriptor);
            return made;
        }
        made.descriptor = descriptor;
        made.count = new (mapped) std::atomic<std::uint64_t>{0};
        return made;
    }();
    return board;
}

}  // namespace

ProgressLine::ProgressLine(std::string what) : what_{std::move(what)} {
    if (terminal < 0 || living.exchange(true)) return;
    const Board board = session_board();
    if (board.count == nullptr) {
        // The work goes on without its line.
        living = false;
        return;
    }
    board_ = board.count;
    // What the work before counted is not this work's.
    board_->store(0);
    living_board = board.descriptor;
    progress::count_on(board_);
    // The line's thread takes no signal: Ctrl-C is for the host's own thread to judge.
    sigset_t all{};
    sigset_t before{};
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    painter_ = std::thread{[this] {
        std::unique_lock locked{guard_};
        while (!ended_.wait_for(locked, repainted_every, [this] { return ending_; })) {
            if (Clock::now() - start_ >= shown_after) show();
        }
    }};
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ProgressLine::~ProgressLine() {
    if (!board_) return;
    {
        const std::scoped_lock locked{guard_};
        ending_ = true;
    }
    ended_.notify_one();
    painter_.join();
    if (on_screen.exchange(false)) write_all(terminal, erase);
    progress::count_on(nullptr);
    living_board = -1;
    living = false;
}

void ProgressLine::show() {
    std::string text = what_;
    if (const std::optional<progress::Count> count = progress::unpacked(board_->load(std::memory_order_relaxed))) {
        if (const std::string done = progress::said(*count); !done.empty()) text += ": " + done;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start_).count();
    text += " (" + std::to_string(seconds) + " s)";
    text = fitted(text, terminal);
    if (text == shown_ && on_screen) return;
    shown_ = text;
    write_all(terminal, std::string{erase} + text);
    on_screen = true;
}

int ProgressLine::board_descriptor() {
    return living_board;
}

void ProgressLine::show_on(int descriptor) {
    terminal = descriptor;
}

void ProgressLine::erase_for_a_note() {
    if (on_screen.exchange(false)) write_all(terminal, erase);
}

}  // namespace standin
