#pragma once

#include <cstddef>
#include <functional>

namespace standin {

/// The cores that this process may run on.
unsigned cores();

/// Runs `work` for each index below `count` on up to `threads` threads, each taking the next index when it is free.
/// Once one fails, no further index is started, and the error of the lowest index that failed is thrown again when all
/// have ended. Run from such work, it takes only the cores that other
/// loops have left.
void for_each_index(std::size_t count, unsigned threads, const std::function<void(std::size_t index)>& work);

}  // namespace standin
