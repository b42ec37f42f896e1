#pragma once

#include <cstdint>
#include <map>

#include "host/feedback.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// The feedback arrows that are shown now, oldest first.
class Arrows : public Service<Arrows> {
public:
    host::Feedback show(const oli::DirectionFeedback& arrow) {
        return shown_.emplace(host::Feedback{++last_id_}, arrow).first->first;
    }
    void remove(host::Feedback arrow) { shown_.erase(arrow); }

    const std::map<host::Feedback, oli::DirectionFeedback>& shown() const { return shown_; }

private:
    std::map<host::Feedback, oli::DirectionFeedback> shown_;
    std::uint64_t last_id_ = 0;
};

}  // namespace standin
