/*
 * Maps a path's lowercased ending to a content type through two fixed tables. image_type_of looks
 * only in the image table and gives nullptr on a miss. content_type_for tries the page table
 * first, then the image table, and falls back to a generic binary type.
 */
#include "platform/content_types.h"

#include <array>
#include <string>

#include "base/path.h"
#include "platform/platform.h"

namespace vellora::platform {

namespace {

struct TypeEntry {
  const char* ext;
  const char* type;
};

constexpr std::array<TypeEntry, 9> kImageTypes{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"avif", "image/avif"},
}};

constexpr std::array<TypeEntry, 15> kPageTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"md", "text/markdown; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"xml", "application/xml"},
}};

// Linear scan of the nine image entries; an ending that none of them matches, including an empty
// one, yields nullptr.
const char* image_type(const std::string& ext) {
  for (const auto& t : kImageTypes)
    if (ext == t.ext) return t.type;
  return nullptr;
}

}  // namespace

const char* image_type_of(std::string_view path) {
  return image_type(base::lowercase_extension(path));
}

std::string content_type_for(std::string_view path) {
  auto ext = base::lowercase_extension(path);
  for (const auto& t : kPageTypes)
    if (ext == t.ext) return t.type;
  if (auto t = image_type(ext)) return t;
  // Any ending in neither table lands here: "notes.zip" gives "zip", which matches nothing, so it
  // is served as application/octet-stream.
  return "application/octet-stream";
}

}  // namespace vellora::platform
