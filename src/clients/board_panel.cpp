/*
 * Draws the leaderboard into prepared rows of labels and turns a tap on a row's WATCH button into
 * a downloaded run that TakeWatch hands over. OnFrame drives it: it follows the services' open
 * flag, polls a download under way, then refills when a version number differs from the one last
 * drawn. The rows come from the online board, or from the device's own scores when there is no
 * online client or it is offline. Setting a remembered version to ~0 is how the other methods ask
 * for a redraw.
 */
#include "clients/board_panel.h"

#include <algorithm>

#include "clients/local_game_services.h"
#include "platform/ui.h"

namespace zt {

namespace {

// Takes null, so optional parts of the panel need no test at the call, and leaves an object alone
// that is already in the wanted state.
void Show(GameObject* o, bool on) {
  if (o && o->activeSelf() != on) o->SetActive(on);
}

TextLabel* LabelOf(GameObject* o) { return o ? o->GetComponent<TextLabel>() : nullptr; }

// A row's parts: rank, name and score labels, then its WATCH button or mark.
GameObject* Part(GameObject* row, int i) {
  // A row with too few children gives null, which LabelOf, SetPart and Show all accept.
  return row && row->transform().childCount() > i ? &row->transform().GetChild(i)->gameObject() : nullptr;
}

void SetPart(GameObject* row, int i, std::string_view text, Color color) {
  if (TextLabel* l = LabelOf(Part(row, i))) {
    l->SetText(text);
    l->color = color;
  }
}

constexpr Color kText{1, 1, 1, 1};
constexpr Color kMine{1, 0.82f, 0.4f, 1};
constexpr Color kDim{0.7f, 0.78f, 1, 1};
constexpr Color kWarning{1, 0.55f, 0.35f, 1};
constexpr Color kRowPlain{1, 1, 1, 0.05f};
constexpr Color kRowMine{1, 0.82f, 0.4f, 0.28f};

// A name cut to what its column holds at the smallest text size: glyph widths guessed
// in ems; whole UTF-8 characters only.
std::string FitName(std::string_view name) {
  // Thirteen capitals at 0.75 come to 9.75 ems, over the 9.5 here, so such a name keeps twelve and
  // gets the ellipsis.
  constexpr double kColumnEms = 9.5;
  double ems = 0;
  size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The lead byte gives the character's length; a stray continuation byte counts as one, so the
    // loop still moves on.
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // Two-byte letters (accented Latin, Greek, Cyrillic) as capitals; the rest as wide.
    double w = c >= 0xE0 ? 1.0 : c >= 0x80 ? 0.75 : c == ' ' ? 0.35
               : (c == 'W' || c == 'M' || c == 'm' || c == 'w') ? 1.0 : (c >= 'A' && c <= 'Z') ? 0.75 : 0.62;
    // Tested before the width is added: i still stands at the start of the character that does not
    // fit, so the cut falls between characters.
    if (ems + w > kColumnEms) return std::string(name.substr(0, i)) + "\xE2\x80\xA6";  // an ellipsis
    ems += w;
    // A name that ends inside a character stops i at the end of the text, not past it.
    i += std::min(len, name.size() - i);
  }
  return std::string(name);
}

}  // namespace

void BoardPanel::Describe(TypeBuilder<BoardPanel>& t) {
  t.Field("Board", &BoardPanel::Board)
      .Required()
      .Field("Status", &BoardPanel::Status)
      .Needs<TextLabel>()
      .Field("Gap", &BoardPanel::Gap)
      .Needs<TextLabel>()
      .Field("AllTimeTab", &BoardPanel::AllTimeTab)
      .Field("WeeklyTab", &BoardPanel::WeeklyTab)
      .Field("Rows", &BoardPanel::Rows)
      .Field("NearRows", &BoardPanel::NearRows)
      .Field("WatchBanner", &BoardPanel::WatchBanner)
      .Operation("CloseLeaderboard", &BoardPanel::CloseLeaderboard)
      .Operation("ShowAllTime", &BoardPanel::ShowAllTime)
      .Operation("ShowWeekly", &BoardPanel::ShowWeekly)
      .Check([](BoardPanel& p) -> std::string {
        // shown() reads these three labels without a null test and relies on this rule. A null row
        // fails it too.
        for (auto* rows : {&p.Rows, &p.NearRows})
          for (GameObject* row : *rows)
            for (int i = 0; i < 3; ++i)
              if (!LabelOf(Part(row, i)))
                return "each board row needs rank, name and score labels as its first three children";
        return {};
      });
  // One operation a row: a button calls an operation without arguments.
  for (size_t i = 0; i < 10; ++i)
    t.Operation("Watch" + std::to_string(i + 1), [i](BoardPanel& p) { p.Watch(i); });
}

