/*
 * Checks how scheduled jobs are found in workflow files, Kubernetes manifests, Node code, Celery
 * beat tables and @Scheduled annotations. The small text rules are tested first, because the job
 * tests build on what they accept as a schedule, a handler or a task. Whole texts then pass
 * through expect_jobs to jobs, which checks each node and its edge and returns the qname joined
 * with the JSON cell. The last tests cover the order of the rules, repeated jobs and the time
 * taken on large repetitive input.
 */
#include "parsers/code/extractors/cron.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::cron {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;
using Opt = std::optional<std::string_view>;

// The task named in the whole window.
Opt task_in(std::string_view window) {
  // The second argument is the position before which the task is looked for; passing the window's
  // size makes the whole window count.
  quarn_scan::LineLiterals literals(window);
  return celery_task_in(literals, window.size());
}

// Each job as "qname | cell", after checking nodes, names and the one SCHEDULES edge per job.
Lines jobs(std::string_view text, std::string_view rel_path = "src/app.py") {
  const NodesEdgesOut out = extract_cron_nodes(text, rel_path, kFile, kRepo);
  testing::expect_well_formed(out, quarn_code_domain::node_kind::CRON_JOB);
  EXPECT_EQ(out.edges.size(), out.nodes.size());
  Lines found;
  for (std::size_t i = 0; i < out.nodes.size(); ++i) {
    const Node& node = out.nodes[i];
    const quarn_code_domain::NavEntry* entry = testing::recorded(out.nav, node.id);
    if (entry == nullptr) continue;
    const std::string& qname = *entry->qname();
    // The recorded name is the schedule alone, while the qname adds the target after it. Two jobs
    // on one schedule therefore share a name but stay separate nodes.
    EXPECT_TRUE(qname.starts_with("cron:" + *entry->name() + ":")) << qname;
    EXPECT_EQ(node.confidence, Confidence::Medium);
    if (i < out.edges.size()) {
      EXPECT_EQ(out.edges[i], (Edge{kFile, node.id, quarn_code_domain::edge_category::SCHEDULES, Confidence::Medium}));
    }
    EXPECT_EQ(node.cells.size(), 1u);
    // The EXPECT above reports a wrong count but does not stop, so this keeps cells[0] from being
    // read on an empty list.
    if (node.cells.size() != 1) continue;
    EXPECT_EQ(node.cells[0].kind, quarn_code_domain::cell_type::CODE);
    found.push_back(qname + " | " + testing::cell_texts(node)[0]);
  }
  return found;
}

// The path matters only to the workflow rule, so the other cases leave it at a plain source file.
struct Case {
  std::string text;
  Lines expected;
  std::string rel_path = "src/app.py";
};

void expect_jobs(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(jobs(c.text, c.rel_path), c.expected) << c.rel_path << ": " << c.text;
}

