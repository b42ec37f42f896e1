#include "standin/system/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace standin {

// The C library counts the cores by reading a file, which a confined child may not open; its affinity it may ask for.
unsigned cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
}

namespace {

/// The threads that loops keep busy now: a loop within one takes only the cores that are left.
std::atomic<unsigned> busy = 0;

}  // namespace

void for_each_index(std::size_t count, unsigned threads, const std::function<void(std::size_t index)>& work) {
    const unsigned taken = busy.load();
    // The calling thread is one of those that are busy, and works for the loop too.
    const unsigned left = cores() > taken ? cores() - taken + (taken > 0 ? 1 : 0) : 1;
    threads = std::min(threads, left);
    if (threads <= 1 || count <= 1) {
        for (std::size_t index = 0; index < count; ++index) work(index);
        return;
    }
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    std::mutex guard;
    std::size_t failed_at = count;
    std::exception_ptr failure;
    const auto take = [&] {
        ++busy;
        for (std::size_t index = next++; index < count && !failed; index = next++) {
            try {
                work(index);
            } catch (...) {
                const std::scoped_lock locked{guard};
                if (index < failed_at) {
                    failed_at = index;
                    failure = std::current_exception();
                }
                failed = true;
            }
        }
        --busy;
    };
    const std::size_t helpers = std::min<std::size_t>(threads, count) - 1;
    std::vector<std::jthread> running;
    running.reserve(helpers);
    for (std::size_t started = 0; started < helpers; ++started) running.emplace_back(take);
    take();
    running.clear();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace standin
