#pragma once
// Qualified names are segments joined by "::". These helpers cut and join them without allocating
// more than the result needs.

#include <string>
#include <string_view>
#include <vector>

namespace quarn_code_domain {

inline constexpr std::string_view kQnameSeparator = "::";

// The text after the last "::"; the whole text when it holds none.
inline std::string_view last_qname_segment(std::string_view qname) {
  const std::size_t at = qname.rfind(kQnameSeparator);
  return at == std::string_view::npos ? qname : qname.substr(at + kQnameSeparator.size());
}

// The text before the last "::"; empty when the text holds none.
inline std::string_view parent_qname(std::string_view qname) {
  const std::size_t at = qname.rfind(kQnameSeparator);
  return at == std::string_view::npos ? std::string_view{} : qname.substr(0, at);
}

// The pieces between "::" separators, empty pieces included ("a::::b" gives a, "", b).
inline std::vector<std::string_view> split_qname(std::string_view qname) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = qname.find(kQnameSeparator, start);
    if (at == std::string_view::npos) break;
    segments.push_back(qname.substr(start, at - start));
    start = at + kQnameSeparator.size();
  }
  segments.push_back(qname.substr(start));
  return segments;
}

// `parent`::`name`.
inline std::string join_qname(std::string_view parent, std::string_view name) {
  std::string qname;
  qname.reserve(parent.size() + kQnameSeparator.size() + name.size());
  qname.append(parent).append(kQnameSeparator).append(name);
  return qname;
}

template <class Segment>
std::string join_qname(const std::vector<Segment>& segments) {
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined += kQnameSeparator;
    joined += segments[i];
  }
  return joined;
}

// A dotted or slashed module path as a qualified name: every `separator` becomes "::".
inline std::string module_path_to_qname(std::string_view path, char separator) {
  std::string qname;
  qname.reserve(path.size());
  for (char c : path) {
    if (c == separator) {
      qname += kQnameSeparator;
    } else {
      qname += c;
    }
  }
  return qname;
}

}  // namespace quarn_code_domain
