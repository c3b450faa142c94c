#pragma once
// A repository with code, markdown files and a documentation snapshot, built for each test: the
// documentation graph's tests read it, and so do the answers' tests of governing documents.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/build.h"
#include "engine/tests/temp_repo.h"

namespace quarn_engine::testing {

inline constexpr std::string_view kSnapshot = ".tavo/docs-snapshot/manifest.jsonl";

class DocumentedRepo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("repo/app/service.py",
               "class UserService:\n"
               "    def create(self):\n"
               "        return parse_config()\n"
               "\n"
               "\n"
               "def parse_config():\n"
               "    return 1\n");
    dir_.write("repo/docs/guide.md",
               "# Guide\n"
               "Call `UserService.create()` first.\n"
               "## Config\n"
               "See `parse_config` and `UserService`.\n");
    dir_.write("repo/README.md", "# Project\nUses `UserService`.\n");
    dir_.write("repo/LICENSE.md", "`UserService`\n");
    dir_.write("repo/notes/x.md", "`UserService`\n");
    // A record's path is only its name: the file it seems to point at is never read, and a record
    // whose path climbs out of the repository is left out.
    dir_.write("outside.md", "# Leaked\n`UserService`\n");
    dir_.write(std::string("repo/") + std::string(kSnapshot),
               "{\"rel_path\":\"ops/runbook\",\"text\":\"# Runbook\\nRestart `UserService`.\","
               "\"provenance\":{\"kind\":\"Confluence\",\"container\":\"ENG\",\"url\":\"https://c/9\"}}\n"
               "{\"rel_path\":\"docs/../../outside.md\",\"text\":\"# Escape\\nmentions `parse_config`\","
               "\"provenance\":{\"kind\":\"File\"}}\n");
    BuildResult built = generate_one(dir_.str() + "/repo");
    ASSERT_TRUE(built.ok()) << built.error();
    result_ = std::move(*built);
  }

  TempDir dir_;
  GenerateResult result_;
};

}  // namespace quarn_engine::testing
