#include "engine/api/write_plan.hpp"

namespace qelva::api {

std::string WritePlan::json() const {
    return plan_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qelva::api
