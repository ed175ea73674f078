#include "frontend/sdl/png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace zt {

namespace {

// libpng reports failures by a long jump; nothing with a destructor lives across it.
bool WriteRows(FILE* f, SDL_Surface* s, const std::vector<png_bytep>& rows, char* message, size_t size) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(message, size, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(message, size, "cannot encode the picture");
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s->w), static_cast<png_uint_32>(s->h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Fast settings: the file is a little larger, the write several times quicker.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  // ARGB8888 in memory is B, G, R, A: swap to RGB and drop the fourth byte.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(SDL_Surface* surface, const std::string& path, std::string& error) {
  SDL_Surface* s = surface;
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    s = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!s) {
      error = SDL_GetError();
      return false;
    }
  }
  std::vector<png_bytep> rows(static_cast<size_t>(s->h));
  for (int y = 0; y < s->h; ++y) rows[static_cast<size_t>(y)] = static_cast<png_bytep>(s->pixels) + y * s->pitch;
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    char message[128] = "";
    ok = WriteRows(f, s, rows, message, sizeof message);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = message[0] ? message : std::strerror(errno);
    if (!ok) std::remove(path.c_str());
  } else {
    error = std::strerror(errno);
  }
  if (s != surface) SDL_FreeSurface(s);
  return ok;
}

}  // namespace zt
