/*
 * Makes the record of a failed read below the root and renders records of each kind as their one
 * printed line.
 */
#include "engine/build_error.h"

namespace quarn_engine {

BuildError BuildError::unread_below(std::string path, std::string_view below_root, const quarn_core::FileError& failure) {
  // A failure naming another path than below_root keeps its full text, not just the reason.
  return unread(std::move(path), failure.path == below_root ? failure.reason : failure.text());
}

std::string BuildError::text() const {
  switch (kind) {
    case Kind::File:
      return path + ": " + message;
    case Kind::Panic:
      return path + ": PANIC (" + language + " parser/extractors): " + message;
    case Kind::Graph:
      return path + " graph: " + message;
    case Kind::NotADirectory:
      break;
  }
  return "not a directory: " + path;
}

}  // namespace quarn_engine
