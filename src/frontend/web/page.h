#pragma once
// The page's side of the browser front end (glue.js), in C++ terms.
#include <GLES2/gl2.h>

#include <string>
#include <string_view>

extern "C" {
GLuint zt_web_image_texture(const char* path, int* w, int* h);
GLuint zt_web_text_texture(const char* text, int px, int* w, int* h);
double zt_web_canvas_size(int* w, int* h);
void zt_web_audio_play(const void* source, const char* path, float volume, int loop);
void zt_web_audio_stop(const void* source);
void zt_web_audio_pause(int paused);
void zt_web_storage_dirty();
void zt_web_open_url(const char* url);
int zt_web_page_visible();
// The page's input element over a text field (CSS pixels): shown while `editing`, and
// focusable by a tap inside the field while `has_field`.
void zt_web_text_entry(int editing, const char* text, float x, float y, float w, float h, float font_px, int has_field);
// Focuses that input now, inside the tap (a phone shows its keyboard only then).
void zt_web_text_focus();
}

namespace zt::page {

/// A texture of the picture at `path` (decoded by the page before the start); 0 if none.
inline GLuint ImageTexture(const std::string& path, int& w, int& h) { return zt_web_image_texture(path.c_str(), &w, &h); }
/// The text in white in the game's font at px pixels, as tall as the font's line.
inline GLuint TextTexture(const std::string& text, int px, int& w, int& h) {
  return zt_web_text_texture(text.c_str(), px, &w, &h);
}
/// Sizes the canvas's pixels to its place on the page at the device pixel ratio.
inline void CanvasSize(int& w, int& h) { zt_web_canvas_size(&w, &h); }

}  // namespace zt::page
