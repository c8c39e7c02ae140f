// Python's equality over JSON values.

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "kelvarn/base/json_equal.h"

namespace kelvarn {
namespace {

TEST(JsonPythonEqual, ComparesAsPythonDoes)
{
    // Texts rather than built values, so that 1, 1.0 and true arrive as the different kinds the
    // parser gives them.
    struct Case
    {
        const char* a;
        const char* b;
        bool equal;
    };
    // The pair -1 and 18446744073709551615 has the same 64 bits, once signed and once unsigned, so
    // a comparison that casts one side to the other would wrongly find them equal.
    const Case cases[] = {
        {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true}, // key order does not matter
        {R"([1,2])", R"([2,1])", false},                        // list order does
        {R"(1)", R"(1.0)", true},
        {R"(true)", R"(1)", true},
        {R"(false)", R"(0.0)", true},
        {R"(-1)", R"(18446744073709551615)", false},
        {R"(18446744073709551615)", R"(18446744073709551615)", true},
        {R"("1")", R"(1)", false},
        {R"(null)", R"({})", false},
        {R"({})", R"([])", false},
        {R"({"a":{"x":1,"y":2}})", R"({"a":{"y":2,"x":1.0}})", true},
        {R"({"a":1})", R"({"a":1,"b":null})", false},
        {R"({"a":null})", R"({"b":null})", false},
        {R"("값")", R"("값")", true},
        {R"("a")", R"("A")", false},
    };
    for (const Case& c : cases) {
        const Json a = Json::parse(c.a);
        const Json b = Json::parse(c.b);
        // Checked in both orders, because a branch chosen by the kind of the first operand could
        // answer differently when swapped.
        EXPECT_EQ(json::python_equal(a, b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(json::python_equal(b, a), c.equal) << c.b << " vs " << c.a;
    }
}

} // namespace
} // namespace kelvarn
