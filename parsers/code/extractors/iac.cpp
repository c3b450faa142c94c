#include "parsers/code/extractors/iac.h"

#include <optional>
#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::iac {

namespace {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_core::split_lines;
using quarn_core::trim_ws;
using quarn_core::trim_ws_start;

constexpr std::string_view kKubernetesKinds[] = {"Job",       "Secret",    "CronJob",    "Service",    "Ingress",
                                                 "DaemonSet", "ConfigMap", "Deployment", "ReplicaSet", "StatefulSet"};

// Keys of a compose service's own settings, never services themselves.
constexpr std::string_view kComposeKeys[] = {
    "image",   "build",   "ports",   "labels",   "deploy",   "version",    "volumes",     "configs",    "secrets",
    "command", "restart", "logging", "services", "networks", "depends_on", "environment", "healthcheck"};

constexpr std::size_t kMaxServiceKeyBytes = 128;

// The resources of one file: each made once, with its DEFINES edge right after it.
class Resources {
 public:
  Resources(NodeId file_id, RepoId repo) : out_(file_id, repo) {}

  NodeId add(std::string_view kind, std::string_view name) {
    std::string resource = qname(kind, name);
    const NodeId resource_id = out_.id_of(node_kind::INFRA_RESOURCE, resource);
    if (out_.made(resource_id)) return resource_id;
    out_.add({.kind = node_kind::INFRA_RESOURCE, .name = std::string(name), .qname = std::move(resource)});
    out_.link(resource_id, edge_category::DEFINES);
    return resource_id;
  }

  // The image a user runs or builds on, by its short name; nothing when the short name is empty.
  void reference_image(NodeId user, std::string_view image) {
    const std::string_view name = image_basename(image);
    if (name.empty()) return;
    const NodeId image_id = add("image", name);
    out_.link(user, image_id, edge_category::INFRA_REFERENCES);
  }

  IacNodes take() && { return std::move(out_).take(); }

 private:
  static std::string qname(std::string_view kind, std::string_view name) {
    std::string qname = "infra:";
    qname += kind;
    qname += ':';
    qname += name;
    return qname;
  }

  OutputBuilder out_;
};

// A value as written after its key: trimmed, without the quotes around it.
std::string_view cleaned(std::string_view value) { return quarn_core::trim_chars(trim_ws(value), "\"'"); }

// The bytes of a line's leading white space.
std::size_t indentation(std::string_view line) { return line.size() - trim_ws_start(line).size(); }

// The cleaned value of `key` when the text starts with it.
std::optional<std::string_view> value_of(std::string_view text, std::string_view key) {
  if (!text.starts_with(key)) return std::nullopt;
  return cleaned(text.substr(key.size()));
}

// The first "kind:" line naming a Kubernetes kind.
std::optional<std::string_view> kubernetes_kind(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    const auto kind = value_of(trim_ws_start(line), "kind:");
    if (kind && quarn_core::is_one_of(*kind, kKubernetesKinds)) return kind;
  }
  return std::nullopt;
}

// The first non-empty "name:" indented under a "metadata:" line.
std::optional<std::string_view> metadata_name(const std::vector<std::string_view>& lines) {
  bool in_metadata = false;
  std::size_t metadata_indentation = 0;
  for (std::string_view line : lines) {
    const std::string_view text = trim_ws(line);
    if (text.starts_with("metadata:")) {
      in_metadata = true;
      metadata_indentation = indentation(line);
    } else if (in_metadata && !text.empty()) {
      if (indentation(line) <= metadata_indentation) {
        in_metadata = false;
      } else if (auto name = value_of(text, "name:"); name && !name->empty()) {
        return name;
      }
    }
  }
  return std::nullopt;
}

// The "image:" values of a document (container list items included), except templated ones.
std::vector<std::string_view> container_images(const std::vector<std::string_view>& lines) {
  std::vector<std::string_view> images;
  for (std::string_view line : lines) {
    std::string_view text = trim_ws_start(line);
    if (text.size() < 2) continue;
    if (text.starts_with("- ")) text.remove_prefix(2);
    const auto image = value_of(text, "image:");
    if (image && !image->empty() && image->front() != '{' && image->front() != '[') images.push_back(*image);
  }
  return images;
}

void read_kubernetes_document(std::string_view document, Resources& out) {
  const std::vector<std::string_view> lines = split_lines(document);
  const auto kind = kubernetes_kind(lines);
  if (!kind) return;
  const auto name = metadata_name(lines);
  if (!name) return;
  const NodeId resource = out.add(quarn_core::ascii_lower(*kind), *name);
  for (std::string_view image : container_images(lines)) out.reference_image(resource, image);
}

