// The build stamp that both programs report: "DATECOMPILE:" + yyyymmddhhnn.
#pragma once

#include <string_view>

namespace zuna {

// Fixed when the project is configured; the same text in both programs.
std::string_view buildStamp();

} // namespace zuna
