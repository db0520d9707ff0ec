#include <gtest/gtest.h>

#include <string>

#include "engine/net/base64.h"

namespace {

struct Base64Case {
    std::string bytes;
    std::string text;
};

TEST(NetBase64, EncodesAndDecodesTheStandardVectors) {
    const Base64Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // An HTTP Basic credential: account, colon, password.
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {std::string("\xfb\xff\x00\x3e", 4), "+/8APg=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::base64_encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(engine::base64_decode(c.text), c.bytes) << c.text;
    }
}

TEST(NetBase64, EveryByteValueSurvivesARoundTrip) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(255 - i);
    }
    for (std::size_t length = 0; length <= bytes.size(); length += 1 + length / 3) {
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(engine::base64_decode(engine::base64_encode(part)), part) << length;
    }
}

TEST(NetBase64, RefusesMalformedText) {
    const std::string bad[] = {
        "Zg=",       // length not a multiple of four
        "Zg",        // padding left off
        "Z===",      // too much padding
        "Zg==Zm8=",  // padding before the end
        "Zh==",      // padding bits that are not zero
        "Zm9v!A==",  // outside the alphabet
        "Zm 9",      // a space
        "=Zm9",      // padding first
        "Zm9-",      // the URL-safe alphabet is not this one
    };
    for (const auto& text : bad) {
        EXPECT_FALSE(engine::base64_decode(text).has_value()) << text;
    }
}

}  // namespace
