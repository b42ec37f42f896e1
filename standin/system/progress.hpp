#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace standin {

/// How far long work has come: what it does now, and how many of how many things are done. It is counted where the
/// things are counted, on any thread, at the cost of an atomic add, and a line at the terminal shows it.
namespace progress {

enum class Stage : std::uint8_t { none, reading, using_parts, meshing, drawing };

/// A board holds a count as one word (`packed`), so that a reader never sees half of a change: the stage, and then the
/// total and the done in 28 bits each, to which larger counts are bounded.
struct Count {
    Stage stage = Stage::none;
    std::uint32_t done = 0;
    std::uint32_t total = 0;
};
inline constexpr std::uint32_t largest_count = (1U << 28U) - 1;

std::uint64_t packed(Count count);
/// Nothing for a word that no count makes: a stage that is none of these, or more done than there are. The word may
/// come from a process that the host does not trust, so nothing else is taken from it.
std::optional<Count> unpacked(std::uint64_t word);

/// Where this process counts: nothing, so that counting costs only a look, until a board is given.
void count_on(std::atomic<std::uint64_t>* board);
/// The count starts anew at that stage, with nothing of `total` done.
void start(Stage stage, std::size_t total);
/// One more is done, at the stage that was started last, and never more than its total.
void advance();
/// The whole count at once, where another keeps it, as the kernel does while it reads a file.
void set(Count count);

/// The host's words for the count, such as "3 of 12 parts read".
std::string said(Count count);

}  // namespace progress

/// While it lives, and the host was told to show progress on a terminal, a line there says what the host does and how
/// far it has come, once the work has run a second; it is rewritten as the count changes, and erased when this ends,
/// so that what is printed next starts on a clean line. The count comes from this process, or from a reader's child
/// that has been given `board_descriptor()`. Without a terminal it costs nothing.
class ProgressLine {
public:
    /// `what` is what the work is, such as `Loading "valve.step"`.
    explicit ProgressLine(std::string what);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    /// The board in memory that a child can share, sealed so that it can neither shrink nor grow it, and the same for
    /// the whole session; -1 while no line is shown.
    static int board_descriptor();

    /// From here on, work shows its line on the terminal at `descriptor`, which must be a terminal.
    static void show_on(int descriptor);

    /// For the handler of a signal that prints a line of its own, and safe in it: erases a line that is shown.
    static void erase_for_a_note();

private:
    void show();

    std::string what_;
    std::atomic<std::uint64_t>* board_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex guard_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::string shown_;
    std::thread painter_;
};

}  // namespace standin
