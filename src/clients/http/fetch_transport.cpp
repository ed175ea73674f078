// The page's transport: the browser's fetch (emscripten_fetch, an XMLHttpRequest), which
// answers by callback from the page's event loop, between frames. Linked into the page
// only; the headless program under node has no browser to ask.
#include <emscripten/fetch.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "clients/http_transport.h"

namespace zt {
namespace {

// Holds what one request needs from Start until its answer, and carries it through the fetch's
// userData. Start fills a job on the heap, points the fetch attributes into it and gives up
// ownership; Finished takes it back for success and failure alike, copies the answer out, closes
// the fetch and calls done. The headers array has room for two name and value pairs and the null
// that ends the list.
struct InFlight {
  std::function<void(HttpAnswer)> done;
  std::string url, method, body, auth;
  const char* headers[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

std::string Header(emscripten_fetch_t* f, const char* wanted) {
  const size_t n = emscripten_fetch_get_response_headers_length(f);
  // No headers, or more than 64 KiB of them, count as the header being absent.
  if (n == 0 || n > 65536) return {};
  std::string raw(n + 1, '\0');
  emscripten_fetch_get_response_headers(f, raw.data(), raw.size());
  std::string value;
  char** h = emscripten_fetch_unpack_response_headers(raw.c_str());
  if (!h) return {};
  // The unpacked list alternates names and values up to a null; if a header repeats, its last
  // value wins.
  for (char** p = h; p[0] && p[1]; p += 2)
    if (strcasecmp(p[0], wanted) == 0) {
      value = p[1];
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    }
  emscripten_fetch_free_unpacked_response_headers(h);
  return value;
}

void Finished(emscripten_fetch_t* f) {
  std::unique_ptr<InFlight> job(static_cast<InFlight*>(f->userData));
  HttpAnswer a;
  // No status: refused, timed out, or the browser kept the answer from the page (CORS).
  if (f->status < 100 || f->status > 599) {
    a.error = "no answer from the server";
  } else if (f->numBytes > kMaxAnswerBytes) {
    a.error = "the answer is too large";
  } else {
    a.status = f->status;
    if (f->data && f->numBytes) a.body.assign(f->data, static_cast<size_t>(f->numBytes));
    a.retry_after = Header(f, "Retry-After");
  }
  // Closing frees the fetch's data, so the body and Retry-After must be copied out before this.
  // The job lives on until done returns.
  emscripten_fetch_close(f);
  job->done(std::move(a));
}

class FetchTransport : public HttpTransport {
 public:
  FetchTransport(std::string base, double timeout) : base_(std::move(base)), timeout_ms_(timeout * 1000) {}

  // Fails at once with status 0, since waiting would block the event loop that delivers the
  // answer.
  HttpAnswer Send(const std::string&, const std::string&, const std::string&, const std::string&) override {
    HttpAnswer a;
    a.error = "a page cannot wait for an answer";
    return a;
  }

  void Start(const HttpRequest& r, std::function<void(HttpAnswer)> done) override {
    auto job = std::make_unique<InFlight>();
    job->done = std::move(done);
    job->url = base_ + r.path;
    // Any method other than POST goes out as GET, without a body.
    job->method = r.method == "POST" ? "POST" : "GET";
    job->body = r.body;
    int h = 0;
    if (job->method == "POST") {
      job->headers[h++] = "Content-Type";
      job->headers[h++] = "application/json";
    }
    if (!r.bearer.empty()) {
      job->auth = "Bearer " + r.bearer;
      job->headers[h++] = "Authorization";
      // Points into the job's own string, so auth must not change after this.
      job->headers[h++] = job->auth.c_str();
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, job->method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(timeout_ms_);
    attr.requestHeaders = job->headers;
    if (job->method == "POST") {
      // The fetch reads the body from this memory, so it must stay valid until the request ends.
      attr.requestData = job->body.data();
      attr.requestDataSize = job->body.size();
    }
    attr.onsuccess = Finished;
    attr.onerror = Finished;
    InFlight* raw = job.release();  // Finished takes it back
    attr.userData = raw;
    // With no handle, the job is reclaimed here and done runs before Start returns.
    if (!emscripten_fetch(&attr, raw->url.c_str())) {
      std::unique_ptr<InFlight> back(raw);
      HttpAnswer a;
      a.error = "the browser refused the request";
      back->done(std::move(a));
    }
  }

  bool answers_by_callback() const override { return true; }

 private:
  std::string base_;
  double timeout_ms_;
};

}  // namespace
}  // namespace zt

/// A transport for `base` ("http://host:port" or "https://host", no trailing slash).
extern "C" zt::HttpTransport* zigtail_make_fetch_transport(const char* base, double timeout_sec) {
  // The caller owns the result; MakeHttpTransport puts it in a unique_ptr.
  return new zt::FetchTransport(base, timeout_sec);
}
