#include "library/common/messages.hpp"

#include <optional>
#include <vector>

#include "host/globals.hpp"

namespace orv_cv {

std::string text(Message message) {
    constexpr host::Global<std::vector<std::optional<std::string>>> cxmenumessg{"cxmenumessg"};
    const auto table = cxmenumessg.get();
    if (!table) throw host::Error{"The message table cxmenumessg is not set up. Load the add-on first."};
    const auto index = static_cast<std::size_t>(message);
    if (index >= table->size() || !(*table)[index]) {
        throw host::Error{"The message table cxmenumessg has no entry " + std::to_string(index) + "."};
    }
    return *(*table)[index];
}

}  // namespace orv_cv
