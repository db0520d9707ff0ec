#pragma once
// MP3 encoding of mono 16-bit samples with libmp3lame, and an all-or-nothing file write.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace placeholder {

// Returns the encoded bytes, with a leading info frame so that decoders can trim the encoder's
// padding and give back the exact length. Empty when the encoder refuses.
std::vector<unsigned char> encode_mp3(std::span<const int16_t> samples, int sample_rate);

// Writes the bytes to a temporary file beside `path` and renames it, so an interrupted build
// never leaves half a file behind. Creates missing folders. Returns false on failure.
bool write_file(const std::filesystem::path& path, std::span<const unsigned char> bytes);

}  // namespace placeholder
