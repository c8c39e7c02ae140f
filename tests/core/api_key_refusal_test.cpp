// A key the Open API refused stops every client of the process that holds it before it sends, until a
// key is saved; what the server's request log holds is the truth.

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "kelvarn/core/equipment_engine/key_refusal.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/dev_config.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace kelvarn::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRefused = "test-key-refused";
const std::string kOther = "test-key-other";

class KeyRefusalTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        server.set_api_key(kOther);
        server.set_default("id", Json{{"ocid", "ocid-1"}});
        base_ = make_temp_dir("kelvarn-key-refusal");
        set_env("KELVARN_CONFIG_DIR", base_ / "config");
    }
    void TearDown() override
    {
        unset_env("KELVARN_CONFIG_DIR");
        fs::remove_all(base_);
        ApiClientTest::TearDown();
    }

    std::unique_ptr<ee::AdaptiveApiClient> client(const std::string& key)
    {
        return std::make_unique<ee::AdaptiveApiClient>(
            key, stop, ee::ClientOptions{.base_interval = 0.001, .minimum_interval = 0.001});
    }
    static Json name(const std::string& text) { return Json{{"character_name", text}}; }

    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    fs::path base_;
};

// The refusal is an error of its own type, still the runtime error with the marker text that callers
// caught before, and the player reads the Open API's sentence for it.
TEST_F(KeyRefusalTest, RefusalIsItsOwnErrorTypeAndReadsAsTheOpenApiSentence)
{
    auto first = client(kRefused);
    try {
        first->get_json("id", name("가"));
        ADD_FAILURE() << "the refused key was answered";
    } catch (const ee::ApiKeyInvalidError& error) {
        EXPECT_STREQ(error.what(), "API_KEY_INVALID");
        EXPECT_NE(dynamic_cast<const RuntimeError*>(&error), nullptr);
        EXPECT_NE(dynamic_cast<const ee::SearchEndingError*>(&error), nullptr);
        EXPECT_TRUE(core::player_error::is_rejected_key(error));
        EXPECT_EQ(core::player_error::player_error_text(error), "API Key가 유효하지 않습니다.");
    }
    // The marker text alone, from anything else, is no refusal.
    EXPECT_FALSE(core::player_error::is_rejected_key(RuntimeError("API_KEY_INVALID")));
    EXPECT_FALSE(core::player_error::is_rejected_key(DataError("API_KEY_INVALID")));
}

// After one refusal no client of that key sends again (another tool's, made later, included), a client
// of another key still does, and saving a key lets the refused one try again.
TEST_F(KeyRefusalTest, OneRefusalHoldsEveryClientOfThatKeyUntilAKeyIsSaved)
{
    auto finder = client(kRefused);
    auto union_search = client(kRefused);
    EXPECT_THROW(finder->get_json("id", name("가")), ee::ApiKeyInvalidError);
    ASSERT_EQ(server.hit_count("id"), 1u);

    struct Step
    {
        const char* what;
        std::function<void()> call;
        std::size_t sent;
    };
    auto later = client(kRefused);
    auto other = client(kOther);
    const Step steps[] = {
        {"the same client again", [&] { EXPECT_THROW(finder->get_json("id", name("나")), ee::ApiKeyInvalidError); }, 0},
        {"another client of the key",
         [&] { EXPECT_THROW(union_search->get_json("id", name("다")), ee::ApiKeyInvalidError); }, 0},
        {"a client made after", [&] { EXPECT_THROW(later->get_json("id", name("라")), ee::ApiKeyInvalidError); }, 0},
        {"a client of another key",
         [&] {
             EXPECT_EQ(*other->get_json("id", name("마")), Json({{"ocid", "ocid-1"}}));
         },
         1},
    };
    for (const Step& step : steps) {
        const std::size_t before = server.hit_count("id");
        step.call();
        EXPECT_EQ(server.hit_count("id") - before, step.sent) << step.what;
    }

    // The player renews the key and saves it: the same clients send again.
    server.set_api_key(kRefused);
    dev_config::save_public_settings(kRefused, "normal");
    const std::size_t before = server.hit_count("id");
    EXPECT_EQ(*union_search->get_json("id", name("바")), Json({{"ocid", "ocid-1"}}));
    EXPECT_EQ(server.hit_count("id") - before, 1u);
}

} // namespace
} // namespace kelvarn::testing
