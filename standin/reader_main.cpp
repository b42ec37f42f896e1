// Reads package and STEP files for the host, each in a fresh process, so that whatever a file holds can end only that
// process and never the host with a user's model in it. Takes the host's process id, and stays to serve it: the kernel
// is loaded once, and each file costs a fork. A child, confined before it reads a byte of it, reads the file from its
// standard input and answers "ok", the size of what was read as a handover, a line break and the handover; "error",
// the reason's size, a line break and the reason; or "late" and the seconds after which it was stopped. The size tells
// the host an answer that a killed child left cut short. A child that draws pictures stays, and answers each scene in
// the same way.

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <new>
#include <optional>
#include <set>
#include <string>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include "host/error.hpp"
#include "standin/geometry/hidden_lines.hpp"
#include "standin/geometry/package.hpp"
#include "standin/system/child_server.hpp"

namespace {

/// A damaged file can make the kernel allocate without end. The limit holds for the server and each child, and even
/// when the host has gone; the limit of processor time comes with each file.
void limit_memory() {
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than it uses, so the limit holds only without it.
    const auto half_the_memory = static_cast<rlim_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2;
    const rlimit memory{half_the_memory, half_the_memory};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

/// The input is a file in memory, whose size is known.
std::string all_input() {
    const off_t size = lseek(STDIN_FILENO, 0, SEEK_END);
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t part = pread(STDIN_FILENO, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) break;
        got += static_cast<std::size_t>(part);
    }
    bytes.resize(got);
    return bytes;
}

/// False when the host has gone. Safe in a signal handler.
bool write_all(int to, const char* bytes, std::size_t size) {
    for (std::size_t written = 0; written < size;) {
        const ssize_t part = write(to, bytes + written, size - written);
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) return false;
        written += static_cast<std::size_t>(part);
    }
    return true;
}

std::string framed(std::string_view word, std::string_view text) {
    return std::string{word} + ' ' + std::to_string(text.size()) + '\n' + std::string{text};
}

int answer(int to, std::string_view word, std::string_view text) {
    const std::string framed_text = framed(word, text);
    return write_all(to, framed_text.data(), framed_text.size()) ? 0 : 1;
}

constexpr std::string_view needs_memory = "It needs more memory than the host may take.";

/// What a thread's answers are, for each way it can end.
struct Words {
    static constexpr std::size_t kinds = 3;
    std::array<std::array<char, 512>, kinds> answers{};
    std::array<std::size_t, kinds> sizes{};
    volatile std::sig_atomic_t ready = 0;
};

/// What the child answers when a signal ends what it does, made before, since a signal handler can only write it. An
/// empty one leaves the signal to end the child, and the host to say so. A crash or a shortage of memory is said in
/// the words of the thread that met it, and the end of the time in the child's.
class LastWords {
public:
    enum Kind : std::uint8_t { crashed, out_of_time, out_of_memory };
    static_assert(out_of_memory + 1 == Words::kinds);

    /// Takes over the signals that say that the kernel crashed, or that time ran out, for a child that answers on `to`.
    static void take_signals(int to) {
        to_ = to;
        slot_ = 0;
        static std::array<char, 1 << 16> stack;
        const stack_t spare{.ss_sp = stack.data(), .ss_flags = 0, .ss_size = stack.size()};
        sigaltstack(&spare, nullptr);
        struct sigaction action {};
        action.sa_handler = on_signal;
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGALRM, SIGXCPU}) {
            sigaction(signal, &action, nullptr);
        }
    }

    /// This thread's answers for a crash and a shortage of memory; nothing for none.
    static void say(std::string_view crash, std::string_view short_of_memory) {
        Words& words = slots_[slot()];
        words.ready = 0;
        put(words, crashed, crash.empty() ? std::string{} : framed("error", crash));
        put(words, out_of_memory, short_of_memory.empty() ? std::string{} : framed("error", short_of_memory));
        words.ready = 1;
    }

    /// The child's answer once its time is up, at the deadline: how long it ran, which the host says.
    static void say_late(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point deadline) {
        Words& words = slots_[0];
        words.ready = 0;
        put(words, out_of_time,
            framed("late", std::to_string(std::chrono::ceil<std::chrono::seconds>(deadline - start).count())));
        words.ready = 1;
    }

