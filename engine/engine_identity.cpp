/*
 * Asks dladdr which loaded file holds this very function, then joins that file's stat fields with
 * colons; if either call fails there is no identity.
 */
#include "engine/engine_identity.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace quarn_engine {

std::optional<std::string> engine_file_identity() {
  Dl_info info{};
  // Unlike stat, dladdr returns zero on failure.
  if (::dladdr(reinterpret_cast<const void*>(&engine_file_identity), &info) == 0 || info.dli_fname == nullptr) {
    return std::nullopt;
  }
  struct stat st;
  if (::stat(info.dli_fname, &st) != 0) return std::nullopt;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace quarn_engine
