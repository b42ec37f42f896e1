/*
 * Sets checkpoints and returns the model to them, the return as a model command that works on the
 * model it is handed.
 */
#include "host/checkpoints.hpp"

#include "standin/model/model.hpp"

using namespace standin;

namespace oli {

host::Checkpoint sd_set_model_checkpoint() {
    const Command command{"sd_set_model_checkpoint"};
    return Model::get().set_checkpoint();
}

void sd_return_to_model_checkpoint(host::Checkpoint checkpoint) {
    Model::command("sd_return_to_model_checkpoint", [&](Model& model) { model.return_to(checkpoint); });
}

}  // namespace oli
