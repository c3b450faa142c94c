#include "engine/extractors.h"

#include "engine/language.h"

namespace quarn_engine {

namespace {

// Each table below is filled as its framework extractors are built; until then it is empty and
// the files it concerns contribute only what their front end (if any) records.

// Code files: queue consumers and producers, command-line definitions and invocations, WebSocket
// handlers and clients, event emitters and handlers, GraphQL operations and resolvers, gRPC
// clients, data sources, data entities, scheduled jobs, configuration reads, then the TypeScript
// family's server routes, React, Angular and Vue declarations, and services last.
const std::vector<CodeExtractor> kCodeExtractors = {};

// YAML: scheduled jobs, environment definitions, infrastructure resources.
const std::vector<FileExtractor> kYamlExtractors = {};
// Container-build files: environment definitions, infrastructure resources.
const std::vector<FileExtractor> kDockerfileExtractors = {};
// Package manifests: declared dependencies.
const std::vector<FileExtractor> kManifestExtractors = {};
// Environment files: configuration keys.
const std::vector<FileExtractor> kDotenvExtractors = {};
// Protocol-buffer files: gRPC services.
const std::vector<FileExtractor> kProtoExtractors = {};

const SyntheticKind kSyntheticKinds[] = {
    {"yaml", is_yaml_path, kYamlExtractors},
    {"dockerfile", is_dockerfile_path, kDockerfileExtractors},
    {"manifest", is_manifest_path, kManifestExtractors},
    {"dotenv", is_dotenv_path, kDotenvExtractors},
};

}  // namespace

std::span<const SyntheticKind> synthetic_kinds() { return kSyntheticKinds; }

std::span<const CodeExtractor> code_extractors() { return kCodeExtractors; }

std::span<const FileExtractor> proto_extractors() { return kProtoExtractors; }

}  // namespace quarn_engine
