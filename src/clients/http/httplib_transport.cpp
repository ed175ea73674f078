// The HTTP module (zigtail-http.so): the online client's requests through cpp-httplib. It
// is loaded only when a game is pointed at a server, so that a start without one maps
// neither cpp-httplib nor the TLS, compression and C++ libraries it brings.
#include <httplib.h>

#include "clients/http_transport.h"

namespace zt {
namespace {

class HttplibTransport : public HttpTransport {
 public:
  HttplibTransport(const std::string& base, double timeout) : client_(base) {
    const auto sec = static_cast<time_t>(timeout);
    const auto usec = static_cast<time_t>((timeout - static_cast<double>(sec)) * 1e6);
    client_.set_connection_timeout(sec, usec);
    client_.set_read_timeout(sec, usec);
    client_.set_write_timeout(sec, usec);
    client_.set_keep_alive(true);
  }

  HttpAnswer Send(const std::string& method, const std::string& path, const std::string& body,
                  const std::string& bearer) override {
    HttpAnswer a;
    bool too_large = false;
    try {
      httplib::Request req;
      req.method = method;
      req.path = path;
      if (!bearer.empty()) req.headers.emplace("Authorization", "Bearer " + bearer);
      if (method != "GET") {
        req.headers.emplace("Content-Type", "application/json");
        req.body = body;
      }
      // Read as it comes, and no further than any answer of ours could go.
      req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
        if (a.body.size() + n > kMaxAnswerBytes) {
          too_large = true;
          return false;
        }
        a.body.append(data, n);
        return true;
      };
      httplib::Result r = client_.send(req);
      if (!r || too_large) {
        a = {};
        a.error = too_large ? "the answer is too large" : httplib::to_string(r.error());
        return a;
      }
      a.status = r->status;
      a.retry_after = r->get_header_value("Retry-After");
    } catch (const std::exception& e) {  // nothing may cross into the program
      a = {};
      a.error = e.what();
    }
    return a;
  }

 private:
  httplib::Client client_;
};

}  // namespace
}  // namespace zt

/// A transport for `base` ("http://host:port" or "https://host", no trailing slash), or
/// null when cpp-httplib cannot make one.
extern "C" __attribute__((visibility("default"))) zt::HttpTransport* zigtail_make_http_transport(const char* base,
                                                                                                double timeout_sec) {
  try {
    return new zt::HttplibTransport(base, timeout_sec);
  } catch (...) {
    return nullptr;
  }
}
