/*
 * Supplies MakeHttpTransport in one of two forms picked at compile time. Under Emscripten it
 * reports an error and returns null; elsewhere it checks the URL, trims it and returns a blocking
 * transport over one httplib client. Requests then go through Send, which the base class's Start
 * also calls.
 */
#include "clients/http_transport.h"

#ifndef __EMSCRIPTEN__
#include <httplib.h>
#endif

namespace zt {

#ifdef __EMSCRIPTEN__
// The browser build reaches the server through fetch: not written yet.
std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string&, double, std::string* error) {
  if (error) *error = "this build has no HTTP client yet";
  return nullptr;
}
#else
namespace {

class HttplibTransport : public HttpTransport {
 public:
  HttplibTransport(const std::string& base, double timeout) : client_(base) {
    const auto sec = static_cast<time_t>(timeout);
    // The fraction of a second becomes microseconds: 2.5 gives 2 s and 500000 us.
    const auto usec = static_cast<time_t>((timeout - static_cast<double>(sec)) * 1e6);
    client_.set_connection_timeout(sec, usec);
    client_.set_read_timeout(sec, usec);
    client_.set_write_timeout(sec, usec);
    client_.set_keep_alive(true);
  }

  HttpAnswer Send(const std::string& method, const std::string& path, const std::string& body,
                  const std::string& bearer) override {
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    // Anything but GET is sent as a POST with a JSON body.
    httplib::Result r = method == "GET" ? client_.Get(path, headers)
                                        : client_.Post(path, headers, body, "application/json");
    HttpAnswer a;
    // Only a missing response is an error here, leaving status 0; a 404 is an answer with status
    // 404.
    if (!r) {
      a.error = httplib::to_string(r.error());
      return a;
    }
    a.status = r->status;
    a.body = r->body;
    return a;
  }

 private:
  httplib::Client client_;
};

}  // namespace

std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& base_url, double timeout_seconds,
                                                 std::string* error) {
  // Searching back from position 0 can match only at the start, so this is a prefix test.
  if (base_url.rfind("http://", 0) != 0 && base_url.rfind("https://", 0) != 0) {
    if (error) *error = "the services URL must start with http:// or https://";
    return nullptr;
  }
  std::string base = base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto t = std::make_unique<HttplibTransport>(base, timeout_seconds);
  return t;
}

#endif

}  // namespace zt
