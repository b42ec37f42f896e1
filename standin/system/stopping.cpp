/*
 * A pipe turns Ctrl-C into something that a wait can watch: the constructor publishes the write
 * end, `stop_the_wait` puts a byte there, and the read end becomes readable.
 */
#include "standin/system/stopping.hpp"

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

#include "host/error.hpp"

namespace standin {
namespace {

/// Where the handler writes; -1 while no wait lives.
std::atomic<int> living_wait{-1};

}  // namespace

StoppableWait::StoppableWait() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw host::Error{"The host has no descriptor left."};
    read_end_ = ends[0];
    write_end_ = ends[1];
    living_wait = write_end_;
}

StoppableWait::~StoppableWait() {
    // Withdrawn before the close, so that a handler that starts after this finds -1, not a closed
    // descriptor.
    living_wait = -1;
    close(write_end_);
    close(read_end_);
}

bool stop_the_wait() {
    const int wait = living_wait;
    if (wait < 0) return false;
    [[maybe_unused]] const ssize_t written = write(wait, "x", 1);
    return true;
}

bool waiting_stoppably() {
    return living_wait >= 0;
}

}  // namespace standin
