// What a browser sees: the leaderboard page, the headers the web build's origin needs,
// and the server over TLS.
#include <cstdio>

#include "server/server_test.h"

namespace zt::test {
namespace {

// Runs `cmd` in a shell and returns what it wrote to stdout. Stderr is dropped and the exit status
// ignored, so a command that cannot run gives an empty string, which the caller's checks then
// catch.
std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// A separate suite name lets the instantiation at the end give these tests SQLite alone.
class SqliteTest : public ServerTest {};

TEST_P(SqliteTest, TheLeaderboardPageShowsBothBoardsInHeadlessChromium) {
  ASSERT_EQ(std::system("command -v chromium >/dev/null"), 0) << "chromium is not installed (scripts/deps installs it)";
  // The 22 players below all come from one loopback address, which is why the per-address rate is
  // set here instead of left at its default.
  auto server = Start({"--allow-fast-runs", "--fixed-seed", "3", "--rate-per-address", "0"});
  auto c = server->Client();
  Replay wall = FixtureReplay("straight_into_wall.txt", 3);
  // Twenty-two equal scores make one page of twenty and one of two. The checks expect ties in
  // order of arrival, so Racer 0 is on the first page and Racer 21 on the second.
  for (int i = 0; i < 22; ++i) {
    Player p = NewPlayer(c, "Racer " + std::to_string(i));
    ASSERT_EQ(SendResult(c, p, NewRun(c, p).id, wall.score, wall.text).status, 200);
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  // The browser profile goes into the test's own folder, so tests share no browser state. The DOM
  // is dumped after the page's scripts have had up to 3000 ms of virtual time.
  const std::string chromium = "chromium --headless --no-sandbox --disable-gpu --user-data-dir=" +
                               (dir_ / "chromium").string() + " --virtual-time-budget=3000 --dump-dom ";
  std::string dom = Output(chromium + url);
  EXPECT_NE(dom.find("All time"), std::string::npos) << dom;
  EXPECT_NE(dom.find("This week"), std::string::npos);
  EXPECT_NE(dom.find("Racer 0"), std::string::npos);
  EXPECT_EQ(dom.find("Racer 21"), std::string::npos) << "twenty a page";
  // The next page of the all-time board, by its own link.
  size_t at = dom.find("href=\"/?all_time=");
  ASSERT_NE(at, std::string::npos);
  // `href="` is six characters long, so the link starts at `at + 6` and runs to the next quote.
  std::string link = dom.substr(at + 6, dom.find('"', at + 6) - at - 6);
  // The dumped DOM writes an ampersand in an attribute as an entity, which must be undone before
  // the link can serve as a request path.
  for (size_t amp; (amp = link.find("&amp;")) != std::string::npos;) link.replace(amp, 5, "&");
  // A fragment is for the browser and is not part of a request. Without a '#', find gives npos and
  // substr keeps the whole link.
  Answer next = Get(c, link.substr(0, link.find('#')));
  EXPECT_NE(next.text.find("Racer 21"), std::string::npos);
  EXPECT_NE(next.text.find(">21<"), std::string::npos) << "its rank";
}

TEST_P(SqliteTest, WithoutADatabaseNamedItKeepsItsOwnInTheDataFolder) {
  fs::path data = dir_ / "data";
  // Constructed directly because Start() passes db_, and this case needs the empty string that
  // leaves out --db.
  ServerProcess server(dir_, "", {"--data-dir", data.string()});
  auto c = server.Client();
  EXPECT_EQ(Get(c, "/healthz").status, 200);
  NewPlayer(c, "Local");
  EXPECT_TRUE(fs::is_regular_file(data / "zigtail-server.db"));
  EXPECT_NE(server.log().find("sqlite:" + (data / "zigtail-server.db").string()), std::string::npos) << server.log();
}

TEST_P(SqliteTest, AConfiguredOriginGetsTheHeadersItNeedsAndNoOtherDoes) {
  auto server = Start({"--cors-origin", "https://play.example"});
  auto c = server->Client();
  auto pre = c.Options("/v1/runs", {{"Origin", "https://play.example"}, {"Access-Control-Request-Method", "POST"},
                                     {"Access-Control-Request-Headers", "authorization, content-type"}});
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "https://play.example");
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
  auto get = c.Get("/v1/leaderboards/all_time", {{"Origin", "https://play.example"}});
  EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), "https://play.example");
  // Once each: a browser refuses an answer that names its origin twice.
  for (const char* h : {"Access-Control-Allow-Origin", "Vary", "Access-Control-Expose-Headers"}) {
    EXPECT_EQ(pre->get_header_value_count(h), 1u) << h;
    EXPECT_EQ(get->get_header_value_count(h), 1u) << h;
  }
  auto other = c.Get("/v1/leaderboards/all_time", {{"Origin", "https://elsewhere.example"}});
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
}

TEST_P(SqliteTest, ItServesTlsWithTheCertificateItIsGiven) {
  const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                         " -out " + cert + " >/dev/null 2>&1").c_str()),
            0);
  auto server = Start({"--cert", cert, "--key", key});
  httplib::SSLClient tls("127.0.0.1", server->port());
  tls.set_ca_cert_path(cert.c_str());
  tls.enable_server_certificate_verification(false);
  auto r = tls.Get("/healthz");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  auto c = server->Client();
  EXPECT_FALSE(c.Get("/healthz")) << "no plain HTTP on a TLS port";
}

TEST_P(SqliteTest, BehindAProxyTheLimitsGoByTheAddressTheProxySaw) {
  auto server = Start({"--behind-proxy"});
  auto c = server->Client();
  int limited = 0;
  for (int i = 0; i < 200; ++i) {
    // What the client wrote first is its own to forge; the proxy's entry comes last.
    auto r = c.Get("/v1/leaderboards/all_time", {{"X-Forwarded-For", std::to_string(i) + ".0.0.1, 203.0.113.7"}});
    limited += r && r->status == 429;
  }
  // The first address differs in each request and the last stays the same, so this many refusals
  // show that requests are counted by the last one.
  EXPECT_GT(limited, 50);
  // Another last entry has its own allowance, even straight after the refusals.
  auto other = c.Get("/v1/leaderboards/all_time", {{"X-Forwarded-For", "203.0.113.8"}});
  EXPECT_EQ(other->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Db, SqliteTest, ::testing::Values(Backend::kSqlite), ParamName);

}  // namespace
}  // namespace zt::test
