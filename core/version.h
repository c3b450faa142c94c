#pragma once
// The engine's version text: written into every store manifest and parse cache, and compared by the
// staleness test, so a graph saved by another build is never taken for current.

#include <string_view>

namespace quarn_core {

inline constexpr std::string_view ENGINE_VERSION = "0.4.18";

}  // namespace quarn_core