private:
    static void put(Words& words, Kind kind, const std::string& answer) {
        words.sizes[kind] = std::min(answer.size(), words.answers[kind].size());
        std::copy_n(answer.begin(), words.sizes[kind], words.answers[kind].begin());
    }

    /// A thread that has said nothing yet gets words of its own, while there are any; a thread that a use started
    /// for itself speaks in the words of the child.
    static std::size_t slot() {
        if (slot_ < 0) slot_ = std::min<int>(taken_++, static_cast<int>(slots_.size()) - 1);
        return static_cast<std::size_t>(slot_);
    }

    /// Whether the address space is all but used up, as when the kernel fails to get memory and goes on regardless.
    static bool memory_ran_short() {
        rlimit memory{};
        if (getrlimit(RLIMIT_AS, &memory) != 0 || memory.rlim_cur == RLIM_INFINITY) return false;
        void* room = mmap(nullptr, memory.rlim_cur / 16, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (room == MAP_FAILED) return true;
        munmap(room, memory.rlim_cur / 16);
        return false;
    }

    static void on_signal(int signal) {
        const Kind kind = signal == SIGALRM || signal == SIGXCPU ? out_of_time
                          : memory_ran_short()                   ? out_of_memory
                                                                 : crashed;
        const Words& own = slots_[kind == out_of_time || slot_ < 0 ? 0 : static_cast<std::size_t>(slot_)];
        const Words& words = own.ready != 0 && own.sizes[kind] > 0 ? own : slots_[0];
        if (words.ready != 0 && words.sizes[kind] > 0) {
            // Of threads that fail at once, one answers, and the others wait for the child to end.
            // They wait as for a lock that is never given back, since the child's filter allows no sleep.
            if (answering_.test_and_set()) {
                while (true) answering_.wait(true);
            }
            write_all(to_, words.answers[kind].data(), words.sizes[kind]);
            // Closed, the answer is whole; and the process ends at once, as the sanitizers' own end would look
            // about it for leaks with calls that its filter refuses.
            close(to_);
            syscall(SYS_exit_group, 0);
        }
        // The handler was reset, so the signal now ends the child.
        raise(signal);
    }

    static inline std::array<Words, 64> slots_{};
    static inline std::atomic<int> taken_ = 1;
    static inline std::atomic_flag answering_;
    static inline thread_local int slot_ = -1;
    static inline int to_ = -1;
};

