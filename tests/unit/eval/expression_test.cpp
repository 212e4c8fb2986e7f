// The expression front end: substitution, stretches, joining, FormatEval and its failures.
#include <gtest/gtest.h>

#include "engine_test.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

const Text kFormulaBox = u"Erro na fórmula: ";
const Text kVariableBox = u"Variável não encontrada: ";

/// An engine holding x% = 2, b@ = true and a$ = the literal x, as the cases below assume.
class Expression : public testing::EngineTest {
protected:
    Expression() {
        engine.add_var(u"x%", u"2");
        engine.add_var(u"b@", u"-1");
        engine.add_var(u"a$", u"\"x\"");
    }
};

struct EvalCase {
    const char16_t* expr;
    const char16_t* eval2;
    const char16_t* formatEval;
};

void expectResults(MainT& engine, testing::RecordingPlatform& platform,
                   std::initializer_list<EvalCase> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(engine.Eval2(c.expr).textForm(), c.eval2) << toUtf8(c.expr);
        EXPECT_EQ(engine.FormatEval(c.expr), c.formatEval) << toUtf8(c.expr);
        EXPECT_TRUE(platform.events.empty()) << toUtf8(c.expr);
        platform.events.clear();
    }
}

TEST_F(Expression, NumbersVariablesAndTruthValues) {
    expectResults(engine, platform,
                  {
                      {u"1+2", u"3", u"3"},
                      {u"x%*3", u"6", u"6"},
                      {u"x%++", u"3", u"3"},
                      {u"true", u"-1", u"-1"},
                      {u"false", u"0", u"0"},
                      {u"b@", u"-1", u"-1"},
                      {u"not b@", u"0", u"0"},
                      {u"(1+2)*3", u"9", u"9"},
                      {u"5--3", u"-8", u"-8"},
                      {u"", u"", u""},
                      {u"   ", u"", u""},
                  });
    EXPECT_EQ(engine.get_var(u"x%").textForm(), u"2");
}

TEST_F(Expression, CommasReadAsDecimalPoints) {
    expectResults(engine, platform,
                  {
                      {u"1,5+1", u"2.5", u"2.5"},
                      {u"1.234,50+0", u"1.234", u"1.234"},
                      {u"\"1,5\"", u"\"1,5\"", u"1,5"},
                      {u"\"a,b\" & 1,5", u"\"a,b1.5\"", u"a,b1.5"},
                  });
}

TEST_F(Expression, LiteralsAndJoining) {
    expectResults(engine, platform,
                  {
                      {u"\"abc\"", u"\"abc\"", u"abc"},
                      {u"a$ & \"y\"", u"\"xy\"", u"xy"},
                      {u"\"n=\" & x%", u"\"n=2\"", u"n=2"},
                      {u"5 & 5", u"\"55\"", u"55"},
                      {u"\"a\" & \"b\" & \"c\"", u"\"abc\"", u"abc"},
                      {u"\"a\" \"b\"", u"\"a\"\"b\"", u"a\"\"b"},
                      {u"\"ab\" & \"cd\"", u"\"abcd\"", u"abcd"},
                      {u"& 1", u"\"1\"", u"1"},
                      {u"\"abc", u"\"abc", u"\"abc"},
                      {u"\"a+b true\"", u"\"a+b true\"", u"a+b true"},
                      {u"\"\"", u"\"\"", u""},
                  });
}

// Operators work on numbers only: between literals an operator is a stretch of its own.
TEST_F(Expression, ComparingTextsGivesText) {
    expectResults(engine, platform, {{u"a$==\"x\"", u"\"x\"=\"x\"", u"x\"=\"x"}});
}

TEST_F(Expression, WordRule) {
    engine.add_var(u"ab+c%", u"5");
    expectResults(engine, platform,
                  {
                      // A word runs to its type character, operators and digits included.
                      {u"ab+c%*2", u"10", u"10"},
                      // "true"/"false" are replaced inside longer words as well.
                      {u"(true)*2", u"-2", u"-2"},
                  });
}

TEST_F(Expression, MissingVariableAndFormulaErrors) {
    EXPECT_EQ(engine.Eval2(u"y%+1").textForm(), u"\"#ERROR#\"");
    ASSERT_EQ(platform.events.size(), 2u);
    EXPECT_EQ(platform.events[0].text, kVariableBox + u"'y%'");
    EXPECT_EQ(platform.events[1].text, kFormulaBox + u"+1");
    platform.events.clear();

    EXPECT_EQ(engine.Eval2(u"1/0").textForm(), u"\"#ERROR#\"");
    EXPECT_EQ(engine.FormatEval(u"1/0"), u"#ERROR#");
    ASSERT_EQ(platform.events.size(), 2u);
    EXPECT_EQ(platform.events[0].text, kFormulaBox + u"1/0");
    EXPECT_EQ(platform.events[0].title, u"Erro");
}

TEST_F(Expression, RunTimeFailures) {
    const char16_t* failing[] = {
        u"x% &",      // "&" as the last piece
        u"\"a\" & ",  // the same after a literal
        u"(1+2",      // a "(" without its ")"
    };
    for (const char16_t* expr : failing) EXPECT_THROW(engine.Eval2(expr), Failure) << toUtf8(expr);
    // A failure inside parentheses leaves a lone double quote, which FormatEval cannot strip.
    EXPECT_EQ(engine.Eval2(u"(1/0)").textForm(), u"\"");
    EXPECT_THROW(engine.FormatEval(u"(1/0)"), Failure);
    EXPECT_THROW(engine.FormatEval(u"\""), Failure);
}

TEST_F(Expression, TextLengthLimit) {
    Text literal32766 = u"\"" + Text(32764, u'x') + u"\"";
    EXPECT_EQ(engine.Eval2(literal32766).textForm(), literal32766);
    EXPECT_THROW(engine.Eval2(u"\"" + Text(32765, u'x') + u"\""), Failure);
    // Substitution may grow the text past the limit.
    engine.add_var(u"big$", u"\"" + Text(32700, u'x') + u"\"");
    EXPECT_EQ(engine.Eval2(u"big$").textForm().size(), 32702u);
    EXPECT_THROW(engine.Eval2(u"big$ & big$"), Failure);
}

// Calls, property references, variables and joining in one expression.
TEST_F(Expression, WholeExpressions) {
    const Text sep = u" \u00E6,\u00D8 ";
    const Text name = u"\u00AE1\u00A9Database.name\u00AE1\u00A9";
    engine.set_prp(u"Database.name", u"\"Maria\"");
    engine.set_prp(u"Database.count", u"4");
    expectResults(
        engine, platform,
        {
            {(u"\"Olá \" & \u01922\u00A3String.left(" + name + sep + u"x%+1)\u01922\u00A3 & \"!\"")
                 .c_str(),
             u"\"Olá Mar!\"", u"Olá Mar!"},
            {u"\u00AE1\u00A9Database.count\u00AE1\u00A9*\u01923\u00A3String.length(a$)"
             u"\u01923\u00A3+x%",
             u"6", u"6"},
            {(u"(\u01921\u00A3String.length(" + name + u")\u01921\u00A3==5) and b@").c_str(), u"-1",
             u"-1"},
        });
    // A reference to a property never set leaves "&" without its right operand.
    EXPECT_THROW(engine.Eval2(u"a$ & \u00AE2\u00A9Database.missing\u00AE2\u00A9"), Failure);
    expectBox(u"Propriedade não encontrada: 'Database.missing'");
}

}  // namespace
}  // namespace tandrel
