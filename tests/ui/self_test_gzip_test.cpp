// The self-test's gzip reader against fixtures that inflate to more than it takes.
#include "kelvarn/ui/main/self_test.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zlib.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/path_text.h"

namespace {

namespace km = kelvarn::main;

constexpr std::size_t kMiB = std::size_t(1) << 20;

// One gzip member holding `body`.
std::string gzip_member(const std::string& body)
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, uLong(body.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

// One gzip member of `size` zero bytes.
std::string zeros_member(std::size_t size)
{
    return gzip_member(std::string(size, '\0'));
}

// `count` members of one MiB each in a row (about a kibibyte apiece), then `tail` if given.
std::string mebibytes(int count, const std::string& tail = {})
{
    const std::string member = zeros_member(kMiB);
    std::string file;
    for (int i = 0; i < count; ++i)
        file += member;
    return file + tail;
}

TEST(SelfTestGzip, InflatesUpToTheBoundAndRefusesAByteMore)
{
    ASSERT_EQ(km::MAX_FIXTURE_BYTES, 256 * kMiB);
    const std::string whole = km::gunzip(mebibytes(256), "fixtures/at-bound.json.gz");
    EXPECT_EQ(whole.size(), km::MAX_FIXTURE_BYTES);
    EXPECT_EQ(whole.find_first_not_of('\0'), std::string::npos);

    // The bound counts every member of the file together.
    try {
        km::gunzip(mebibytes(256, zeros_member(1)), kelvarn::path_text::from_utf8("fixtures/폭탄.json.gz"));
        ADD_FAILURE() << "inflated past the bound";
    } catch (const kelvarn::DataError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "점검 자료 파일의 압축을 푼 크기가 256 MiB를 넘습니다: 'fixtures/폭탄.json.gz'");
    }
}

TEST(SelfTestGzip, DamagedOrEmptyFilesAreNoGzip)
{
    const std::string member = zeros_member(10);
    EXPECT_EQ(km::gunzip(member + member, "a.gz"), std::string(20, '\0'));
    for (const std::string& bytes : {std::string(), std::string("{}"), member.substr(0, member.size() - 4)}) {
        try {
            km::gunzip(bytes, "a.gz");
            ADD_FAILURE() << "read " << bytes.size() << " bytes";
        } catch (const kelvarn::DataError& error) {
            EXPECT_EQ(std::string(error.what()), "gzip로 압축된 파일이 아닙니다: 'a.gz'");
        }
    }
}

// zlib counts its input in 32 bits, so a file above 4 GiB goes in chunks. Small chunks show
// the seams: inside a member, between members, and at the end of the input.
TEST(SelfTestGzip, ReadsAlikeWhateverPiecesZlibIsHanded)
{
    std::string text; // letters that compress to about half, so pieces and output buffers interleave
    std::uint32_t seed = 1;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        text += char('a' + (seed >> 24) % 16);
    }
    const std::string first = gzip_member(text);
    const std::string second = zeros_member(100000);
    const std::string bad = "gzip로 압축된 파일이 아닙니다: 'a.gz'";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string expected; // the inflated bytes, or the error text
    };
    const std::vector<Case> cases = {
        {"two members", first + second, text + std::string(100000, '\0')},
        {"second member cut short", first + second.substr(0, second.size() - 4), bad},
        {"junk after the members", first + second + "junk", bad},
        {"nothing", "", bad},
    };
    for (const std::size_t limit :
         {std::size_t(1), std::size_t(7), first.size() - 1, first.size(), first.size() + 1, std::size_t(1) << 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(limit));
            std::string got;
            try {
                got = km::gunzip(c.bytes, "a.gz", limit);
            } catch (const kelvarn::DataError& error) {
                got = error.what();
            }
            EXPECT_TRUE(got == c.expected) << got.size() << " bytes, not " << c.expected.size();
        }
    }
}

} // namespace
