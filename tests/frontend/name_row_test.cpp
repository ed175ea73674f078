// The settings panel with its name row, at the window sizes players have: every text the
// row can show fits its place at the size the window draws it (never below the smallest
// text size), inside the panel, and no two texts share a place.
#include <gtest/gtest.h>

#ifdef ZIGTAIL_HAS_FRONTEND

#include <SDL_ttf.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "clients/player_name_field.h"
#include "engine/scene.h"
#include "engine/ui_layout.h"
#include "frontend/sdl/draw_rules.h"
#include "frontend/sdl/renderer.h"
#include "platform/text_field.h"
#include "platform/ui.h"
#include "support/fresh_dir.h"

namespace {

// What the row shows: its own texts, the server's answers, and names of every width.
const char* const kStatuses[] = {"Play online to choose your leaderboard name", "A name is 1 to 24 printable characters",
                                 "Enter saves it, Escape keeps the old one", "Saving...", "Saved",
                                 "Waiting for the leaderboard server"};
const char* const kNames[] = {"offline", "signing in...", "Driver 4821", "Abcdefghij Klmnopqrst Uv"};

TEST(NameRow, EveryTextFitsItsPlaceInThePanelAtEveryWindowSize) {
  const auto dir = zt::test::FreshDir("frontend", "name_row");
  std::ofstream(dir / "open.txt") << "0.5 press OpenCloseSettings\n";
  zt::Options o;
  o.mode = zt::Options::kHeadless;
  o.assets_dir = ZT_SOURCE_DIR "/assets";
  o.in_memory = true;
  o.input_file = (dir / "open.txt").string();
  zt::Session s(o);
  for (int i = 0; i < 90; ++i) s.Frame(1.0f / 60);
  zt::Scene& scene = s.runtime().scene();
  zt::GameObject* panel = scene.Find("SettingsPanel");
  zt::GameObject* row = scene.Find("PlayerName");
  ASSERT_TRUE(panel && row);
  auto* name = row->GetComponent<zt::PlayerNameField>();
  zt::TextLabel* field_label = name->Field->GetComponent<zt::TextField>()->Label->GetComponent<zt::TextLabel>();

  ASSERT_EQ(TTF_Init(), 0);
  const std::string font_path = zt::FindFont(o.assets_dir);
  for (auto [w, h] : {std::pair{360, 640}, {518, 921}, {1080, 1920}, {1920, 1080}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const zt::CanvasFrame frame = zt::ComputeCanvasFrame(w, h);
    zt::UILayout layout;
    layout.Compute(scene, frame);
    const zt::UIElement* box = layout.Find(*panel);
    ASSERT_NE(box, nullptr);
    // The drawn width of `text` in element e, in pixels, as the window draws it.
    auto drawn = [&](const zt::UIElement& e, const zt::TextLabel& label, const std::string& text) {
      const int px = std::max(zt::kMinTextPx, static_cast<int>(std::lround(label.fontSize * frame.px_per_unit)));
      TTF_Font* font = TTF_OpenFont(font_path.c_str(), px);
      int tw = 0, th = 0;
      TTF_SizeUTF8(font, text.c_str(), &tw, &th);
      TTF_CloseFont(font);
      return static_cast<float>(tw) * zt::TextFit(static_cast<float>(tw), e.size.x * frame.px_per_unit, px);
    };
    std::vector<const zt::UIElement*> texts;
    for (const zt::UIElement& e : layout.elements()) {
      const auto* label = e.object->GetComponent<zt::TextLabel>();
      bool inside = false;
      for (const zt::Transform* t = &e.object->transform(); t; t = t->parent()) inside |= &t->gameObject() == panel;
      if (!label || !inside) continue;
      texts.push_back(&e);
      // Inside the panel.
      EXPECT_GE(e.center.x - e.size.x / 2, box->center.x - box->size.x / 2) << e.object->name();
      EXPECT_LE(e.center.x + e.size.x / 2, box->center.x + box->size.x / 2) << e.object->name();
      EXPECT_GE(e.center.y - e.size.y / 2, box->center.y - box->size.y / 2) << e.object->name();
      EXPECT_LE(e.center.y + e.size.y / 2, box->center.y + box->size.y / 2) << e.object->name();
      std::vector<std::string> shown{label->text()};
      if (label == field_label)
        for (const char* n : kNames) shown.push_back(n);
      for (zt::GameObject* line : name->Status)
        if (line == e.object)
          for (const char* st : kStatuses) shown.push_back(st);  // the longest is wrapped; its lines are shorter
      for (const std::string& t : shown) {
        if (t.empty()) continue;
        // A status line holds at most its share of a wrapped message.
        const std::string line = t.size() > 30 ? t.substr(0, t.rfind(' ', 30)) : t;
        EXPECT_LE(drawn(e, *label, line), e.size.x * frame.px_per_unit + 1) << "'" << line << "' spills out of "
                                                                              << e.object->name();
      }
    }
    // No two texts share a place.
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const zt::UIElement &a = *texts[i], &b = *texts[j];
        const bool apart = std::abs(a.center.x - b.center.x) >= (a.size.x + b.size.x) / 2 - 0.5f ||
                           std::abs(a.center.y - b.center.y) >= (a.size.y + b.size.y) / 2 - 0.5f;
        EXPECT_TRUE(apart) << a.object->name() << " and " << b.object->name();
      }
  }
  TTF_Quit();
}

}  // namespace

#endif  // ZIGTAIL_HAS_FRONTEND