/// Rings at the deadline.
void alarm_at(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    const auto left = std::max<long>(duration_cast<microseconds>(deadline - steady_clock::now()).count(), 1000);
    const itimerval timer{.it_interval = {}, .it_value = {.tv_sec = left / 1000000, .tv_usec = left % 1000000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void alarm_off() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}

/// How long a distinct shape may take to be rehearsed, by its faces, at the factor that the user allows.
std::chrono::milliseconds allowance(const standin::geometry::Package& package, double factor) {
    using namespace std::chrono_literals;
    std::set<const standin::geometry::Shape::Data*> seen;
    std::chrono::milliseconds all{0};
    for (const standin::geometry::Package::Product& product : package.products) {
        if (product.shape.empty() || !seen.insert(&product.shape.data()).second) continue;
        all += 10s + 50ms * standin::geometry::face_count(product.shape);
    }
    // As if on one core, since the machine may be busy with other work.
    return std::chrono::duration_cast<std::chrono::milliseconds>(all * factor);
}

/// A file's bytes come in, and its package goes back as a handover once its shapes have been rehearsed. Reading it
/// may take the seconds given, and rehearsing it, unless it passed before, what its shapes need.
std::string read_and_rehearse(std::string_view bytes, std::chrono::steady_clock::time_point start,
                              std::chrono::seconds reading, double factor, bool rehearsing) {
    namespace geometry = standin::geometry;
    // While it reads, only a shortage of memory is the child's to tell: a crash is the host's to name.
    LastWords::say({}, needs_memory);
    LastWords::say_late(start, start + reading);
    alarm_at(start + reading);
    const geometry::Package package = geometry::read_package(std::string{bytes});
    if (!rehearsing) {
        alarm_off();
        LastWords::say({}, {});
        return geometry::write_handover(package);
    }
    const auto now = std::chrono::steady_clock::now();
    LastWords::say_late(start, now + allowance(package, factor));
    alarm_at(now + allowance(package, factor));
    geometry::rehearse(package, [](const std::string& use) {
        const std::string crashed = "It is damaged: " + use + " crashed its reader.";
        const std::string short_of_memory =
            std::string{needs_memory.substr(0, needs_memory.size() - 1)} + ", for " + use + '.';
        LastWords::say(crashed, short_of_memory);
    });
    alarm_off();
    LastWords::say({}, {});
    return geometry::write_handover(package);
}

/// The next input of a child that takes them in turn: its size on a line, and its bytes. Nothing once the host has
/// ended the input, or when it is not whole.
std::optional<std::string> next_input() {
    const auto read_byte = [](char& byte) {
        while (true) {
            const ssize_t got = read(STDIN_FILENO, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            return got == 1;
        }
    };
    std::size_t size = 0;
    char byte = 0;
    while (read_byte(byte) && byte != '\n') {
        if (byte < '0' || byte > '9' || size > (std::size_t{1} << 48U)) return std::nullopt;
        size = size * 10 + static_cast<std::size_t>(byte - '0');
    }
    if (byte != '\n') return std::nullopt;
    std::string bytes(size, '\0');
    for (std::size_t got = 0; got < size;) {
        const ssize_t part = read(STDIN_FILENO, bytes.data() + got, size - got);
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) return std::nullopt;
        got += static_cast<std::size_t>(part);
    }
    return bytes;
}

/// Scenes come in turn, and the visible lines of each go back. The drawing keeps the facets of the last scene's
/// shapes for the next, which is what a second picture of the same parts would cost most. The host gives each
/// picture its time and ends the child when it is up.
int draw_in_turn(int to) {
    LastWords::take_signals(to);
    standin::geometry::LineDrawing drawing;
    while (const std::optional<std::string> scene = next_input()) {
        LastWords::say("A part of it crashed the drawing.", needs_memory);
        std::string word = "ok", made;
        try {
            made = drawing.draw(*scene);
        } catch (const host::Error& error) {
            word = "error";
            made = error.what();
        } catch (const std::bad_alloc&) {
            word = "error";
            made = needs_memory;
        }
        LastWords::say({}, {});
        if (answer(to, word, made) != 0) return 1;
    }
    return 0;
}

/// The arguments are the seconds of processor time that it may take, which the server has set, and "drawing" for a
/// child that draws pictures in turn; or "read", or "read-again" for a file whose shapes passed before, the seconds
/// that reading may take, and the factor that the user allows on a rehearsal's time.
int serve_one(const std::vector<std::string>& arguments, int to) {
    const auto start = std::chrono::steady_clock::now();
    if (arguments.size() == 2 && arguments[1] == "drawing") return draw_in_turn(to);
    if (arguments.size() < 4) return 1;
    const std::chrono::seconds seconds{std::stol(arguments[2])};
    const double factor = std::stod(arguments[3]);
    LastWords::take_signals(to);
    try {
        const std::string input = all_input();
        const bool first = arguments[1] == "read";
        std::string handover = read_and_rehearse(input, start, seconds, factor, first);
        // The host takes only what its own check passes, which is stricter than the kernel's in places; what it would
        // refuse is refused here, where the reason is known not to be a child that a file took over. A file that passed
        // before passed that check too.
        if (first) {
            try {
                standin::geometry::read_handover(handover);
            } catch (const host::Error&) {
                return answer(to, "error", "It holds shapes that the host cannot take.");
            }
        }
        return answer(to, "ok", handover);
    } catch (const host::Error& error) {
        alarm_off();
        LastWords::say({}, {});
        return answer(to, "error", error.what());
    } catch (const std::bad_alloc&) {
        alarm_off();
        LastWords::say({}, {});
        return answer(to, "error", needs_memory);
    }
}

/// Reads a box in the format, so that what the kernel sets up at its first read of one is done.
void warm_up(standin::geometry::PackageFormat format) {
    try {
        standin::geometry::warm_up_readers(format);
    } catch (const host::Error&) {
    }
}

void warm_up_both() {
    using enum standin::geometry::PackageFormat;
    warm_up(step);
    warm_up(native);
}

/// A spare child touches, before its file comes, the pages that reading any file touches: each touch costs a fault in
/// a fresh process, and the host would wait for them. What it frees stays with it for the file: it lives for one.
void warm_up_spare() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    warm_up_both();
}

}  // namespace

int main(int argc, char** argv) {
    // A host that ends, by a second Ctrl-C say, takes its reader with it: nobody would read the answer.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc > 1 && getppid() != std::stol(argv[1])) return 1;
    limit_memory();
    return standin::serve_children(serve_one, warm_up_spare, [] {
        warm_up_both();
        // What the warming up freed goes back to the system, so that a child's first use of it costs a fresh page and
        // not a copy of the server's.
        malloc_trim(0);
    });
}
