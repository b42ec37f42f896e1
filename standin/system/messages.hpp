#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

/// A descriptor that is closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_{fd} {}
    Descriptor(Descriptor&& other) noexcept : fd_{std::exchange(other.fd_, -1)} {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    void reset(int fd = -1);

private:
    int fd_;
};

/// A message on a socket of packets between processes: a text, and the descriptors that came with it.
struct Message {
    std::string text;
    std::vector<Descriptor> descriptors;
};

/// Sends the text with up to four descriptors, which the other side gets copies of. False when the other side has gone,
/// or when more are given.
bool send_message(int socket, std::string_view text, std::span<const int> descriptors = {});

/// Nothing when the other side has gone, or has said nothing by the deadline. A text is at most 4 KB, and up to four
/// descriptors come with it, which are closed on exec.
std::optional<Message> receive_message(int socket,
                                       std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

/// What is left until the deadline, for `poll`: never less than nothing.
int milliseconds_until(std::chrono::steady_clock::time_point deadline);

}  // namespace standin