// Documents are separated by lines that start with "---"; the rest of such a line stays with the
// document after it.
void read_kubernetes(std::string_view text, Resources& out) {
  constexpr std::string_view kSeparator = "\n---";
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(kSeparator, start), text.size());
    const std::string_view document = scan::strip_repeated_prefix(text.substr(start, end - start), "\n");
    if (!document.empty()) read_kubernetes_document(document, out);
    start = end + kSeparator.size();
  }
}

bool is_service_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxServiceKeyBytes || quarn_core::is_one_of(key, kComposeKeys)) return false;
  for (char c : key) {
    if (!scan::is_word_byte(c) && c != '-') return false;
  }
  return true;
}

// The services under each "services:" line and the images they run. Services are the keys at the
// indentation of the first one; a line back at the indentation of "services:" ends the block.
void read_compose(std::string_view text, Resources& out) {
  bool in_services = false;
  std::size_t services_indentation = 0;
  std::optional<std::size_t> service_indentation;
  std::optional<NodeId> service;
  for (std::string_view line : split_lines(text)) {
    const std::string_view trimmed = trim_ws(line);
    const std::size_t indent = indentation(line);
    if (!in_services) {
      if (trimmed == "services:") {
        in_services = true;
        services_indentation = indent;
      }
      continue;
    }
    if (trimmed.empty()) continue;
    if (indent <= services_indentation) {
      in_services = false;
      continue;
    }
    if (trimmed.ends_with(':') && (!service_indentation || *service_indentation == indent)) {
      const std::string_view key = trimmed.substr(0, trimmed.size() - 1);
      if (is_service_key(key)) {
        service = out.add("service", key);
        service_indentation = indent;
        continue;
      }
    }
    const auto image = value_of(trimmed, "image:");
    if (service && image && !image->empty() && image->front() != '$') out.reference_image(*service, *image);
  }
}

// The first image word of the first FROM line (flags such as "--platform=..." passed over); none
// without a FROM line, empty when the line names no image.
std::optional<std::string_view> base_image(std::string_view text) {
  constexpr std::string_view kFrom = "FROM ";
  for (std::string_view line : split_lines(text)) {
    line = trim_ws_start(line);
    line = trim_ws(line.substr(0, line.find('#')));
    if (line.size() < kFrom.size() || quarn_core::ascii_upper(line.substr(0, kFrom.size())) != kFrom) continue;
    for (std::string_view word : quarn_core::split_ws(line.substr(kFrom.size()))) {
      if (!word.starts_with("--")) return word;
    }
    return std::string_view();
  }
  return std::nullopt;
}

// The image a container-build file makes: its directory's name, else the name its file name gives.
std::string built_image_name(std::string_view rel_path) {
  const std::string path = quarn_core::replace_all(rel_path, "\\", "/");
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    const std::string_view parent = quarn_core::after_last_of(std::string_view(path).substr(0, slash), "/");
    if (!parent.empty() && parent != ".") return std::string(parent);
  }
  const std::string file_name = quarn_core::ascii_lower(quarn_core::after_last_of(path, "/"));
  constexpr std::string_view kSuffix = ".dockerfile";
  constexpr std::string_view kPrefix = "dockerfile.";
  if (file_name.ends_with(kSuffix)) return file_name.substr(0, file_name.size() - kSuffix.size());
  if (file_name.starts_with(kPrefix)) return file_name.substr(kPrefix.size());
  return "image";
}

}  // namespace

std::string_view image_basename(std::string_view image) {
  return quarn_core::after_last_of(image.substr(0, image.find(':')), "/");
}

IacNodes extract_yaml(std::string_view text, NodeId file_id, RepoId repo) {
  Resources out(file_id, repo);
  read_kubernetes(text, out);
  read_compose(text, out);
  return std::move(out).take();
}

IacNodes extract_dockerfile(std::string_view text, std::string_view rel_path, NodeId file_id, RepoId repo) {
  const std::string name = built_image_name(rel_path);
  if (name.empty()) return {};
  Resources out(file_id, repo);
  const NodeId built = out.add("image", name);
  const auto base = base_image(text);
  if (base && image_basename(*base) != name) out.reference_image(built, *base);
  return std::move(out).take();
}

}  // namespace quarn_code_extractors::iac
