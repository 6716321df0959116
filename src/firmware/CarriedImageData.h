#pragma once
// The image lines compiled into the program (generated at build time by EmbedImage.cmake).
namespace kx::carried {
extern const char* const kImageLines[];
extern const int kImageLineCount;
} // namespace kx::carried