TEST(CronTest, TextRules) {
  // A quoted value ends at the next quote of its kind and may be empty, giving "" rather than
  // nothing. An unquoted one ends at the line break or at a comment and is trimmed; if nothing is
  // left there is no value.
  const std::pair<std::string, Opt> yaml[] = {
      {"  '0 3 * * *'", "0 3 * * *"}, {"\"a\\\"b\"", "a\\"},  // no escapes in YAML quotes here
      {" 0 3 * * * # every night", "0 3 * * *"}, {" x\ny", "x"}, {"''", ""},
      {"   ", std::nullopt}, {"'open", std::nullopt}, {" # only", std::nullopt},
  };
  for (const auto& [text, expected] : yaml) EXPECT_EQ(first_yaml_string(text), expected) << text;

  // Five to seven fields pass: the second entry has seven, while the ones with four and eight
  // fail. The third shows the separators at work, since tab, line feed, no-break space and blank
  // split it into 0, 3, *, *, * for five fields. Nicknames such as @daily, interpolations and
  // letters outside ASCII are refused.
  const std::pair<std::string, bool> crons[] = {
      {"0 3 * * *", true},          {"*/5 1-2 ? JAN MON-FRI 2024 L#3", true},
      {"0\t3\n*\xC2\xA0* *", true},  // any white space separates, a no-break space included
      {"1 2 3 4 5 6 7 8", false},   {"1 2 3 4", false}, {"@daily", false},
      {"0 0 * * * ${x}", false},     {"0 3 * * \xC3\xA9", false}, {"", false},
  };
  for (const auto& [text, expected] : crons) EXPECT_EQ(looks_like_cron_expr(text), expected) << text;

  // A name, dotted or not, is the target itself. An inline function or an object has no name and
  // reads as "anon", while a string or empty text gives no handler at all.
  const std::pair<std::string, Opt> handlers[] = {
      {"  nightlyReport)", "nightlyReport"}, {" jobs.cleanup", "jobs.cleanup"}, {" () => {}", "anon"},
      {"{ x }", "anon"}, {" 'str'", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [text, expected] : handlers) EXPECT_EQ(handler_identifier(text), expected) << text;

  const std::string x255(255, 'x');
  // Commas and line breaks inside brackets belong to the expression; outside them a comma, or a
  // closing bracket that was never opened, ends it. So " 'a'])" yields only 'a'. The limit is 255
  // bytes after trimming: x255 passes, and one more x gives nothing.
  const std::pair<std::string, Opt> schedules[] = {
      {" crontab(minute=0, hour='*/3'),\n", "crontab(minute=0, hour='*/3')"},
      {" 30.0}", "30.0"},
      {" crontab(\n  minute=0,\n  hour=3),", "crontab(\n  minute=0,\n  hour=3)"},
      {" 'a'])", "'a'"},
      {" " + x255 + ",", x255},
      {" " + x255 + "x", std::nullopt},
      {" x" + std::string(300, ' ') + ",", "x"},  // trailing white space does not count
      {" ,", std::nullopt},
      {"\n", std::nullopt},
  };
  for (const auto& [text, expected] : schedules) EXPECT_EQ(celery_schedule_expr(text), expected) << text;

  EXPECT_EQ(task_in("{'task': 'reports.send', "), Opt("reports.send"));
  // With several tasks in the window the last one wins, as it stands nearest to the schedule that
  // follows.
  EXPECT_EQ(task_in("'task': 'a', 'task': 'b', "), Opt("b"));
  EXPECT_EQ(task_in("{\"task\": \"x\", "), Opt("x"));
  EXPECT_EQ(task_in("'task': x"), std::nullopt);
}

TEST(CronTest, WorkflowTriggers) {
  // The target is the file's base name, so nightly.yml gives nightly. The path must hold
  // .github/workflows, with either kind of slash, and end in .yml or .yaml. In the second case the
  // quoted and the unquoted form give one job each, in text order.
  expect_jobs({
      {"on:\n  schedule:\n    - cron: '0 3 * * *'\n",
       {R"j(cron:0 3 * * *:nightly | {"schedule":"0 3 * * *","target":"nightly","source":"github_actions"})j"},
       ".github/workflows/nightly.yml"},
      {"- cron: \"0 3 * * *\"\ncron: 0 4 * * * # every night\n",
       {R"j(cron:0 3 * * *:nightly | {"schedule":"0 3 * * *","target":"nightly","source":"github_actions"})j",
        R"j(cron:0 4 * * *:nightly | {"schedule":"0 4 * * *","target":"nightly","source":"github_actions"})j"},
       "ci\\.github\\workflows\\nightly.yaml"},
      {"- cron: '0 3 * * *'", {}, "workflows/nightly.yml"},
      {"- cron: '0 3 * * *'", {}, ".github/workflows/nightly.json"},
      {"- cron: '@daily'", {}, ".github/workflows/nightly.yml"},
  });
}

TEST(CronTest, KubernetesCronJobs) {
  // No command is given here, so the target comes from the image: team/backup:1.2 loses its path
  // and tag and leaves backup. Later cases append lines to this text, so it must end with a line
  // break.
  const std::string manifest =
      "apiVersion: batch/v1\nkind: CronJob\nspec:\n  schedule: \"*/5 * * * *\"\n  jobTemplate:\n    spec:\n"
      "      containers:\n        - name: b\n          image: team/backup:1.2\n";
  // An inline command list takes precedence over the image, and its first entry is cut to the base
  // name, so /usr/bin/cleanup.sh gives cleanup.sh. With two documents in one text the case expects
  // a single job, built from the last one. An image that is only a tag leaves no name and falls
  // back to anon.
  expect_jobs({
      {manifest, {R"j(cron:*/5 * * * *:backup | {"schedule":"*/5 * * * *","target":"backup","source":"k8s_cronjob"})j"}},
      {manifest + "          command: [\"/usr/bin/cleanup.sh\", \"--all\"]\n",
       {R"j(cron:*/5 * * * *:cleanup.sh | {"schedule":"*/5 * * * *","target":"cleanup.sh","source":"k8s_cronjob"})j"}},
      {manifest + "          command:\n            - /bin/x\n",  // a block-style list is not read
       {R"j(cron:*/5 * * * *:backup | {"schedule":"*/5 * * * *","target":"backup","source":"k8s_cronjob"})j"}},
      {"kind: CronJob\nschedule: '0 1 * * *'\nimage: a/one\n---\nkind: CronJob\nschedule: '0 2 * * *'\nimage: b/two:3\n",
       {R"j(cron:0 2 * * *:two | {"schedule":"0 2 * * *","target":"two","source":"k8s_cronjob"})j"}},
      {"kind: CronJob\nschedule: '0 1 * * *'\nimage: ':tag'\n",
       {R"j(cron:0 1 * * *:anon | {"schedule":"0 1 * * *","target":"anon","source":"k8s_cronjob"})j"}},
      {"kind: Job\nschedule: '0 1 * * *'\n", {}},
      {"kind: CronJob\nschedule: '@hourly'\n", {}},
  });
}

TEST(CronTest, NodeCronJobs) {
  // The handler is read from what follows the schedule string. That is why onTick gives sync.run
  // when it stands after cronTime but anon when it stands before it. A call without a second
  // argument still makes a job, with anon as its target.
  expect_jobs({
      {"cron.schedule('*/10 * * * *', () => {})",
       {R"j(cron:*/10 * * * *:anon | {"schedule":"*/10 * * * *","target":"anon","source":"node_cron"})j"}},
      {"cron.schedule(\"0 0 * * *\", nightlyReport)\ncron.schedule(\"0 0 * * *\", jobs.cleanup)",
       {R"j(cron:0 0 * * *:nightlyReport | {"schedule":"0 0 * * *","target":"nightlyReport","source":"node_cron"})j",
        R"j(cron:0 0 * * *:jobs.cleanup | {"schedule":"0 0 * * *","target":"jobs.cleanup","source":"node_cron"})j"}},
      {"cron.schedule('0 0 * * *')",
       {R"j(cron:0 0 * * *:anon | {"schedule":"0 0 * * *","target":"anon","source":"node_cron"})j"}},
      {"cron.schedule('@hourly', f)", {}},
      {"new CronJob({ cronTime: '0 */2 * * *', onTick: sync.run })",
       {R"j(cron:0 */2 * * *:sync.run | {"schedule":"0 */2 * * *","target":"sync.run","source":"node_cron"})j"}},
      {"new CronJob({ onTick: sync.run, cronTime: '0 */2 * * *' })",
       {R"j(cron:0 */2 * * *:anon | {"schedule":"0 */2 * * *","target":"anon","source":"node_cron"})j"}},
  });
}

TEST(CronTest, CeleryBeatEntries) {
  // The expected texts use R"j(...)j" because a schedule such as crontab(...) puts a bracket right
  // before a quote in the cell, and that pair would end a plain raw string. Inside them \n is a
  // backslash and an n, the escaped form the cell holds. The task is looked for only in the text
  // before the schedule.
  expect_jobs({
      {"'send': {'task': 'reports.send', 'schedule': crontab(minute=0, hour='*/3'),}",
       {R"j(cron:crontab(minute=0, hour='*/3'):reports.send | {"schedule":"crontab(minute=0, hour='*/3')","target":"reports.send","source":"celery_beat"})j"}},
      {"{\"schedule\": 30.0}", {R"j(cron:30.0:anon | {"schedule":"30.0","target":"anon","source":"celery_beat"})j"}},
      // A schedule over several lines keeps its line feeds in the qname; its cell escapes them.
      {"'task': 'a.b',\n'schedule': crontab(\n    minute=0,\n    hour=3),\n",
       {"cron:crontab(\n    minute=0,\n    hour=3):a.b | "
        R"j({"schedule":"crontab(\n    minute=0,\n    hour=3)","target":"a.b","source":"celery_beat"})j"}},
      {"'task': 'say\"hi', 'schedule': 5,",
       {R"j(cron:5:say"hi | {"schedule":"5","target":"say\"hi","source":"celery_beat"})j"}},
      {"'task': 'far'," + std::string(256, ' ') + "'schedule': 5,",  // the task lies before the window
       {R"j(cron:5:anon | {"schedule":"5","target":"anon","source":"celery_beat"})j"}},
      {"'schedule': ,\n'schedule': " + std::string(256, 'x'), {}},
      // A key whose quote lies inside a string is text: a table of markers holds no job.
      {"constexpr std::string_view kKeys[] = {\"'schedule':\", \"\\\"schedule\\\":\"};", {}},
      // The task is one string literal of its line, else none.
      {"m = [\"'task': '\", \"'x'\"]\nbeat = {'schedule': 5}",
       {R"j(cron:5:anon | {"schedule":"5","target":"anon","source":"celery_beat"})j"}},
  });
}

TEST(CronTest, ScheduledAnnotations) {
  // The target is the first name followed by an opening bracket after the annotation ends, so
  // another annotation with arguments in between, like @Lock("x"), is taken instead of the method.
  // The bracket inside "a)b" does not end the annotation. An annotation that is never closed keeps
  // its schedule but has no method to name, hence anon.
  expect_jobs({
      {"@Scheduled(cron = \"0 0 2 * * *\")\npublic void purge() {",
       {R"j(cron:0 0 2 * * *:purge | {"schedule":"0 0 2 * * *","target":"purge","source":"scheduled_annot"})j"}},
      {"@Scheduled(cron = \"0 0 2 * * *\")\n@Lock(\"x\") public void purge()",
       {R"j(cron:0 0 2 * * *:Lock | {"schedule":"0 0 2 * * *","target":"Lock","source":"scheduled_annot"})j"}},
      {"@Scheduled(cron = \"0 0 3 * * *\", zone = \"a)b\")\nvoid run () {",
       {R"j(cron:0 0 3 * * *:run | {"schedule":"0 0 3 * * *","target":"run","source":"scheduled_annot"})j"}},
      {"@Scheduled(cron = \"0 0 4 * * *\"",
       {R"j(cron:0 0 4 * * *:anon | {"schedule":"0 0 4 * * *","target":"anon","source":"scheduled_annot"})j"}},
      {"@Scheduled(fixedRate = 5000)\nvoid a() {}\n@Scheduled(cron = \"${jobs.cron}\")\nvoid b() {}", {}},
  });
}

TEST(CronTest, RulesInOrderAndRepeatsOnce) {
  // Jobs are grouped by rule, not by place in the text: the manifest's job comes first although
  // its lines stand after the annotation and the Celery entry. The annotation appears twice with
  // the same schedule and method, so it gives one job.
  expect_jobs({
      {"@Scheduled(cron=\"0 0 2 * * *\") void x() {}\n'schedule': 5\nkind: CronJob\nschedule: '0 1 * * *'\n"
       "@Scheduled(cron=\"0 0 2 * * *\") void x() {}",
       {R"j(cron:0 1 * * *:anon | {"schedule":"0 1 * * *","target":"anon","source":"k8s_cronjob"})j",
        R"j(cron:5:anon | {"schedule":"5","target":"anon","source":"celery_beat"})j",
        R"j(cron:0 0 2 * * *:x | {"schedule":"0 0 2 * * *","target":"x","source":"scheduled_annot"})j"}},
      {"no schedule here", {}},
  });
}

TEST(CronTest, HostileTextsFinish) {
  std::vector<std::string> texts = testing::hostile_texts(
      {"cron.schedule(\"", "cron.schedule(\\\"", "cronTime: '", "'schedule': (", "'schedule': x ", "\"schedule\":\n",
       "@Scheduled(", "@Scheduled(cron=\"0 0 * * *\")", "- cron: '", "'task': '", "kind: CronJob\n"});
  // Many markers before one string of schedule bytes that is no schedule.
  for (std::string_view marker : {"cron.schedule(", "cronTime:"}) {
    // The string holds 1,048,576 digits after 50,000 markers. Scanning it anew for each marker
    // would take about 52 billion byte steps, so this case fails on time unless that work is
    // shared. The digits form a single field and so no schedule.
    std::string text;
    for (int i = 0; i < 50000; ++i) text += marker;
    texts.push_back(text + "'" + std::string(1 << 20, '1') + "', f");
  }
  testing::expect_finishes_in_time([&] {
    // The workflow path lets the "- cron:" rule run on these texts as well; under the default path
    // it would be skipped.
    for (const std::string& text : texts) {
      // A repeated marker gives each distinct job once: a schedule window can start at only so many
      // places of the repeat.
      EXPECT_LE(jobs(text, ".github/workflows/a.yml").size(), 32u) << text.substr(0, 40);
    }
  });
}

}  // namespace
}  // namespace quarn_code_extractors::cron
