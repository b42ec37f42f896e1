#pragma once

#include <functional>
#include <string>
#include <vector>

namespace standin {

/// The server's side of a `ChildServer`, for its `main`: takes the host's requests from standard input until the host
/// ends it, and runs `work` in a fresh child for each, with the request's input as its standard input and the
/// descriptor that it answers on; its standard output and error are the server's. Before `work`, the child is put
/// under a `Confinement`, so whatever `work` needs of the system must be done in `prepare`, or in the server before
/// this. The child ends with the status that `work` answers. Two children are kept spare, each forked and running
/// `prepare` before a request comes, so that a request waits for neither; one that comes while both still run
/// `prepare` goes to a child forked for it, which skips `prepare`. `setup` is the server's own, done once before any
/// child is forked, beside the readying of the threads that children may start. Answers the server's own exit status.
int serve_children(const std::function<int(const std::vector<std::string>& arguments, int answer)>& work,
                   const std::function<void()>& prepare = {}, const std::function<void()>& setup = {});

}  // namespace standin
