/*
 * Checks the SHA-256 hex function in two forms: one whole text against fixed digests, and a span
 * of parts against the digest of the joined text.
 */
#include "kelvarn/base/digest.h"

#include <gtest/gtest.h>

namespace {

TEST(Digest, Sha256MatchesKnownVectors)
{
    struct Case
    {
        // A std::string, not a C string, so the third case keeps its null byte; the length 3
        // counts a, null and b.
        std::string input;
        std::string hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvarn::digest::sha256_hex(c.input), c.hex) << c.input.size();
}

TEST(Digest, PartsHashAsTheirJoinedBytes)
{
    const std::string_view none[] = {""};
    const std::string_view split[] = {"a", "", "bc"};
    // The cut falls right after the null, so a part measured as a C string would lose that byte.
    const std::string_view cut[] = {std::string_view("a\0", 2), "b"};
    EXPECT_EQ(kelvarn::digest::sha256_hex(std::span<const std::string_view>()), kelvarn::digest::sha256_hex(""));
    EXPECT_EQ(kelvarn::digest::sha256_hex(none), kelvarn::digest::sha256_hex(""));
    EXPECT_EQ(kelvarn::digest::sha256_hex(split), kelvarn::digest::sha256_hex("abc"));
    EXPECT_EQ(kelvarn::digest::sha256_hex(cut), kelvarn::digest::sha256_hex(std::string("a\0b", 3)));
}

}  // namespace
