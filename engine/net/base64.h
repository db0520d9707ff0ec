#pragma once
// Base64 with the standard alphabet and '=' padding (RFC 4648, section 4).
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Encodes any bytes; the result is padded to a multiple of four characters.
std::string base64_encode(std::string_view bytes);

// Decodes padded Base64. Returns nothing for text of a wrong length, a character outside the
// alphabet, misplaced padding or padding bits that are not zero.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace engine
