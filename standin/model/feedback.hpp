#pragma once

#include <cstdint>
#include <map>

#include "host/feedback.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// The feedback of one kind that is shown now, oldest first.
template <class Item>
class ShownFeedback : public Service<ShownFeedback<Item>> {
public:
    host::Feedback show(const Item& item) { return shown_.emplace(host::Feedback{++last_id_}, item).first->first; }
    void remove(host::Feedback item) { shown_.erase(item); }

    const std::map<host::Feedback, Item>& shown() const { return shown_; }

private:
    std::map<host::Feedback, Item> shown_;
    std::uint64_t last_id_ = 0;
};

/// A workplane's profile, drawn out along its normal.
struct Quickview {
    host::Workplane workplane;
    double distance;
};

using Arrows = ShownFeedback<oli::DirectionFeedback>;
using Quickviews = ShownFeedback<Quickview>;

}  // namespace standin
