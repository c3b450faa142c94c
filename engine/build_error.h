#pragma once
// What a build went on past: one record per failure, kept as data while the build runs, so that its
// callers count, choose and order failures by their fields and make the line only where they print
// or raise it. A build that cannot be made at all fails with a text instead (BuildResult).

#include <string>
#include <string_view>
#include <utility>

#include "core/file_io.h"

namespace quarn_engine {

// A file or directory left out, a per-language graph that could not be built, or a path given to
// generate_many that is no directory. text() is its line, of the form its kind names:
//   File           "{path}: {message}"
//   Panic          "{path}: PANIC ({language} parser/extractors): {message}"
//   Graph          "{path} graph: {message}", `path` being the language group
//   NotADirectory  "not a directory: {path}", `path` exactly as the caller gave it
struct BuildError {
  enum class Kind { File, Panic, Graph, NotADirectory };

  Kind kind = Kind::File;
  // What failed: a repository-relative path ("." for the root; for a snapshot record left out, the
  // snapshot's path and the record's line, "{path}:{line}"), a language group, or a path as given.
  std::string path;
  std::string message;   // the failure's own words; for a Panic the fault's text
  std::string language;  // Panic only: the language key or extractor kind whose unit faulted
  // A failure another try may not meet (an I/O error, no descriptors or memory left): what it hid
  // exists on disk, so a graph built past it lacks something and must not replace a stored one.
  bool may_pass = false;

  // A file left out that reading it again would not bring back (too large, its front end failed, a
  // snapshot record whose path would lead elsewhere).
  static BuildError file(std::string path, std::string message) {
    return {Kind::File, std::move(path), std::move(message), {}, false};
  }
  // A file or directory that could not be read for a reason that may pass.
  static BuildError unread(std::string path, std::string message) {
    return {Kind::File, std::move(path), std::move(message), {}, true};
  }
  // A failure of core's read_regular_file_below, which names the path it read below the root
  // (`below_root`): the record names the file by `path` and keeps the failure's reason.
  static BuildError unread_below(std::string path, std::string_view below_root, const quarn_core::FileError& failure);
  static BuildError panic(std::string path, std::string_view language, std::string message) {
    return {Kind::Panic, std::move(path), std::move(message), std::string(language), false};
  }
  static BuildError graph(std::string_view group, std::string message) {
    return {Kind::Graph, std::string(group), std::move(message), {}, false};
  }
  static BuildError not_a_directory(std::string path) { return {Kind::NotADirectory, std::move(path), {}, {}, false}; }

  std::string text() const;

  friend bool operator==(const BuildError&, const BuildError&) = default;
};

}  // namespace quarn_engine
