// GET /: both boards as a plain page that reads on a phone, paged by links.
#include "server/api.h"

namespace zt::server {

using httplib::Request;
using httplib::Response;

namespace {

// Escapes both kinds of quote too, so the result fits attributes as well as text. UTF-8 names pass
// through unchanged, because the replaced characters are all ASCII.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

constexpr int kPageSize = 20;

}  // namespace

// Builds the whole page in one string, a section per board. Each board has its own cursor in the
// query, so the two are paged independently.
void Api::WebPage(const Request& req, Response& res) {
  std::string html =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Zigtail leaderboard</title><style>"
      "body{font-family:sans-serif;margin:0 auto;max-width:40em;padding:0.5em 1em;background:#fafafa;color:#222}"
      "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em}"
      "table{border-collapse:collapse;width:100%}td,th{padding:0.35em 0.4em;text-align:left;"
      "border-bottom:1px solid #ddd}td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}"
      "td.name{overflow-wrap:anywhere}nav a{display:inline-block;padding:0.6em 0}"
      "</style></head><body><h1>Zigtail leaderboard</h1>"
      "<p>Every score here was replayed by the server before it counted.</p>";
  // A missing parameter reads as empty, which stands for the first page.
  const std::string all_after = req.get_param_value("all_time"), week_after = req.get_param_value("weekly");
  for (Board board : {Board::kAllTime, Board::kWeekly}) {
    const bool all = board == Board::kAllTime;
    std::vector<Entry> page;
    std::string next;
    // A cursor that ReadPage turns down falls back to the first page, so an old or mangled link
    // still shows a board instead of an error.
    if (!ReadPage(board, all ? all_after : week_after, kPageSize, page, next)) ReadPage(board, "", kPageSize, page, next);
    html += all ? "<h2 id=\"all_time\">All time</h2>" : "<h2 id=\"weekly\">This week</h2>";
    if (page.empty()) {
      html += "<p>No scores yet.</p>";
    } else {
      html += "<table><tr><th class=\"n\">#</th><th>Driver</th><th class=\"n\">Score</th></tr>";
      // Names are text chosen by players and must go through Escape; rank and score are numbers
      // and need none.
      for (const Entry& e : page)
        html += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td class=\"name\">" + Escape(e.name) +
                "</td><td class=\"n\">" + std::to_string(e.score) + "</td></tr>";
      html += "</table>";
    }
    // Cursors are base64url and dots: safe in a query as they are.
    const std::string other = all ? (week_after.empty() ? "" : "&weekly=" + Escape(week_after))
                                  : (all_after.empty() ? "" : "&all_time=" + Escape(all_after));
    // Both links carry the other board's cursor along, so paging one leaves the other where it
    // was. With weekly at Y, the all-time link to X is /?all_time=X&weekly=Y#all_time, and the
    // fragment brings the browser back to that table. The first-page link leaves its own cursor
    // empty.
    html += "<nav>";
    if (!(all ? all_after : week_after).empty())
      html += "<a href=\"/?" + std::string(all ? "all_time=" : "weekly=") + other + "#" +
              (all ? "all_time" : "weekly") + "\">First page</a> ";
    // An empty next means there is no further page to link to.
    if (!next.empty())
      html += "<a href=\"/?" + std::string(all ? "all_time=" : "weekly=") + Escape(next) + other + "#" +
              (all ? "all_time" : "weekly") + "\">Next " + std::to_string(kPageSize) + "</a>";
    html += "</nav>";
  }
  html += "</body></html>";
  res.status = 200;
  res.set_content(html, "text/html; charset=utf-8");
}

}  // namespace zt::server
