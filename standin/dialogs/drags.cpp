#include "standin/dialogs/drags.hpp"

#include "standin/dialogs/dialogs.hpp"
#include "standin/model/feedback.hpp"
#include "standin/system/text.hpp"

namespace standin {
namespace {

constexpr std::uint32_t polestar_color = 0xE07000;

}  // namespace

void Drags::set_polestar(const host::Row& row, const std::optional<oli::Polestar>& polestar) {
    if (const auto old = arrows_.extract(&row)) {
        for (const host::Feedback arrow : old.mapped()) oli::sd_end_feedback(arrow);
    }
    if (!polestar) return;
    arrows_[&row] = {oli::sd_start_direction_feedback({polestar->origin, polestar->dir, true, polestar_color}),
                     oli::sd_start_direction_feedback({polestar->origin, -polestar->dir, false, polestar_color})};
}

void Drags::set_quickview(const host::Row& row, std::optional<double> distance) {
    if (const auto old = quickviews_.extract(&row)) Quickviews::get().remove(old.mapped());
    const auto& source = row.declaration().quickview;
    if (const auto workplane = distance && source ? source() : std::nullopt) {
        quickviews_[&row] = Quickviews::get().show({*workplane, *distance});
    }
}

void Drags::clear() {
    while (!arrows_.empty()) set_polestar(*arrows_.begin()->first, std::nullopt);
    while (!quickviews_.empty()) set_quickview(*quickviews_.begin()->first, std::nullopt);
}

std::string Drags::hint(const host::Row& row) const {
    const auto found = arrows_.find(&row);
    if (found == arrows_.end()) return "";
    return " (a distance, positive along " + shown(Arrows::get().shown().at(found->second.front()).direction) + ")";
}

double distance_of(const host::Row& drag) {
    return drag.value().as<std::optional<double>>().value_or(0);
}

}  // namespace standin

using standin::Dialogs;
using standin::Run;

void oli::sd_create_polestar(const host::var::Drag& drag, const Polestar& polestar) {
    if (Run* run = Dialogs::get().run_of(drag.dialog())) run->drags().set_polestar(drag, polestar);
}

void oli::sd_delete_polestar(const host::var::Drag& drag) {
    if (Run* run = Dialogs::get().run_of(drag.dialog())) run->drags().set_polestar(drag, std::nullopt);
}

void pers::sd_modify_quickview(const host::var::Drag& drag) {
    if (Run* run = Dialogs::get().run_of(drag.dialog())) run->drags().set_quickview(drag, standin::distance_of(drag));
}

void pers::sd_delete_quickview(const host::var::Drag& drag) {
    if (Run* run = Dialogs::get().run_of(drag.dialog())) run->drags().set_quickview(drag, std::nullopt);
}
