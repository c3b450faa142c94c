#pragma once
// Infrastructure resources of deployment descriptions, read line by line (no YAML parser): the kind
// and metadata name of each Kubernetes document and the images its containers run, the services of a
// compose file and their images, and the image a container-build file makes with the base image it
// starts from. Each is an INFRA_RESOURCE node "infra:{kind}:{name}" ("infra:deployment:web",
// "infra:service:db", "infra:image:nginx") with a DEFINES edge from the file; every use of an image
// adds an INFRA_REFERENCES edge from its user to the image. One name is one identity in every file of
// a repository, and repositories that name the same resource meet there.

#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::iac {

using IacNodes = NodesEdgesOut;

// A YAML text read twice: as Kubernetes documents (split at "\n---"), then as a compose file
// (the services under a "services:" line). Kubernetes resources come first.
IacNodes extract_yaml(std::string_view text, NodeId file_id, RepoId repo);

// A container-build file: the image it builds, named after its directory ("services/api/Dockerfile"
// builds "api") or its file name ("api.Dockerfile", "Dockerfile.prod", else "image"), and the image
// of its first FROM line, which the built one references. Flags before the image ("--platform=...")
// are not the image.
IacNodes extract_dockerfile(std::string_view text, std::string_view rel_path, NodeId file_id, RepoId repo);

// The short name of an image reference: the part before the first ':', after its last '/'
// ("library/nginx:1.25" gives "nginx"); possibly empty.
std::string_view image_basename(std::string_view image);

}  // namespace quarn_code_extractors::iac
