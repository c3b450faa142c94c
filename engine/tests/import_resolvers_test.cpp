/*
 * Checks the two resolvers that turn the specifier of an import, as written in the source, into
 * the qualified name of the file it means. Both start from the importer's name without its last
 * segment and apply the specifier's path to it. One table serves both, since they share a
 * signature.
 */
#include "engine/import_resolvers.h"

#include <gtest/gtest.h>

namespace quarn_engine {
namespace {

using Resolver = std::optional<std::string> (*)(std::string_view, std::string_view);

struct Row {
  Resolver resolve;
  const char* importer;
  const char* specifier;
  // nullopt means the specifier names no file by path, as with a bare package name.
  std::optional<std::string> expected;
};

TEST(ImportResolversTest, Rows) {
  // From src::app::main, "../lib/api.ts" drops main, then app, and gives src::lib::api. A climb
  // past the root stops there, so "../x" from main is x. The TypeScript resolver needs a leading
  // dot; the relative one also takes a specifier with a slash or a known extension, so "vector"
  // and "x.H" give nothing. One extension at most is removed.
  const Row rows[] = {
      {resolve_ts_source, "src::app::main", "'./util/log'", "src::app::util::log"},
      {resolve_ts_source, "src::app::main", "./util/strings.ts", "src::app::util::strings"},
      {resolve_ts_source, "src::app::main", "../lib/api.ts", "src::lib::api"},
      {resolve_ts_source, "src::app::main", "react", std::nullopt},
      {resolve_ts_source, "src::app::main", "/abs/path", std::nullopt},
      {resolve_ts_source, "src::app::main", " \t\"'", std::nullopt},
      {resolve_ts_source, "main", "../x", "x"},
      {resolve_ts_source, "a::b", "./", "a"},
      {resolve_ts_source, "b", ".", std::nullopt},
      {resolve_ts_source, "src::a", "./x.component.ts", "src::x.component"},
      {resolve_ts_source, "src::a", "./z.mjs", "src::z.mjs"},
      {resolve_ts_source, "src::a", "./.ts", "src::"},
      {resolve_ts_source, "src::a", "  \"./b.h\"  ", "src::b.h"},
      {resolve_relative_source, "src::net::client", "util/log.h", "src::net::util::log"},
      {resolve_relative_source, "src::net::client", "<stdio.h>", "src::net::stdio"},
      {resolve_relative_source, "src::net::client", "vector", std::nullopt},
      {resolve_relative_source, "src::net::client", "", std::nullopt},
      {resolve_relative_source, "src::net::client", "x.H", std::nullopt},
      {resolve_relative_source, "lib::main", "'package:app/models/user.dart'", "lib::package:app::models::user"},
      {resolve_relative_source, "infra::main", "./modules/vpc", "infra::modules::vpc"},
      {resolve_relative_source, "lib::src::main", "<../include/util.h>", "lib::include::util"},
      {resolve_relative_source, "a::b", "./x.hpp.ts", "a::x.hpp"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.resolve(row.importer, row.specifier), row.expected) << row.importer << " | " << row.specifier;
  }
}

}  // namespace
}  // namespace quarn_engine
