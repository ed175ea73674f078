#pragma once
// How the online client reaches its server. The desktop's transport blocks (cpp-httplib,
// called on the client's own worker thread); the browser's starts a fetch and answers by
// callback on the frame thread, since a page has no threads to block.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string path;    // with its query
  std::string body;    // POST: JSON
  std::string bearer;  // empty: no Authorization header
};

struct HttpAnswer {
  int status = 0;     // 0: no answer (refused, timed out, dropped, too large)
  std::string body;
  std::string error;  // why there was no answer
  std::string retry_after;  // the Retry-After header, when there was one
};

/// No answer of our server comes near this; a larger one is cut off and counts as none.
constexpr size_t kMaxAnswerBytes = size_t{16} << 20;

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  /// Blocks until the answer. Never throws.
  virtual HttpAnswer Send(const std::string& method, const std::string& path, const std::string& json_body,
                          const std::string& bearer) = 0;
  /// `done` is called once with the answer: before Start returns on a blocking transport,
  /// later from the page's event loop on one that answers by callback.
  virtual void Start(const HttpRequest& r, std::function<void(HttpAnswer)> done) {
    done(Send(r.method, r.path, r.body, r.bearer));
  }
  /// True when Start returns before the answer: no thread need wait for it.
  virtual bool answers_by_callback() const { return false; }
};

/// For "http://host:port" or "https://host"; null with *error for a URL it cannot use.
std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& base_url, double timeout_seconds,
                                                 std::string* error);

/// The longest wait a server's Retry-After may ask of the client.
constexpr int kMaxRetryAfterSeconds = 300;
/// Retry-After in its seconds form, capped; nothing for a date or anything else.
std::optional<int> RetryAfterSeconds(std::string_view value);

}  // namespace zt