// Casts again only when the services pointer changes. An online client carries a local one inside,
// which still supplies the open flag and the device's scores. The versions are forgotten on a
// change because one object's numbers say nothing about another's.
LocalGameServices* BoardPanel::Services() {
  if (gameServices() != seen_services_) {
    seen_services_ = gameServices();
    services_ = dynamic_cast<LocalGameServices*>(gameServices());
    online_ = dynamic_cast<OnlineGameServices*>(gameServices());
    if (online_) services_ = &online_->local();
    local_version_ = online_version_ = ~0ull;
  }
  return services_;
}

void BoardPanel::OnCreate() {
  // The height the status line was laid out at; SetStatus moves the line and needs this to put it
  // back.
  if (Status) status_y_ = Status->transform().localPosition().y;
}

void BoardPanel::OnFrame() {
  // Must come first: PollWatch and Refill use the services_ and online_ pointers it sets.
  LocalGameServices* services = Services();
  const bool open = services && services->boardOpen();
  Show(Board, open);
  if (!open) {
    // Closed while a run was downloading: the player has gone elsewhere.
    open_ = false;
    // With no run waited for, PollWatch ignores an answer that arrives later.
    waiting_for_.clear();
    return;
  }
  if (!open_) {
    open_ = true;
    notice_.clear();
    // Fills the panel on opening even when the scores are the same as last time.
    local_version_ = online_version_ = ~0ull;
  }
  // Polled before the refill, so a finished download changes the status line in this same frame.
  PollWatch();
  Refill();
}

void BoardPanel::Refill() {
  if (!online_) {
    if (services_->boardVersion() == local_version_) return;
    local_version_ = services_->boardVersion();
    FillLocal(false);
    return;
  }
  OnlineGameServices::Board board = online_->board();
  // Both versions count, because the offline view is built from the local scores.
  if (board.version == online_version_ && services_->boardVersion() == local_version_) return;
  online_version_ = board.version;
  local_version_ = services_->boardVersion();
  if (board.status == OnlineGameServices::Board::kOffline) {
    FillLocal(true);
  } else {
    FillOnline(board);
  }
}

// The panel as text, one line a row, such as "1. | ANNA | 1200 | WATCH". The fourth part reads
// WATCH when it is a button, otherwise its own text if it has some.
BoardPanel::Shown BoardPanel::shown() const {
  Shown out;
  out.open = Board && Board->activeInHierarchy();
  if (!out.open) return out;
  out.tab = tab_;
  if (const TextLabel* l = LabelOf(Status)) out.status = l->text();
  auto texts = [](GameObject* row) {
    std::string line;
    for (int i = 0; i < 3; ++i) line += (i ? " | " : "") + LabelOf(Part(row, i))->text();
    GameObject* last = Part(row, 3);
    if (last && last->activeSelf()) {
      if (last->GetComponent<zt::Button>()) line += " | WATCH";
      else if (const TextLabel* mark = LabelOf(last); mark && !mark->text().empty()) line += " | " + mark->text();
    }
    return line;
  };
  for (GameObject* row : Rows)
    if (row && row->activeSelf()) out.top.push_back(texts(row));
  for (GameObject* row : NearRows)
    if (row && row->activeSelf()) out.near.push_back(texts(row));
  return out;
}

void BoardPanel::SetStatus(std::string_view text, bool warning) {
  // Without tabs the line takes their place at the top.
  if (Status && AllTimeTab) {
    const Vector3 at = Status->transform().localPosition();
    // Reads the tab's present state, so both fills switch the tabs before they set the status.
    const float y = AllTimeTab->activeSelf() ? status_y_ : AllTimeTab->transform().localPosition().y;
    if (at.y != y) Status->transform().SetLocalPosition({at.x, y, at.z});
  }
  if (TextLabel* l = LabelOf(Status)) {
    l->SetText(text);
    l->color = warning ? kWarning : kDim;
  }
}

