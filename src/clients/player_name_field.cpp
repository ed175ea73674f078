/*
 * Keeps a text field, its colours and its status lines in step with the online client, worked out
 * anew on each frame. EditName opens the field, the field's on_submit calls Submit, and Submit
 * sends a rename whose answer arrives in a callback. From the submit to that answer saving_ keeps
 * the field locked; the outcome then stays in status_, which OnFrame shows when nothing more
 * pressing is to be said.
 */
#include "clients/player_name_field.h"

#include "clients/online_game_services.h"
#include "platform/text_field.h"
#include "platform/ui.h"
#include "platform/utf8.h"

namespace zt {

namespace {
const Color kFieldColor{1, 1, 1, 1}, kFieldGrey{1, 1, 1, 0.22f}, kFieldEditing{1, 0.953f, 0.69f, 1};
const Color kTextColor{0.114f, 0.169f, 0.392f, 1}, kTextGrey{0.85f, 0.88f, 1, 0.75f};
}  // namespace

void PlayerNameField::Describe(TypeBuilder<PlayerNameField>& t) {
  t.Field("Field", &PlayerNameField::Field)
      .Field("Status", &PlayerNameField::Status)
      .Operation("EditName", &PlayerNameField::EditName);
}

// Submit's callback tests this pointer besides the weak one, so a late answer does not touch a
// destroyed component.
PlayerNameField::~PlayerNameField() { *self_ = nullptr; }

OnlineGameServices* PlayerNameField::Online() {
  // The cast is repeated just when the provider changes. It gives null for a provider that is not
  // the online one.
  if (gameServices() != seen_services_) {
    seen_services_ = gameServices();
    online_ = dynamic_cast<OnlineGameServices*>(gameServices());
  }
  return online_;
}

void PlayerNameField::OnStart() {
  if (TextField* field = Field ? Field->GetComponent<TextField>() : nullptr)
    field->on_submit = [this](const std::string& name) { Submit(name); };
  OnFrame();
}

void PlayerNameField::OnFrame() {
  TextField* field = Field ? Field->GetComponent<TextField>() : nullptr;
  if (!field) return;
  OnlineGameServices* online = Online();
  if (!online) {
    // The local provider has no names: the row says so rather than offering a dead control.
    field->SetText("offline");
    SetStatus("Play online to choose your leaderboard name");
    Look(false);
    return;
  }
  const std::string name = online->playerName();
  field->SetText(name.empty() ? "signing in..." : name);
  // Returns before Look, which would paint over the colour EditName has set.
  if (field->editing()) {
    SetStatus("Enter saves it, Escape keeps the old one");
    return;
  }
  Look(!name.empty() && !saving_);
  // No name yet: the first sign-in has not come back (it may not, with no network).
  SetStatus(saving_ ? "Saving..." : name.empty() ? "Waiting for the leaderboard server" : status_);
}

void PlayerNameField::OnDisable() {
  if (!saving_) status_.clear();
}

void PlayerNameField::EditName() {
  TextField* field = Field ? Field->GetComponent<TextField>() : nullptr;
  // OnFrame makes the field not interactable while offline, nameless or saving.
  if (!field || !field->interactable) return;
  status_.clear();
  field->Edit();
  Look(true);
  // A warmer field while it takes typing.
  if (auto* image = Field->GetComponent<Image>(); image && field->editing()) image->color = kFieldEditing;
  OnFrame();
}

void PlayerNameField::Submit(const std::string& name) {
  OnlineGameServices* online = Online();
  if (!online || saving_) return;
  // An unchanged name sends no request.
  if (name == online->playerName()) {
    status_.clear();
    return;
  }
  saving_ = true;
  std::weak_ptr<PlayerNameField*> self = self_;
  online->Rename(name, [self](bool ok, std::string message) {
    auto alive = self.lock();
    if (!alive || !*alive) return;
    PlayerNameField& me = **alive;
    me.saving_ = false;
    // Refused: the server's reason, and the field keeps the name the server has.
    me.status_ = ok ? "Saved" : message;
    // Server reasons may start in lower case: "name taken" is shown as "Name taken".
    if (!me.status_.empty() && me.status_[0] >= 'a' && me.status_[0] <= 'z') me.status_[0] = static_cast<char>(me.status_[0] - 'a' + 'A');
  });
  OnFrame();
}

void PlayerNameField::Look(bool usable) {
  TextField* field = Field->GetComponent<TextField>();
  field->interactable = usable;
  if (auto* image = Field->GetComponent<Image>()) image->color = usable ? kFieldColor : kFieldGrey;
  if (field->Label)
    if (auto* label = field->Label->GetComponent<TextLabel>()) label->color = usable ? kTextColor : kTextGrey;
}

namespace {
constexpr size_t kLineChars = 30;
}  // namespace

void PlayerNameField::SetStatus(const std::string& text) {
  // Broken between words; what does not fit the last line ends in "...".
  std::string_view rest = text;
  // Goes through every label even when the text has run out, so lines left from a longer message
  // are emptied.
  for (size_t i = 0; i < Status.size(); ++i) {
    std::string line;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (utf8::CodePoints(rest) <= kLineChars) {
      line = rest;
      rest = {};
    } else if (i + 1 == Status.size()) {
      // 27 characters and the three dots make up the 30.
      line = std::string(rest.substr(0, utf8::PrefixBytes(rest, kLineChars - 3))) + "...";
      rest = {};
    } else {
      const size_t cut = utf8::PrefixBytes(rest, kLineChars);
      // One byte past the cut is searched too, so a word ending exactly at the limit stays whole.
      // "Play online to choose your leaderboard name" breaks after "your", at 26.
      size_t space = rest.substr(0, cut + 1).rfind(' ');
      // A word longer than the line is cut at the limit.
      if (space == std::string_view::npos || space == 0) space = cut;
      line = rest.substr(0, space);
      rest.remove_prefix(space);
    }
    if (auto* label = Status[i] ? Status[i]->GetComponent<TextLabel>() : nullptr) label->SetText(line);
  }
}

}  // namespace zt
