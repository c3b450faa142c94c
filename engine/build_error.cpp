#include "engine/build_error.h"

namespace quarn_engine {

BuildError BuildError::unread_below(std::string path, std::string_view below_root, std::string_view failure) {
  std::string_view words = failure;
  if (failure.starts_with(below_root) && failure.substr(below_root.size()).starts_with(": ")) {
    words.remove_prefix(below_root.size() + 2);
  }
  return unread(std::move(path), std::string(words));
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
