#pragma once
// Token buckets by key (an address, a player): a cache, so each server process keeps
// its own, and the limit behind a load balancer is per process.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zt::server {

class RateLimiter {
 public:
  /// `rate` per second with room for `burst` at once; a rate of 0 lets everything through.
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
  /// True when `key` may go on now; otherwise `retry_after` is the seconds to wait.
  bool Allow(const std::string& key, int& retry_after);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  double rate_, burst_;
  std::mutex mu_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::chrono::steady_clock::time_point swept_{};
};

}  // namespace zt::server
