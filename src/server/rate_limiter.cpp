/*
 * Gives each key a bucket that starts full, refills with elapsed time and pays one token per
 * allowed call. Refill is computed when a key is used, so no timer is needed; one mutex covers the
 * map and the sweep.
 */
#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace zt::server {

bool RateLimiter::Allow(const std::string& key, int& retry_after) {
  if (rate_ <= 0) return true;
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mu_);
  // Full buckets say nothing: drop them now and then so the map stays small.
  if (now - swept_ > std::chrono::seconds(60)) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      double refill = std::chrono::duration<double>(now - it->second.at).count() * rate_;
      it = it->second.tokens + refill >= burst_ ? buckets_.erase(it) : std::next(it);
    }
    swept_ = now;
  }
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
    b.at = now;
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // With a rate of 0.25 and an empty bucket the wait is 1 / 0.25 = 4 seconds.
  retry_after = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate_)));
  return false;
}

}  // namespace zt::server
