#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/pdm.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// The package files that the PDM knows. It serves both the database calls and the DDE peer.
class Vault : public Service<Vault> {
public:
    struct Element {
        std::string file;
        std::string elid;
        std::string name;
        std::string type;
        std::optional<std::string> masterdata;
    };

    Vault();

    /// Of several that fit, the one added last. Null when there is none; `last_error` then says so.
    const Element* find(const oli::DbElement& wanted);
    const Element* find_by_name(std::string_view name) const;

    std::string last_error;

private:
    std::vector<Element> elements_;
};

}  // namespace standin
