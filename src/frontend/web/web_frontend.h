#pragma once
// The browser front end: a full-page canvas drawn through WebGL, touch (each finger on
// its own, no mouse events made up from them), the mouse and the keyboard, Web Audio,
// and the page's visibility as pause and resume.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/frontend.h"

namespace zt {

class GlRenderer;
class Runtime;
class WebAudio;

class WebFrontend final : public Frontend {
 public:
  /// Null with the reason in `failure` when the page has no WebGL.
  static std::unique_ptr<WebFrontend> Create(const FrontendSetup& setup, FrontendStart& failure);
  ~WebFrontend() override;

  void Poll(std::vector<FrontendEvent>& out) override;
  void Draw(Scene& scene) override;
  void Present() override {}  // the browser shows the frame when the callback returns
  AudioOutput& audio() override;
  void SetPaused(bool paused) override;
  bool focused() const override;
  const CanvasFrame& frame() const override;
  void SetTextEntry(const TextEntryView& view) override;
  void OpenURL(std::string_view url) override;
  bool WritePicture(const std::string& path, std::string& error) override;

  // Called by the page's event handlers.
  void Pointer(PointerRouter::Phase phase, int64_t id, float css_x, float css_y);
  void Key(FrontendEvent::Key key, bool down);
  void Visibility(bool visible);
  /// A tap or click lifted here: inside the field a tap edits, the page's input takes
  /// the focus now, while the browser still counts it as the player's own gesture.
  void Lifted(float css_x, float css_y);
  /// The page's input now holds `value`: told to the game as typing and Backspaces.
  void InputChanged(std::string_view value);
  bool typing() const { return view_.editing; }

 private:
  WebFrontend();
  // Made at the first frame of a runtime: its pictures are that runtime's.
  std::unique_ptr<GlRenderer> renderer_;
  const Runtime* runtime_ = nullptr;
  CanvasFrame frame_;
  std::unique_ptr<WebAudio> audio_;
  std::vector<FrontendEvent> events_;
  TextEntryView view_;  // as the game last told it
  std::string told_;    // the text as typing told so far since then
  float entry_css_[4] = {-1, -1, -1, -1};  // where the page's input was last put, CSS pixels
  bool visible_ = true;
  bool mouse_down_ = false;
  float dpr_ = 1;
};

}  // namespace zt
