/*
 * Checks the rewriting of named SQL parameters to the positional form $1, $2 and the cleaning of
 * error messages before they are shown. A table of cases feeds one parameterized test, which
 * compares both the rewritten text and the list of names; entry 0 of that list belongs to $1,
 * entry 1 to $2. Separate tests cover the refusal of input that is already numbered and the
 * masking of quoted pieces and given secrets.
 */
#include "data/pg_statement.h"

#include <zovrtf/exceptions.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

namespace zov {
namespace {

struct TNumberCase {
    const char* name;
    const char* sql;
    const char* numbered;
    std::vector<std::string> names;
};

// Names keep their colon and their case. A :No stands where text must pass unchanged and :Yes
// where a parameter is due, so a scanner that wrongly took a :No would list it and push :Yes on to
// $2.
const TNumberCase numberCases[] = {
    {"Named",
     "SELECT * FROM t WHERE id = :B_Id AND day >= :Since",
     "SELECT * FROM t WHERE id = $1 AND day >= $2",
     {":B_Id", ":Since"}},
    {"RepeatedNameOnce", "SELECT :A, :B, :A", "SELECT $1, $2, $1", {":A", ":B"}},
    {"CastIsNoParameter", "SELECT :Day::date, x::text", "SELECT $1::date, x::text", {":Day"}},
    {"StringConstants",
     "SELECT ':No', 'it''s :No', :Yes",
     "SELECT ':No', 'it''s :No', $1",
     {":Yes"}},
    {"EscapeString", R"(SELECT E'\' :No', :Yes)", R"(SELECT E'\' :No', $1)", {":Yes"}},
    // Outside E'...' a backslash is an ordinary character, and the quote ends the constant.
    {"PlainBackslash", R"(SELECT '\', :Yes)", R"(SELECT '\', $1)", {":Yes"}},
    {"DollarQuoted",
     "SELECT $$ :No $$, $q$ :No $$ $q$, :Yes",
     "SELECT $$ :No $$, $q$ :No $$ $q$, $1",
     {":Yes"}},
    {"QuotedIdentifier",
     R"(SELECT ":No" FROM t WHERE "a""b:c" = :Yes)",
     R"(SELECT ":No" FROM t WHERE "a""b:c" = $1)",
     {":Yes"}},
    {"Comments",
     "SELECT 1 -- :No\n, /* :No /* :No */ :No */ :Yes",
     "SELECT 1 -- :No\n, /* :No /* :No */ :No */ $1",
     {":Yes"}},
    {"DollarInName", "SELECT a$b, :Yes FROM t", "SELECT a$b, $1 FROM t", {":Yes"}},
    {"ArraySliceWithNumbers", "SELECT a[1:2]", "SELECT a[1:2]", {}},
    {"NonAsciiName", "SELECT :Grüße", "SELECT $1", {":Grüße"}},
};

class NumberParametersCase : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(NumberParametersCase, NumbersOnlyTheNamedParameters) {
    const TPgStatement statement = NumberParameters(GetParam().sql);
    EXPECT_EQ(statement.Sql, GetParam().numbered);
    EXPECT_EQ(statement.Names, GetParam().names);
}

// GoogleTest builds the test names from these, so each case name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NumberParametersCase, ::testing::ValuesIn(numberCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(NumberParameters, RefusesNumberedParameters) {
    test::ExpectRaises<EConvertError>([] { NumberParameters("SELECT * FROM t WHERE id = $12"); },
                                      "parameter $12: parameters are named (:Name)");
}

TEST(PgMessages, KeepSecretsOut) {
    // libpq quotes the piece of a connection string it cannot read, which may be a password.
    EXPECT_EQ(MaskQuoted(R"(invalid percent-encoded token: "pa%zzss")"),
              R"(invalid percent-encoded token: "...")");
    EXPECT_EQ(MaskQuoted(R"(missing "=" after "hunter2 x" in connection info string)"),
              R"(missing "..." after "..." in connection info string)");
    // A quote that is never closed masks everything up to the end of the message.
    EXPECT_EQ(MaskQuoted(R"(unterminated "quote)"), R"(unterminated "...)");
    // The line break with its tab becomes one space and the final line break goes.
    EXPECT_EQ(CleanMessage("connection failed: hunter22 rejected\n\tIs it running?\n",
                           {"hunter22", "abc"}),
              "connection failed: ******** rejected Is it running?");
    // A secret too short to be told from other text is left: it would mask words.
    EXPECT_EQ(CleanMessage("a short one", {"a"}), "a short one");
}

} // namespace
} // namespace zov
