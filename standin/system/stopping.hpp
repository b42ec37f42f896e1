#pragma once

namespace standin {

/// While one lives, Ctrl-C stops the wait that it guards instead of saying that the host is busy: for work that runs
/// in another process, which can be ended without leaving the model changed.
class StoppableWait {
public:
    StoppableWait();
    StoppableWait(const StoppableWait&) = delete;
    StoppableWait& operator=(const StoppableWait&) = delete;
    ~StoppableWait();

    /// Can be read once Ctrl-C was pressed.
    int descriptor() const { return read_end_; }

private:
    int read_end_ = -1;
    int write_end_ = -1;
};

/// For the handler of Ctrl-C, and safe in it: stops the living wait, and says whether there was one.
bool stop_the_wait();

/// Whether a stoppable wait lives now.
bool waiting_stoppably();

}  // namespace standin
