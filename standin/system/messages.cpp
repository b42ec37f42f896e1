/*
 * Passes short texts and open descriptors between processes over a socket. The sender packs the
 * descriptors into a control block beside the text, and the receiver takes them out into owners
 * that close them, so a message that is dropped leaks none. Both directions start again when a
 * signal interrupts them, and tell of a failed call by their result.
 */
#include "standin/system/messages.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

void Descriptor::reset(int fd) {
    // The descriptor given must not be the one already held, which would be closed and then kept.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

bool send_message(int socket, std::string_view text, std::span<const int> descriptors) {
    iovec part{.iov_base = const_cast<char*>(text.data()), .iov_len = text.size()};
    msghdr message{.msg_iov = &part, .msg_iovlen = 1};
    constexpr std::size_t most = 4;
    if (descriptors.size() > most) return false;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * most)> control{};
    if (!descriptors.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    }
    while (true) {
        // Without the flag, writing to a peer that has gone would raise SIGPIPE, which ends the
        // process by default.
        const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        return sent == std::ssize(text);
    }
}

/// Nothing when the other side has gone, or has said nothing by the deadline.
std::optional<Message> receive_message(int socket, std::optional<std::chrono::steady_clock::time_point> deadline) {
    while (deadline) {
        pollfd wait_for{.fd = socket, .events = POLLIN};
        // The time left is worked out anew after each interruption, so signals cannot push the
        // deadline back.
        const int ready = poll(&wait_for, 1, milliseconds_until(*deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        break;
    }
    std::array<char, 1 << 12> text{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
    iovec part{.iov_base = text.data(), .iov_len = text.size()};
    msghdr message{.msg_iov = &part, .msg_iovlen = 1, .msg_control = control.data(), .msg_controllen = control.size()};
    ssize_t got = 0;
    do {
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return std::nullopt;
    Message result{std::string(text.data(), static_cast<std::size_t>(got)), {}};
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        // The header's own length is taken off first: with 4-byte ints, 8 bytes of data make two
        // descriptors.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int descriptor = -1;
            std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            result.descriptors.emplace_back(descriptor);
        }
    }
    return result;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    // Rounded up, as 0.4 ms cut to 0 would end the wait before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // A deadline already past gives 0, since a negative time would make poll wait for ever.
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace standin
