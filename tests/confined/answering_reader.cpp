// A reader whose children answer the host with the bytes of the file that they were given, as they are: it stands for
// a reader that a file took over, which can answer anything.

#include <csignal>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

#include "standin/system/child_server.hpp"

namespace {

int answer_with_input(const std::vector<std::string>& /*arguments*/, int to) {
    std::string input;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = pread(STDIN_FILENO, buffer, sizeof buffer, at);
        if (got <= 0) break;
        input.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    for (std::size_t written = 0; written < input.size();) {
        const ssize_t part = write(to, input.data() + written, input.size() - written);
        if (part <= 0) return 1;
        written += static_cast<std::size_t>(part);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc > 1 && getppid() != std::stol(argv[1])) return 1;
    return standin::serve_children(answer_with_input);
}
