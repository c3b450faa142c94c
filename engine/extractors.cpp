#include "engine/extractors.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engine/file_paths.h"
#include "engine/language_registry.h"
#include "engine/synthetic.h"
#include "parsers/code/extractors/angular.h"
#include "parsers/code/extractors/cli.h"
#include "parsers/code/extractors/config.h"
#include "parsers/code/extractors/cron.h"
#include "parsers/code/extractors/data_entities.h"
#include "parsers/code/extractors/data_sources.h"
#include "parsers/code/extractors/eventbus.h"
#include "parsers/code/extractors/graphql.h"
#include "parsers/code/extractors/grpc.h"
#include "parsers/code/extractors/iac.h"
#include "parsers/code/extractors/packages.h"
#include "parsers/code/extractors/queues.h"
#include "parsers/code/extractors/react.h"
#include "parsers/code/common/scan/markers.h"
#include "parsers/code/common/scan/text_shape.h"
#include "parsers/code/extractors/services.h"
#include "parsers/code/extractors/ts_routes.h"
#include "parsers/code/extractors/vue.h"
#include "parsers/code/extractors/websocket.h"

namespace quarn_engine {

namespace {

namespace extractors = quarn_code_extractors;

// The text every extractor reads: a byte-order mark at the start of a file is not part of its first
// line.
std::string_view text_of(const ScannedFile& file) { return quarn_scan::without_bom(file.text); }

// An extractor's NodesOut or NodesEdgesOut as the per-file loop takes it.
template <class Out>
ExtractorOutput output_of(Out&& out) {
  ExtractorOutput result{std::move(out.nodes), {}, std::move(out.nav)};
  if constexpr (requires { out.edges; }) result.edges = std::move(out.edges);
  return result;
}

// Adapters from a table row to an extractor, one per argument list.

// (text, rel_path, file_id, repo), as a code row or a file row.
template <auto Extract, class... Unread>
ExtractorOutput with_path(const ScannedFile& file, const Unread&...) {
  return output_of(Extract(text_of(file), file.rel_path, file.file_id, file.repo));
}

// (text, file_id, repo), as a code row (which does not read the navigation merged so far) or a file
// row.
template <auto Extract, class... Unread>
ExtractorOutput text_only(const ScannedFile& file, const Unread&...) {
  return output_of(Extract(text_of(file), file.file_id, file.repo));
}

// The file's module qname as its navigation so far records it; empty when it records none.
std::string_view module_qname_of(const ScannedFile& file, const CodeNav& so_far) {
  const std::string* qname = so_far.qname(file.file_id);
  return qname == nullptr ? std::string_view() : std::string_view(*qname);
}

// (text, module qname, file_id, repo)
template <auto Extract>
ExtractorOutput with_module(const ScannedFile& file, const CodeNav& so_far) {
  return output_of(Extract(text_of(file), module_qname_of(file, so_far), file.file_id, file.repo));
}

// (text, rel_path, module qname, file_id, repo)
template <auto Extract>
ExtractorOutput with_path_and_module(const ScannedFile& file, const CodeNav& so_far) {
  return output_of(Extract(text_of(file), file.rel_path, module_qname_of(file, so_far), file.file_id, file.repo));
}

// (text, language key, the file's navigation so far, repo)
template <auto Extract>
ExtractorOutput with_language_and_nav(const ScannedFile& file, const CodeNav& so_far) {
  return output_of(Extract(text_of(file), file.language, so_far, file.repo));
}

bool every_language(std::string_view) { return true; }

// TypeScript and JavaScript files, and the files of one framework's own key.
bool typescript_or_react(std::string_view language) { return language == "typescript" || language == "react"; }
bool typescript_or_angular(std::string_view language) { return language == "typescript" || language == "angular"; }
bool typescript_or_vue(std::string_view language) { return language == "typescript" || language == "vue"; }

// The TypeScript family: the keys whose parses join the "typescript" graph.
bool typescript_family(std::string_view language) {
  const LanguageRow* row = find_language(language);
  return row != nullptr && row->group == "typescript";
}

// A scan of a code file's text in every language, which reads the code alone: what a comment
// shows ("emitter.emit('saved')", "ENV['TZ']", a licence's "Redistribution") is no statement the
// code runs.
CodeExtractor code_scan(std::string_view name, ExtractorOutput (*run)(const ScannedFile&, const CodeNav&)) {
  return {.name = name, .applies_to = every_language, .run = run, .code_alone = true};
}

// Each table lists its extractors in the order they run; a table still empty leaves the files it
// concerns with only what their front end (if any) records.

// Code files: queue consumers and producers, command-line definitions and invocations, WebSocket
// handlers and clients, event emitters and handlers, GraphQL operations and resolvers, gRPC
// clients, data sources, data entities, scheduled jobs, configuration reads, then the TypeScript
// family's server routes, React, Angular and Vue declarations, and services last.
const std::vector<CodeExtractor> kCodeExtractors = {
    code_scan("queue_consumers", text_only<extractors::queues::extract_queue_consumer_nodes>),
    code_scan("queue_producers", text_only<extractors::queues::extract_queue_producer_nodes>),
    code_scan("cli_commands", text_only<extractors::cli::extract_cli_command_nodes>),
    code_scan("cli_invocations", text_only<extractors::cli::extract_cli_invocation_nodes>),
    code_scan("ws_handlers", text_only<extractors::websocket::extract_ws_handler_nodes>),
    code_scan("ws_clients", text_only<extractors::websocket::extract_ws_client_nodes>),
    code_scan("event_emitters", text_only<extractors::eventbus::extract_event_emitter_nodes>),
    code_scan("event_handlers", text_only<extractors::eventbus::extract_event_handler_nodes>),
    code_scan("graphql_operations", text_only<extractors::graphql::extract_graphql_operation_nodes>),
    code_scan("graphql_resolvers", text_only<extractors::graphql::extract_graphql_resolver_nodes>),
    code_scan("grpc_clients", text_only<extractors::grpc::extract_grpc_client_nodes>),
    code_scan("data_sources", text_only<extractors::data_sources::extract_data_source_nodes>),
    code_scan("data_entities", text_only<extractors::data_entities::extract_data_entity_nodes>),
    code_scan("cron", with_path<extractors::cron::extract_cron_nodes>),
    code_scan("config_reads", text_only<extractors::config::extract_config_reads>),
    {"ts_routes", typescript_family, with_path<extractors::ts_routes::extract_ts_backend_routes>},
    {"react", typescript_or_react, with_module<extractors::react::extract_react_nodes>},
    {"angular", typescript_or_angular, with_module<extractors::angular::extract_angular_nodes>},
    {"vue", typescript_or_vue, with_path_and_module<extractors::vue::extract_vue_nodes>},
    {"services", every_language, with_language_and_nav<extractors::services::extract_service_nodes>},
};

// YAML: scheduled jobs, environment definitions, infrastructure resources.
const std::vector<FileExtractor> kYamlExtractors = {
    {"cron", with_path<extractors::cron::extract_cron_nodes>},
    {"yaml_env", text_only<extractors::config::extract_yaml_env_defs>},
    {"infrastructure", text_only<extractors::iac::extract_yaml>},
};
// Container-build files: environment definitions, infrastructure resources.
const std::vector<FileExtractor> kDockerfileExtractors = {
    {"dockerfile_env", text_only<extractors::config::extract_dockerfile_defs>},
    {"infrastructure", with_path<extractors::iac::extract_dockerfile>},
};
// Package manifests: declared dependencies.
const std::vector<FileExtractor> kManifestExtractors = {
    {"packages", with_path<extractors::packages::extract_for_path>},
};
// Environment files: configuration keys.
const std::vector<FileExtractor> kDotenvExtractors = {
    {"dotenv", text_only<extractors::config::extract_dotenv_defs>},
};
// Protocol-buffer files: gRPC services.
const std::vector<FileExtractor> kProtoExtractors = {
    {"grpc_services", text_only<extractors::grpc::extract_grpc_service_nodes>},
};

const SyntheticKind kSyntheticKinds[] = {
    {"yaml", is_yaml_path, kYamlExtractors},
    {"dockerfile", is_dockerfile_path, kDockerfileExtractors},
    {"manifest", is_manifest_path, kManifestExtractors},
    {"dotenv", is_dotenv_path, kDotenvExtractors},
};

// The text with the bytes of its comments turned to spaces, line feeds kept: every other byte stays at
// its offset. Empty when there are no comments (the extractors then read the text itself).
std::string without_comments(std::string_view text, std::span<const quarn_ts::ByteSpan> comments) {
  if (comments.empty()) return {};
  std::string code(text);
  for (const quarn_ts::ByteSpan& comment : comments) {
    const std::size_t end = std::min<std::size_t>(comment.end, code.size());
    for (std::size_t at = comment.begin; at < end; ++at) {
      if (code[at] != '\n') code[at] = ' ';
    }
  }
  return code;
}

}  // namespace

std::span<const SyntheticKind> synthetic_kinds() { return kSyntheticKinds; }

std::span<const CodeExtractor> code_extractors() { return kCodeExtractors; }

void absorb(quarn_code_domain::FileParse& parse, ExtractorOutput&& output) {
  move_append(parse.nodes, std::move(output.nodes));
  move_append(parse.edges, std::move(output.edges));
  parse.nav.merge(std::move(output.nav));
}

bool WholeTextFindings::any() const {
  return std::ranges::any_of(outputs, [](const ExtractorOutput& output) { return !output.nodes.empty(); });
}

WholeTextFindings find_in_whole_text(const ScannedFile& file) {
  const CodeNav none;
  WholeTextFindings findings;
  for (const CodeExtractor& extractor : kCodeExtractors) {
    if (extractor.code_alone && extractor.applies_to(file.language)) findings.outputs.push_back(extractor.run(file, none));
  }
  return findings;
}

void run_code_extractors(const ScannedFile& file, quarn_code_domain::FileParse& parse,
                         std::span<const quarn_ts::ByteSpan> comments, WholeTextFindings* whole_text) {
  // Lets the extractors pass over absent markers; the caller's filter serves when it covers the text.
  std::optional<quarn_scan::TextTriples> triples;
  if (quarn_scan::TextTriples::covering(file.text) == nullptr) triples.emplace(file.text);
  const std::string code = without_comments(file.text, comments);
  ScannedFile code_alone = file;
  code_alone.text = code;
  std::size_t found = 0;  // the next of the whole text's findings
  for (const CodeExtractor& extractor : kCodeExtractors) {
    if (!extractor.applies_to(file.language)) continue;
    if (!extractor.code_alone) {
      absorb(parse, extractor.run(file, parse.nav));
    } else if (!comments.empty()) {
      absorb(parse, extractor.run(code_alone, parse.nav));
    } else if (whole_text != nullptr && found < whole_text->outputs.size()) {
      absorb(parse, std::move(whole_text->outputs[found++]));
    } else {
      absorb(parse, extractor.run(file, parse.nav));
    }
  }
}

std::span<const FileExtractor> proto_extractors() { return kProtoExtractors; }

}  // namespace quarn_engine
