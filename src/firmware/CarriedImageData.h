#pragma once
// The image lines and their version compiled into the program (generated at build time by
// EmbedImage.cmake); the version is empty when no image is carried.
namespace kx::carried {
extern const char* const kImageLines[];
extern const int kImageLineCount;
extern const char* const kImageVersion;
} // namespace kx::carried
