// The cape manifest's sprite checks on values at the ends of the 64-bit range (a hostile manifest).
#include "kelvarn/ui/coordi_effects.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fx = kelvarn::ui::coordi_effects;
using kelvarn::Json;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A sprite of 16 x 10 at the atlas origin and no offset, with one field changed.
Json sprite(std::int64_t z, const char* key, Json value)
{
    Json s{{"sx", 0}, {"sy", 0}, {"width", 16}, {"height", 10}, {"x", 0}, {"y", 0}, {"z", z}, {"pos", 0}};
    s[key] = std::move(value);
    return s;
}

TEST(CapeManifest, ValuesBeyondTheChecksDropOnlyTheirSprite)
{
    struct Case
    {
        const char* key;
        Json value;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"sx", kMax, false}, // sx + width passes the 64-bit range
        {"sy", kMax, false},
        {"sx", kMax - 16, false}, // the sum fits, the atlas does not
        {"x", kMin, false},       // |x| has no 64-bit value
        {"y", kMin, false},
        {"x", kMax, false},
        {"y", std::to_string(kMin), false}, // a text reads the same
        {"sx", 512 - 16, true},             // ends on the atlas edge
        {"sy", 256 - 10, true},
        {"x", -2048, true},
        {"x", 2048, true},
        {"y", -2049, false},
        {"y", 2049, false},
        {"width", kMax, false},
        {"width", kMin, false},
    };
    Json sprites = Json::array();
    std::vector<std::int64_t> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        sprites.push_back(sprite(std::int64_t(i), cases[i].key, cases[i].value));
        if (cases[i].kept)
            expected.push_back(std::int64_t(i));
    }
    const Json manifest{{"atlasWidth", 512},
                        {"atlasHeight", 256},
                        {"motions", Json{{"stand1", Json{{"frames", Json::array({Json{{"sprites", sprites}}})}}}}}};

    std::vector<std::int64_t> kept;
    for (const auto& s : fx::first_sprites(manifest))
        kept.push_back(s.z);
    EXPECT_EQ(kept, expected);
}

} // namespace
