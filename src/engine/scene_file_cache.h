#pragma once
// Scene and template files as parsed, kept by path for the life of the cache. For a
// program that loads the same scenes over and over, such as a verifier that replays
// each run from a fresh launch: each file is read and parsed once. Nothing is read
// again, so it suits assets that do not change under the program.
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/json_doc.h"

namespace zt {

class SceneFileCache {
 public:
  /// The document kept for `rel_path`, or null.
  std::shared_ptr<const JsonDoc> Find(const std::string& rel_path) const {
    auto it = docs_.find(rel_path);
    return it == docs_.end() ? nullptr : it->second;
  }
  void Keep(const std::string& rel_path, std::shared_ptr<const JsonDoc> doc) { docs_[rel_path] = std::move(doc); }

 private:
  std::unordered_map<std::string, std::shared_ptr<const JsonDoc>> docs_;
};

}  // namespace zt
