#pragma once
// Writes a drawn frame as a PNG quickly: the screenshot's whole run is a cold start,
// and the library's default compression took longer than loading and drawing together.
#include <SDL.h>

#include <string>

namespace zt {

/// Writes an opaque ARGB8888 surface as an RGB PNG. False with `error` set on failure.
bool WritePng(SDL_Surface* surface, const std::string& path, std::string& error);

}  // namespace zt
