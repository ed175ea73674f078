#pragma once
// How the online client reaches its server: one blocking request at a time, called on the
// client's own worker thread. The desktop uses cpp-httplib; a browser build puts a fetch
// behind the same interface.
#include <memory>
#include <string>

namespace zt {

struct HttpAnswer {
  int status = 0;     // 0: no answer (refused, timed out, dropped)
  std::string body;
  std::string error;  // why there was no answer
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  /// `bearer` empty: no Authorization header. Never throws.
  virtual HttpAnswer Send(const std::string& method, const std::string& path, const std::string& json_body,
                          const std::string& bearer) = 0;
};

/// For "http://host:port" or "https://host"; null with *error for a URL it cannot use.
std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& base_url, double timeout_seconds,
                                                 std::string* error);

}  // namespace zt
