#include "parsers/code/extractors/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::cli {
namespace {

namespace node_kind = quarn_code_domain::node_kind;
using testing::kFile;
using testing::kRepo;
using Names = std::vector<std::string>;

// The qnames an extractor finds, each node checked: its kind, its confidence, and its simple name as
// the qname's text after `prefix`.
Names found(NodesOut (*extract)(std::string_view, NodeId, RepoId), std::string_view text, NodeKindId kind,
            Confidence confidence, std::string_view prefix) {
  const NodesOut out = extract(text, kFile, kRepo);
  testing::expect_well_formed(out, kind);
  for (const Node& node : out.nodes) {
    EXPECT_EQ(node.confidence, confidence);
    const quarn_code_domain::NavEntry* entry = testing::recorded(out.nav, node.id);
    if (entry == nullptr) continue;
    EXPECT_EQ(std::string(prefix) + *entry->name(), *entry->qname());
  }
  return testing::qnames(out);
}

Names commands(std::string_view text) {
  return found(extract_cli_command_nodes, text, node_kind::CLI_COMMAND, Confidence::Strong, "cli:");
}

Names invocations(std::string_view text) {
  return found(extract_cli_invocation_nodes, text, node_kind::CLI_INVOCATION, Confidence::Medium, "cli_invoke:");
}

TEST(CliTest, QuotedString) {
  const std::string longest(64, 'x');
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"'a b' rest", "a b"},
      {"\"it's\"", "it's"},
      {"\"a\\\"b\"", "a\\"},  // a backslash protects nothing
      {"'" + longest + "'", longest},
      {"'" + longest + "x'", std::nullopt},
      {"''", std::nullopt},
      {"'open", std::nullopt},
      {" 'lead'", std::nullopt},
      {"`tick`", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto found = extract_quoted(text);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, expected) << text;
  }
}

TEST(CliTest, CommandDefinitions) {
  const std::vector<std::pair<std::string, Names>> cases = {
      {"cmd := &cobra.Command{Use: \"serve [flags]\", Short: \"run\"}", {"cli:serve [flags]"}},
      // The cobra rule does not look past its line.
      {"var serveCmd = &cobra.Command{\n\tUse: \"serve\",\n}", {}},
      {"@click.command('hello')\ndef hello(): ...", {"cli:hello"}},
      {"@click.command()\ndef main(): ...", {}},
      {"@app.command('sync')\nprogram.command('build <dir>')", {"cli:sync", "cli:build <dir>"}},
      {"  #[command(name = \"tool\")]\n#[command(name=\"tool2\")]", {"cli:tool", "cli:tool2"}},
      {"#[command(about = \"x\", name = \"y\")]", {}},
      {"#[command(name)]", {}},
      // The same name on two lines is one command; a rule whose name was seen hands the line on.
      {"@click.command('a')\n@click.command('a')", {"cli:a"}},
      {"c := &cobra.Command{Use: \"a\"}\nc2 := &cobra.Command{Use: \"a\"}.command(\"b\")", {"cli:a", "cli:b"}},
      // One command per line: the first rule with a new name wins.
      {"@click.command('x') and root.command('y')", {"cli:x"}},
      {"@click.command(\t\"spaced\")", {"cli:spaced"}},
      // A marker written inside a string is followed by the quote that ends that string.
      {"constexpr std::string_view kMarkers[] = {\"cobra.Command\", \".command(\", \"#[command(name\"};", {}},
      {"// a \".command(\" call, a \"#[command(name\" attribute", {}},
      {"help = \"run x.command('sync') first\"", {"cli:sync"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(commands(text), expected) << text;

  const std::string longest(64, 'n');
  EXPECT_EQ(commands("x.command('" + longest + "')\nx.command('" + longest + "n')\nx.command('')"),
            Names{"cli:" + longest});
}

TEST(CliTest, ProcessInvocations) {
  const std::vector<std::pair<std::string, Names>> cases = {
      {"exec.Command(\"git\", \"status\")\nexec.Command(\"git\", \"log\")", {"cli_invoke:git"}},
      {"exec.Command(name, \"x\")\nexec.CommandContext(ctx, \"git\")\nsubprocess.run(['ls', '-l'])\n"
       "execSync(`ls`)",
       {}},
      {"os.system('make build')", {"cli_invoke:make build"}},
      {"load_filesystem('data')", {"cli_invoke:data"}},
      {"cmd := exec.Command(\n\t\t\"deploy\",\n)", {"cli_invoke:deploy"}},
      // Markers in table order, then text order.
      {"system('b')\nsubprocess.call(\"a\", shell=True)\nchild_process.spawn('c')\nCommand::new(\"d\")\n"
       "std::process::Command::new(\"e\")\nProcess.Start(\"f\")",
       {"cli_invoke:c", "cli_invoke:a", "cli_invoke:f", "cli_invoke:e", "cli_invoke:d", "cli_invoke:b"}},
      {"execSync('a')\nspawnSync(\"b\")\nsubprocess.Popen('c')\nchild_process.exec('d')\nchild_process.execFile('e')",
       {"cli_invoke:d", "cli_invoke:e", "cli_invoke:a", "cli_invoke:b", "cli_invoke:c"}},
      // A quoted text is one string literal, which never spans a line break; it must fit 64 bytes.
      {"os.system(\"a\nb\")", {}},
      {"constexpr std::string_view kCalls[] = {\"os.system(\", \"Process.Start(\"};", {}},
      {"os.system('" + std::string(65, 'x') + "')", {}},
      {"os.system(", {}},
      // A text is read past its interpolations; one opening with an interpolation names no program.
      {"system(\"#{ENV[\"EDITOR\"]} #{path}\")\nsystem(\"#{editor}\")", {}},
      {"system(\"git #{h[\"k\"]} x\")", {"cli_invoke:git #{h[\"k\"]} x"}},
      // Blanks alone are the separator a command line is joined with, no program.
      {"subprocess.Popen(' '.join(cmd))\nos.system(\" \t\".join(a))", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(invocations(text), expected) << text;
}

// An invocation and a command of the same text meet under names the CLI resolver pairs.
TEST(CliTest, InvocationAndCommandShareTheirText) {
  const std::string_view text = "exec.Command(\"deploy\")\ncmd := &cobra.Command{Use: \"deploy\"}\n";
  EXPECT_EQ(invocations(text), Names{"cli_invoke:deploy"});
  EXPECT_EQ(commands(text), Names{"cli:deploy"});
}

TEST(CliTest, HostileTextsFinish) {
  const std::vector<std::string> texts =
      testing::hostile_texts({"exec.Command(\"", "system('", "os.system(\"'", "cobra.Command Use: '", ".command(",
                              "#[command(name=", "\\'system('", "system(\"#{\""});
  testing::expect_finishes_in_time([&] {
    for (const std::string& text : texts) {
      // A repeated marker names one thing at most, once.
      EXPECT_LE(commands(text).size(), 1u) << text.substr(0, 40);
      EXPECT_LE(invocations(text).size(), 1u) << text.substr(0, 40);
    }
  });
}

}  // namespace
}  // namespace quarn_code_extractors::cli