void BoardPanel::FillOnline(const OnlineGameServices::Board& board) {
  const bool loading = board.status == OnlineGameServices::Board::kLoading;
  tab_ = board.kind == BoardKind::kWeekly ? "weekly" : "all_time";
  Show(AllTimeTab, true);
  Show(WeeklyTab, true);
  // The tab shown is gold, the other dimmed.
  const bool weekly = board.kind == BoardKind::kWeekly;
  for (auto [tab, on] : {std::pair{AllTimeTab, !weekly}, std::pair{WeeklyTab, weekly}})
    if (Image* img = tab ? tab->GetComponent<Image>() : nullptr)
      img->color = on ? Color{1, 0.82f, 0.4f, 1} : Color{0.45f, 0.5f, 0.7f, 1};
  // While loading, no row counts as filled, so all are blanked and hidden whatever the board still
  // holds.
  const size_t top = loading ? 0 : std::min<size_t>(board.rows.size(), Rows.size());
  // Kept in step with Rows, so a button's row number finds the run drawn there; an empty id means
  // nothing to watch.
  row_runs_.assign(Rows.size(), {});
  row_names_.assign(Rows.size(), {});
  for (size_t i = 0; i < Rows.size(); ++i) {
    GameObject* row = Rows[i];
    const bool has = i < top;
    const auto* r = has ? &board.rows[i] : nullptr;
    const Color c = r && r->mine ? kMine : kText;
    SetPart(row, 0, r ? std::to_string(r->rank) + "." : "", c);
    SetPart(row, 1, r ? FitName(r->name) : "", c);
    SetPart(row, 2, r ? std::to_string(r->score) : "", c);
    // The whole name is kept, not the cut one; ShowWatching shortens it for the banner.
    if (r) row_runs_[i] = r->run_id, row_names_[i] = r->name;
    Show(Part(row, 3), r && !r->run_id.empty());
    if (Image* img = row ? row->GetComponent<Image>() : nullptr) img->color = r && r->mine ? kRowMine : kRowPlain;
    Show(row, has);
  }
  // Beyond the top ten: the player's place in the middle of what came.
  std::vector<const OnlineGameServices::BoardRow*> near;
  for (size_t i = top; !loading && i < board.rows.size(); ++i) near.push_back(&board.rows[i]);
  size_t first = 0;
  if (near.size() > NearRows.size()) {
    size_t mine = 0;
    for (size_t i = 0; i < near.size(); ++i)
      if (near[i]->mine) mine = i;
    // Starts one row above the player's, but no later than a full window allows. With 7 rows for 3
    // places, the player at index 4 gives min(3, 4) = 3, showing 3 to 5; at index 6 it gives
    // min(5, 4) = 4, showing 4 to 6.
    first = std::min(mine > 0 ? mine - 1 : 0, near.size() - NearRows.size());
  }
  for (size_t i = 0; i < NearRows.size(); ++i) {
    const auto* r = first + i < near.size() ? near[first + i] : nullptr;
    const Color c = r && r->mine ? kMine : kText;
    SetPart(NearRows[i], 0, r ? std::to_string(r->rank) + "." : "", c);
    SetPart(NearRows[i], 1, r ? FitName(r->name) : "", c);
    SetPart(NearRows[i], 2, r ? std::to_string(r->score) : "", c);
    SetPart(NearRows[i], 3, r && r->mine ? "YOU" : "", kMine);
    if (Image* img = NearRows[i] ? NearRows[i]->GetComponent<Image>() : nullptr)
      img->color = r && r->mine ? kRowMine : kRowPlain;
    Show(NearRows[i], r != nullptr);
  }
  if (TextLabel* gap = LabelOf(Gap)) gap->SetText(near.empty() ? "" : "\xE2\x80\xA2  \xE2\x80\xA2  \xE2\x80\xA2");
  // A notice outranks the usual lines, so a refill does not wipe it; it lasts until it is
  // replaced, the board is reopened, a tab is chosen or the run is ready.
  if (!notice_.empty()) SetStatus(notice_, true);
  else if (loading) SetStatus("LOADING...", false);
  else if (board.rows.empty()) SetStatus(weekly ? "NO SCORES THIS WEEK YET" : "NO SCORES YET", false);
  else SetStatus(weekly ? "THIS WEEK'S BEST DRIVERS" : "THE BEST DRIVERS OF ALL TIME", false);
}

