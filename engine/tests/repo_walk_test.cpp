/*
 * Builds small repositories in temporary directories, walks them, and pins down which sources,
 * documents, regions and errors come back and in what order. The tests lay out files, links or
 * special files through TempDir, call walk_source_files and compare the lists in the WalkResult
 * exactly, so an extra, missing or reordered entry fails. Two tests call the ignore-rule parser
 * and the go.mod reader directly, without a walk.
 */
#include "engine/repo_walk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "temp_repo.h"

namespace quarn_engine {
namespace {

using testing::TempDir;

// Keeps the order of the walk, so the comparisons below check order as well as membership.
std::vector<std::string> source_paths(const WalkResult& walked) {
  std::vector<std::string> paths;
  for (const auto& file : walked.sources) paths.push_back(file.rel_path);
  return paths;
}

std::vector<std::string> document_paths(const WalkResult& walked) {
  std::vector<std::string> paths;
  for (const auto& file : walked.documents) paths.push_back(file.rel_path);
  return paths;
}

using Paths = std::vector<std::string>;

// Entries are ordered by name within one directory, not by whole path. The directory a sorts
// before a-b.py because its bare name is a prefix, so its contents come first; comparing whole
// paths would reverse them, since '-' (0x2D) is below '/' (0x2F). Capitals precede small letters,
// which puts C.py in front.
TEST(WalkTest, DepthFirstInByteOrderWithWholeTexts) {
  TempDir repo;
  repo.write("b.py", "b = 1\n");
  repo.write("a/x.py", "\xEF\xBB\xBFx = 1\n");
  repo.write("C.py", "c = 1\n");
  repo.write("a/b/deep.py", "");
  repo.write("a-b.py", "");
  const WalkResult walked = walk_source_files(repo.str());
  EXPECT_EQ(source_paths(walked), (Paths{"C.py", "a/b/deep.py", "a/x.py", "a-b.py", "b.py"}));
  EXPECT_EQ(*walked.sources[2].text, "\xEF\xBB\xBFx = 1\n");  // the byte-order mark stays
  EXPECT_TRUE(walked.regions.empty());
}

TEST(WalkTest, SelectsSourceFilesByKind) {
  TempDir repo;
  // Case matters here: config.yml is taken but config.YAML is not. Names such as .envrc, prod.env,
  // Dockerfile-dev and DOCKERFILE2 come close to an accepted one and are left out, while
  // .env.local, api.Dockerfile and Dockerfile.prod pass.
  for (const char* path : {"config.yml", ".github/workflows/ci.yml", "config.YAML", ".env", ".env.local", ".envrc",
                           "prod.env", "Dockerfile", "api.Dockerfile", "Dockerfile.prod", "DOCKERFILE2",
                           "Dockerfile-dev", "package.json", "go.mod", "Makefile", "notes.txt", "svc.proto",
                           "web/app.ts", "img.png"}) {
    repo.write(path, "x");
  }
  repo.write(".git", "gitdir: ../elsewhere\n");  // a linked work tree's pointer file
  // Of the dot directories in this test only .github is entered, so a .py file under .hg or
  // .vscode stays out.
  repo.write(".hg/x.py", "");
  repo.write(".vscode/x.py", "");
  EXPECT_EQ(source_paths(walk_source_files(repo.str())),
            (Paths{".env", ".env.local", ".github/workflows/ci.yml", "Dockerfile", "Dockerfile.prod", "api.Dockerfile",
                   "config.yml", "go.mod", "package.json", "svc.proto", "web/app.ts"}));
}

TEST(WalkTest, MarkdownDocumentsUpToTheSizeLimit) {
  TempDir repo;
  repo.write("README.MD", std::string(100, 'r'));
  // The limit is inclusive: exactly kMaxDocumentBytes passes, one byte more does not.
  repo.write("docs/exact.md", std::string(kMaxDocumentBytes, 'e'));
  repo.write("docs/large.md", std::string(kMaxDocumentBytes + 1, 'l'));
  // Neither byte can occur in UTF-8, so this document is dropped despite its small size.
  repo.write("docs/bad.md", "\xFF\xFE");
  const WalkResult walked = walk_source_files(repo.str());
  EXPECT_EQ(document_paths(walked), (Paths{"README.MD", "docs/exact.md"}));
  EXPECT_EQ(*walked.documents[0].text, std::string(100, 'r'));
  EXPECT_TRUE(walked.sources.empty());
}

TEST(WalkTest, RegionsAreNotEntered) {
  TempDir repo;
  // A bare name such as generated/ matches a directory below the root too, here src/generated,
  // whereas a line with a slash before its end names one place under the root.
  repo.write(".gitignore",
             "# build\n/dist/\ndocs/_build\n*.log\n!keep\n/\ngenerated/\n  vendor  \ncache[12]\n/backend/app/frontend/\n/bin\n");
  repo.write("node_modules/pkg/index.ts", "");
  repo.write("src/node_modules/x.py", "");
  repo.write("src/generated/g.py", "");
  repo.write("src/generated.py", "");
  repo.write("bin/tool.py", "");
  repo.write("src/bin/main.py", "");  // a leading '/' ties the line to the root
  repo.write("vendor/v.go", "");
  repo.write("docs/_build/b.py", "");
  repo.write("src/docs/_build/b.py", "");  // a path names one directory below the root, not its name
  repo.write("backend/app/frontend/bundle.ts", "");
  repo.write("frontend/app.ts", "");
  repo.write("backend/app/frontend.ts", "");  // a file is no region
  repo.write("Dist/d.py", "");  // names are case-sensitive
  repo.write("Build/b.py", "");
  repo.write("target/t.rs", "");
  repo.write("lib/__pycache__/m.py", "");
  // static and upper each hold three files with eight hex digits before the extension, and both
  // come back as build output although no ignore line names them.
  repo.write("static/app.3f2a9c1e.js", "");
  repo.write("static/vendor.9b8c7d6e.js", "");
  repo.write("static/main.deadbeef.css", "");
  repo.write("assets/app.3f2a9c1e.js", "");
  // Near misses: g is not a hex digit, and 1234567 has only seven digits. That leaves assets with
  // too few hashed names to be a region, so it is walked as usual.
  repo.write("assets/chunk.abcdefg1.js", "");
  repo.write("assets/bundle.1234567.js", "");
  repo.write("assets/APP.3F2A9C1E.JS", "");
  repo.write("assets/keep.py", "");
  repo.write("upper/chunk.ABCDEF12.js", "");
  repo.write("upper/b.ABCDEF12.map", "");
  repo.write("upper/c.ABCDEF12.mjs", "");
  const WalkResult walked = walk_source_files(repo.str());

  std::vector<std::string> regions;
  for (const auto& anchor : walked.regions) {
    regions.push_back(anchor.path + " " + anchor.name + " " + std::string(anchor.kind));
  }
  EXPECT_EQ(regions, (Paths{"backend/app/frontend frontend build_output", "bin bin build_output",
                            "docs/_build _build build_output",
                            "lib/__pycache__ __pycache__ build_output",
                            "node_modules node_modules vendored", "src/generated generated build_output",
                            "src/node_modules node_modules vendored", "static static build_output",
                            "target target build_output", "upper upper build_output", "vendor vendor vendored"}));
  // No file under a region turns up here, while names that merely resemble one, such as Build,
  // Dist or src/generated.py, are walked normally.
  EXPECT_EQ(source_paths(walked),
            (Paths{"Build/b.py", "Dist/d.py", "assets/app.3f2a9c1e.js", "assets/bundle.1234567.js",
                   "assets/chunk.abcdefg1.js", "assets/keep.py", "backend/app/frontend.ts", "frontend/app.ts",
                   "src/bin/main.py", "src/docs/_build/b.py", "src/generated.py"}));
}

TEST(WalkTest, IgnoreRules) {
  // /dist/ loses its carriage return and both slashes, yet lands in paths because the leading
  // slash ties it to the root. The spaces around a/b/c/ are trimmed. The wildcard, negation and
  // comment lines, '/' and '//' leave nothing behind, and as no plain bare name is present, names
  // stays empty.
  const IgnoreRules rules = parse_ignore_rules("/dist/\r\ndocs/_build\n*.log\n!keep\n#note\n/\n a/b/c/ \nx?y\n//\n");
  EXPECT_EQ(rules.names, (std::set<std::string, std::less<>>{}));
  EXPECT_EQ(rules.paths, (std::set<std::string, std::less<>>{"a/b/c", "dist", "docs/_build"}));
}

TEST(WalkTest, GoModulePrefixFromTheFirstModuleLine) {
  // In the third row the lone keyword and the one followed by a tab are both passed over, so y
  // wins: a space has to follow the keyword. The last row shows that quotes and a trailing comment
  // are kept as written.
  const std::pair<const char*, const char*> rows[] = {
      {"module example.org/shop\n\ngo 1.22\n", "example.org/shop"},
      {"// c\r\n  module   example.org/x  \r\n", "example.org/x"},
      {"module\nmodule\tx\nmodule y\n", "y"},
      {"go 1.21\n", ""},
      {"module \"quoted\" // note\n", "\"quoted\" // note"},
  };
  for (const auto& [text, prefix] : rows) {
    TempDir repo;
    repo.write("go.mod", text);
    EXPECT_EQ(read_go_module_prefix(repo.str()), prefix) << text;
  }
  TempDir empty;
  EXPECT_EQ(read_go_module_prefix(empty.str()), "");
  TempDir linked;
  // /dev/zero has no end of file, so reading through this link until the end would not finish. The
  // expected answer is the same empty prefix as for a missing go.mod.
  linked.link("go.mod", "/dev/zero");
  EXPECT_EQ(read_go_module_prefix(linked.str()), "");
}

TEST(WalkTest, UnreadableAndUndecodableFilesAreLeftOut) {
  TempDir repo;
  repo.write("bad.py", "x = '\xFF\xFE'\n");
  repo.write("good.py", "");
  repo.link("dangling.py", repo / "missing.py");
  repo.write("dir\xFF/m.py", "");  // a name that is not UTF-8 is converted, not dropped
  const WalkResult walked = walk_source_files(repo.str());
  // The byte FF becomes U+FFFD, which is EF BF BD in UTF-8, so the reported path differs from the
  // name on disk.
  EXPECT_EQ(source_paths(walked), (Paths{"dir\xEF\xBF\xBD/m.py", "good.py"}));
  EXPECT_TRUE(walked.errors.empty());  // what lasts is left out without a word
}

TEST(WalkTest, SourceFilesOverTheSizeLimitAreLeftOutWithALine) {
  TempDir repo;
  repo.write("small.py", "");
  repo.write("huge.py", "");
  repo.write("huge.md", "");
  repo.write("at_limit.yml", "");
  // Sparse files: their sizes cost no disk.
  ASSERT_EQ(::truncate((repo / "huge.py").c_str(), kMaxSourceBytes + 1), 0);
  // truncate extends the empty file with zero bytes, which are valid UTF-8, so size and kind alone
  // decide these cases.
  ASSERT_EQ(::truncate((repo / "huge.md").c_str(), kMaxSourceBytes + 1), 0);
  ASSERT_EQ(::truncate((repo / "at_limit.yml").c_str(), kMaxSourceBytes), 0);
  const WalkResult walked = walk_source_files(repo.str());
  EXPECT_EQ(source_paths(walked), (Paths{"at_limit.yml", "small.py"}));
  // Not a source file, and too large a document: left out silently.
  ASSERT_EQ(walked.errors.size(), 1u);
  EXPECT_EQ(walked.errors[0].text(), "huge.py: left out: 67108865 bytes is over the 67108864-byte limit for source files");
  EXPECT_FALSE(walked.errors[0].may_pass);
}

// Links inside the repository are followed; links out of it, cycles and special files are not.
TEST(WalkTest, HostileLinksAndSpecialFiles) {
  TempDir outside;
  outside.write("secret.py", "secret = 1\n");
  TempDir repo;
  repo.write("real/x.py", "");
  // A real directory is listed even if a link reached it first, but a link is entered only when
  // its target has not been entered yet. Hence alias/x.py and real/x.py, but no zalias/x.py.
  repo.link("alias", repo / "real");         // sorts before real: shows the contents again
  repo.link("zalias", repo / "real");        // entered already: not again
  repo.link("real/self", ".");               // a cycle
  repo.link("real/up", "..");                // a link to an ancestor
  repo.link("chain1", "chain2");
  repo.link("chain2", "chain1");
  repo.link("escape", outside.path());
  repo.link("escape.py", outside / "secret.py");
  // A relative target resolves from the directory holding the link, so this leaves the root by
  // '..' where escape uses an absolute path.
  repo.link("rel_escape", "../" + outside.path().filename().string());
  repo.link("zero.py", "/dev/zero");
  repo.link("node_modules", outside.path());  // not followed, so not even a region
  repo.link("devdir", "/dev");
  repo.link("rootdir", "/");
  // A link to a file gets its own entry, even though the same file is also listed under real.
  repo.link("inside.py", repo / "real/x.py");
  // A plain blocking open of a fifo for reading waits for a writer, and none exists here.
  repo.fifo("pipe.py");
  repo.fifo("notes.md");

  // A unix socket named like a source file.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (repo / "sock.py").string();
  // sun_path is a small fixed array. The strict comparison keeps room for the terminating zero
  // left by the value initialization; with a longer temporary path the socket is not bound and the
  // other cases still run.
  if (socket_path.size() < sizeof(address.sun_path)) {
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  }

  const auto start = std::chrono::steady_clock::now();
  const WalkResult walked = walk_source_files(repo.str());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::close(sock);
  EXPECT_EQ(source_paths(walked), (Paths{"alias/x.py", "inside.py", "real/x.py"}));
  EXPECT_TRUE(walked.documents.empty());
  EXPECT_TRUE(walked.regions.empty());
  EXPECT_TRUE(walked.errors.empty());
}

// A link to the home directory ends nowhere, even when the repository holds it.
TEST(WalkTest, LinkToHomeIsNotFollowed) {
  TempDir repo;
  repo.write("home/me.py", "");
  repo.link("a_home", repo / "home");
  const char* saved = std::getenv("HOME");
  // Copied before setenv, because changing the variable may invalidate the pointer from getenv.
  // Afterwards saved serves only to tell an unset HOME from an empty one.
  const std::string previous = saved ? saved : "";
  ::setenv("HOME", (repo / "home").c_str(), 1);
  const WalkResult walked = walk_source_files(repo.str());
  if (saved) {
    ::setenv("HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  EXPECT_EQ(source_paths(walked), (Paths{"home/me.py"}));
}

TEST(WalkTest, FilesTheCallerReadsItselfAreLeftUnread) {
  TempDir repo;
  repo.write("pkg/a.py", "a = 1\n");
  repo.write("b.yml", "k: v\n");
  repo.write("bad.py", "\xFF\n");    // not UTF-8: for the caller to find
  repo.link("c.py", repo / "pkg/a.py");  // found at its real place
  repo.write("notes.md", "# n\n");
  const WalkResult walked =
      walk_source_files(repo.str(), [](std::string_view rel_path) { return rel_path.ends_with(".py"); });
  // bad.py is listed because its bytes were not decoded; in a walk that reads the texts, such a
  // file is left out.
  EXPECT_EQ(source_paths(walked), (Paths{"b.yml", "bad.py", "c.py", "pkg/a.py"}));
  struct Expected {
    const char* below_root;
    std::uint64_t size;
  };
  // Rows match sources[1] to sources[3], as b.yml comes first. The link c.py keeps its own
  // rel_path, but its below_root is the target pkg/a.py, with that file's 6 bytes.
  const Expected unread[] = {{"bad.py", 2}, {"pkg/a.py", 6}, {"pkg/a.py", 6}};
  for (std::size_t i = 0; i < 3; ++i) {
    const WalkedFile& file = walked.sources[i + 1];
    EXPECT_EQ(file.text, nullptr) << file.rel_path;
    EXPECT_EQ(file.below_root, unread[i].below_root) << file.rel_path;
    EXPECT_EQ(file.size, unread[i].size) << file.rel_path;
  }
  ASSERT_NE(walked.sources[0].text, nullptr);
  EXPECT_EQ(*walked.sources[0].text, "k: v\n");
  EXPECT_EQ(walked.sources[0].size, 5u);
  EXPECT_EQ(document_paths(walked), (Paths{"notes.md"}));
}

TEST(WalkTest, RepositoryPathThroughALink) {
  TempDir repo;
  repo.write("pkg/a.py", "");
  TempDir holder;
  holder.link("repo", repo.path());
  // A link is accepted as the root itself, and paths stay relative to it. A missing root yields an
  // empty result.
  EXPECT_EQ(source_paths(walk_source_files((holder / "repo").string())), (Paths{"pkg/a.py"}));
  EXPECT_TRUE(walk_source_files((repo / "missing").string()).sources.empty());
}

}  // namespace
}  // namespace quarn_engine
