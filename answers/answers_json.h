#pragma once
// The JSON form of the located answers: one compact array of objects whose keys are the record's
// fields in declared order, absent values as null, scores as the shortest text that reads back to the
// same double (null when not finite).

#include <span>
#include <string>

#include "answers/answers.h"

namespace quarn_answers {

std::string to_json(std::span<const BlastAnswer> answers);
std::string to_json(std::span<const LocatedNode> nodes);
std::string to_json(std::span<const TraceHop> hops);
std::string to_json(std::span<const CoverageNote> notes);

}  // namespace quarn_answers