void BoardPanel::FillLocal(bool offline) {
  // This device's own scores; no tabs (it keeps one list), nothing to watch.
  tab_ = "local";
  Show(AllTimeTab, false);
  Show(WeeklyTab, false);
  auto best = services_->Best();
  // Empty ids make Watch return at once, even when an online client exists but is offline.
  row_runs_.assign(Rows.size(), {});
  for (size_t i = 0; i < Rows.size(); ++i) {
    const bool has = i < best.size();
    SetPart(Rows[i], 0, has ? std::to_string(i + 1) + "." : "", kText);
    SetPart(Rows[i], 1, has ? best[i].date : "", kDim);
    SetPart(Rows[i], 2, has ? std::to_string(best[i].score) : "", kText);
    Show(Part(Rows[i], 3), false);
    if (Image* img = Rows[i] ? Rows[i]->GetComponent<Image>() : nullptr) img->color = kRowPlain;
    Show(Rows[i], has);
  }
  for (GameObject* row : NearRows) Show(row, false);
  if (TextLabel* gap = LabelOf(Gap)) gap->SetText("");
  if (offline) SetStatus(best.empty() ? "OFFLINE - no scores on this device yet" : "OFFLINE - this device's scores", true);
  else SetStatus(best.empty() ? "No scores yet" : "This device's best scores", false);
}

void BoardPanel::ShowKind(BoardKind kind) {
  if (!online_) return;
  notice_.clear();
  online_->RequestBoard(kind);
  Refill();
}

void BoardPanel::Watch(size_t row) {
  if (!online_ || row >= row_runs_.size() || row_runs_[row].empty()) return;
  waiting_for_ = row_runs_[row];
  watch_driver_ = row < row_names_.size() ? row_names_[row] : "";
  // Drops an earlier run that was downloaded but not yet taken, so TakeWatch cannot hand over the
  // previous choice.
  ready_.reset();
  online_->RequestReplay(waiting_for_);
  SetNotice("LOADING THE RUN...");
}

void BoardPanel::PollWatch() {
  if (waiting_for_.empty() || !online_) return;
  OnlineGameServices::ReplayDownload d = online_->replay();
  // An answer for another run, such as one tapped before this, is passed over and the wait goes
  // on.
  if (d.run_id != waiting_for_) return;
  if (d.status == OnlineGameServices::ReplayDownload::kReady) {
    waiting_for_.clear();
    notice_.clear();
    // Makes the refill that follows replace the loading notice with the board's usual line.
    online_version_ = ~0ull;
    ready_ = std::move(d);
  } else if (d.status == OnlineGameServices::ReplayDownload::kFailed) {
    waiting_for_.clear();
    Log("Watch: the run " + d.run_id + " could not be downloaded: " + d.error);
    SetNotice("COULD NOT LOAD THAT RUN");
  }
}

// Hands a run over once. A moved-from optional still holds a value, so without the reset a second
// call would return an emptied run.
std::optional<OnlineGameServices::ReplayDownload> BoardPanel::TakeWatch() {
  auto out = std::move(ready_);
  ready_.reset();
  return out;
}

void BoardPanel::ShowWatching(std::string_view driver) {
  Show(WatchBanner, true);
  if (TextLabel* l = LabelOf(Part(WatchBanner, 0)))
    l->SetText("WATCHING " + (driver.empty() ? std::string("A TOP RUN") : FitName(driver)) + "  -  TAP TO STOP");
}

void BoardPanel::SetNotice(std::string text) {
  notice_ = std::move(text);
  online_version_ = ~0ull;  // shown at the next refill
  if (Status) SetStatus(notice_, true);
}

void BoardPanel::CloseLeaderboard() {
  if (LocalGameServices* services = Services()) services->CloseBoard();
  waiting_for_.clear();
  // Run at once, so the panel takes up the closed state without waiting for the next frame.
  OnFrame();
}

}  // namespace zt
