// The formula evaluator: tokens, the joining pass and the operator sweeps.
//
// A flat formula (numbers, operators, spaces) is cut into a token list, multi-character
// operators and negative numbers are joined back in one pass, and then every operator has a
// sweep of its own, in a fixed order that is the language's precedence ("*" before "/", "-"
// before "+"). This is not a precedence parser: scripts rely on results such as "8/2*2" = 2,
// "abc" = "and" and "3!-1" = 6, so every step below is kept exactly as it is.
//
// Each sweep reads the list once from the left and compacts it as it goes, which gives the
// same results as removing each operand from the list but takes linear time per sweep.
//
// Tokens are views, not copies: of the formula's characters without its spaces, of a keyword,
// or of the number form of a computed result. Each token knows which operator it is, so a sweep
// compares numbers instead of texts, and a sweep whose operator no token is does nothing.
#include "eval/formula.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/boxes.h"
#include "core/compiled_format.h"
#include "core/limits.h"
#include "core/numbers.h"
#include "eval/formula_program.h"
#include "eval/formula_steps.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using namespace formula_steps;

/// No sweep's operator: the token's index of a number, a name or any other text.
constexpr int kNotAnOperator = -1;

struct Token {
    std::u16string_view text;
    int op = kNotAnOperator;  // the index of the sweep whose operator `text` is
};

using TokenList = std::vector<Token>;

/// The start of the formula error box; the formula as passed follows it.
constexpr char16_t kFormulaErrorText[] = u"Erro na fórmula: ";
/// The two-character comparisons are joined only in lists longer than this, so "==5" stays
/// three tokens and gives "=".
constexpr std::size_t kShortestJoinedComparisonList = 3;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isNumberCharacter(char16_t c) { return isDigit(c) || c == u'.'; }

// The formula's characters without its spaces, which the tokens view. Spaces only part tokens,
// so once they are gone a token and the next one stand side by side, and joining them is
// widening the first view over the second. A formula without spaces is viewed as it is.
class SpacelessCharacters {
public:
    explicit SpacelessCharacters(const Text& formula) : view_(formula) {
        if (formula.find(u' ') == Text::npos) return;
        copy_.reserve(formula.size());
        for (char16_t c : formula)
            if (c != u' ') copy_.push_back(c);
        view_ = copy_;
    }
    SpacelessCharacters(const SpacelessCharacters&) = delete;
    SpacelessCharacters& operator=(const SpacelessCharacters&) = delete;

    std::u16string_view view() const { return view_; }

private:
    Text copy_;
    std::u16string_view view_;
};

// Tokens: a run of digits and points is one token ("1.2.3" and "." included); every other
// character except the space is a token of its own (a tab is a token, "==" is two tokens).
// `characters` is the formula without its spaces.
void tokenize(const Text& formula, std::u16string_view characters, TokenList& tokens) {
    tokens.clear();
    tokens.reserve(characters.size());
    std::size_t start = 0;
    std::size_t spaces = 0;  // the spaces before `start`
    while (start < formula.size()) {
        if (formula[start] == u' ') {
            ++start;
            ++spaces;
            continue;
        }
        std::size_t end = start + 1;
        if (isNumberCharacter(formula[start]))
            while (end < formula.size() && isNumberCharacter(formula[end])) ++end;
        tokens.push_back(Token{characters.substr(start - spaces, end - start)});
        start = end;
    }
}

// A numeric token in the joining pass: an optional "-", digits with at most one point, at
// least one digit ("5", ".5", "5.", "-3"; not ".", "1.2.3" or "-x").
bool isNumericToken(std::u16string_view token) {
    std::size_t i = (!token.empty() && token[0] == u'-') ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; i < token.size(); ++i) {
        if (isDigit(token[i])) {
            digit = true;
        } else if (token[i] == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// The joining pass reads the tokenised list from the left and writes the joined list over
// it: a joined token is never written before the tokens it was taken from have been read.
class JoiningPass {
public:
    explicit JoiningPass(TokenList& tokens) : tokens_(tokens) {}

    void run() {
        while (next_ < tokens_.size()) {
            Token token = tokens_[next_++];
            joinUnaryMinus(token.text);
            joinKeyword(token.text);
            joinComparison(token.text);
            tokens_[written_++] = token;
        }
        tokens_.resize(written_);
    }

private:
    TokenList& tokens_;
    std::size_t written_ = 0;  // the joined tokens come before this index
    std::size_t next_ = 0;     // the first token not yet taken

    std::size_t remaining() const { return tokens_.size() - next_; }
    std::size_t count() const { return written_ + 1 + remaining(); }

    // Appends the next token to `token`. Only a token as written is joined (never a keyword),
    // and the next token follows it directly in the characters without spaces.
    void joinNext(std::u16string_view& token) {
        if (remaining() == 0) throw Failure("Invalid formula: an operator has no operand after it");
        token = std::u16string_view(token.data(), token.size() + tokens_[next_++].text.size());
    }

    // A "-" at the start or after a token that is not a number takes the next token, whatever
    // it is ("-" "5" gives "-5", "-" "x" gives "-x"); after a number it is a subtraction.
    void joinUnaryMinus(std::u16string_view& token) {
        if (token.size() != 1 || token[0] != u'-') return;
        if (written_ != 0 && isNumericToken(tokens_[written_ - 1].text)) return;
        joinNext(token);
    }

    // Only the first letter of a word is looked at: it becomes the keyword and the next
    // tokens are dropped unseen, so "nxy" is "not" and "abc" is "and".
    void joinKeyword(std::u16string_view& token) {
        struct Initial {
            char16_t letter;
            std::u16string_view keyword;
            std::size_t dropped;
        };
        static constexpr Initial kInitials[] = {{u'n', u"not", 2}, {u'o', u"or", 1},
                                                {u'a', u"and", 2}, {u'x', u"xor", 2},
                                                {u'e', u"eqv", 2}, {u'i', u"imp", 2}};
        if (token.size() != 1) return;
        for (const Initial& initial : kInitials) {
            if (token[0] != initial.letter) continue;
            if (remaining() < initial.dropped)
                throw Failure("Invalid formula: the keyword '" + toUtf8(initial.keyword) +
                              "' is cut short");
            next_ += initial.dropped;
            token = initial.keyword;
            return;
        }
    }

    // "!" "=" is joined in any list; "<=", ">=" and "==" only in lists of more than three
    // tokens, where a "<", ">" or "=" in last position fails (it looks past the end).
    void joinComparison(std::u16string_view& token) {
        if (remaining() > 0 && token == u"!") {
            if (tokens_[next_].text == u"=") joinNext(token);
            return;
        }
        if (count() <= kShortestJoinedComparisonList) return;
        if (token != u"<" && token != u">" && token != u"=") return;
        if (remaining() == 0)
            throw Failure("Invalid formula: a comparison in last position has no operand");
        if (tokens_[next_].text == u"=") joinNext(token);
    }
};

// Reads an operand: the longest number at the start of the token ("x" and "=" read as 0).
// A number beyond the double range is an overflow.
double readOperand(std::u16string_view token) {
    double value = leadingNumber(token);
    if (!std::isfinite(value)) throw Failure("Overflow: the operand '" + toUtf8(token) + "'");
    return value;
}

// The engine's number form of a computed value; a result that is not finite is an overflow
// or an invalid operation.
Text numberForm(double value) {
    if (!std::isfinite(value)) throw Failure("Overflow or invalid operation in a formula");
    return engineNumberForm(value);
}

double factorial(double operand, double) {
    int16_t n = toInt16(operand);
    if (n < 1) throw Failure("Invalid formula: factorial of a number below 1");
    double product = 1;
    for (int factor = n; factor >= 2; --factor) {
        product *= factor;
        if (!std::isfinite(product)) throw Failure("Overflow: factorial");
    }
    return product;
}

double power(double base, double exponent) { return std::pow(base, exponent); }
double product(double left, double right) { return left * right; }
double quotient(double left, double right) {
    if (right == 0) throw Failure("Division by zero");
    return left / right;
}
double difference(double left, double right) { return left - right; }
double sum(double left, double right) { return left + right; }

int32_t nonZeroInt32(double value) {
    int32_t n = toInt32(value);
    if (n == 0) throw Failure("Division by zero");
    return n;
}

// "\": both operands as 32-bit integers (halves to even), the quotient truncated toward zero.
double integerQuotient(double left, double right) {
    int32_t divisor = nonZeroInt32(right);
    int64_t result = int64_t{toInt32(left)} / divisor;
    if (result > INT32_MAX) throw Failure("Overflow: integer quotient");
    return static_cast<double>(result);
}

// "|": the remainder of the truncating division, with the sign of the left operand.
double truncatedRemainder(double left, double right) {
    int32_t divisor = nonZeroInt32(right);
    return static_cast<double>(int64_t{toInt32(left)} % divisor);
}

double equal(double left, double right) { return truth(left == right); }
double notEqual(double left, double right) { return truth(left != right); }
double less(double left, double right) { return truth(left < right); }
double greater(double left, double right) { return truth(left > right); }
double lessOrEqual(double left, double right) { return truth(left <= right); }
double greaterOrEqual(double left, double right) { return truth(left >= right); }

// The logical operators work bitwise on 32-bit two's complement values, so that -1 and 0
// act as true and false ("not 1" is -2, "5 and 3" is 1).
double bitwiseNot(double, double operand) { return ~toInt32(operand); }
double bitwiseAnd(double left, double right) { return toInt32(left) & toInt32(right); }
double bitwiseOr(double left, double right) { return toInt32(left) | toInt32(right); }
double bitwiseXor(double left, double right) { return toInt32(left) ^ toInt32(right); }
double bitwiseEqv(double left, double right) { return ~(toInt32(left) ^ toInt32(right)); }
double bitwiseImp(double left, double right) { return ~toInt32(left) | toInt32(right); }

// Which neighbours an operator reads: "!" only its left one, "not" only its right one.
enum class Operands { left, both, right };

struct Sweep {
    std::u16string_view symbol;
    Operands operands;
    // The arithmetic sweeps look at every position; the comparison and logical sweeps never
    // evaluate an operator in last position (it stays in the list).
    bool evaluatesLastPosition;
    double (*apply)(double left, double right);
};

// The sweeps in their fixed order: arithmetic, comparison, logical, highest precedence first.
constexpr Sweep kSweeps[] = {
    {u"!", Operands::left, true, factorial},
    {u"^", Operands::both, true, power},
    {u"*", Operands::both, true, product},
    {u"/", Operands::both, true, quotient},
    {u"\\", Operands::both, true, integerQuotient},
    {u"|", Operands::both, true, truncatedRemainder},
    {u"-", Operands::both, true, difference},
    {u"+", Operands::both, true, sum},
    {u"==", Operands::both, false, equal},
    {u"!=", Operands::both, false, notEqual},
    {u"<", Operands::both, false, less},
    {u">", Operands::both, false, greater},
    {u"<=", Operands::both, false, lessOrEqual},
    {u">=", Operands::both, false, greaterOrEqual},
    {u"not", Operands::right, false, bitwiseNot},
    {u"and", Operands::both, false, bitwiseAnd},
    {u"or", Operands::both, false, bitwiseOr},
    {u"xor", Operands::both, false, bitwiseXor},
    {u"eqv", Operands::both, false, bitwiseEqv},
    {u"imp", Operands::both, false, bitwiseImp},
};

constexpr int kSweepCount = static_cast<int>(std::size(kSweeps));
static_assert(kSweepCount <= 32, "the operators present are kept as bits of 32");

constexpr bool indexedInOrder() {
    constexpr std::u16string_view kSymbols[] = {u"!",   u"^",   u"*",  u"/",   u"\\",  u"|",  u"-",
                                                u"+",   u"==",  u"!=", u"<",   u">",   u"<=", u">=",
                                                u"not", u"and", u"or", u"xor", u"eqv", u"imp"};
    for (int i = 0; i < kSweepCount; ++i)
        if (kSweeps[i].symbol != kSymbols[i]) return false;
    return kSweepCount == kSweepsIndexed;
}
static_assert(indexedInOrder(), "Operator names the sweeps in their order");
static_assert(FormulaProgram::kSignGuard == kSweepsIndexed,
              "a sign guard is no sweep, and the steps' operators are numbered without a gap");

/// The index of the sweep whose operator `text` is, or `kNotAnOperator`.
int operatorIndex(std::u16string_view text) {
    // Most tokens are numbers, and no operator is longer than three characters.
    if (text.size() > 3 || isNumberCharacter(text[0])) return kNotAnOperator;
    for (int i = 0; i < kSweepCount; ++i)
        if (text == kSweeps[i].symbol) return i;
    return kNotAnOperator;
}

template <typename TokenT>
const TokenT& leftOperand(const std::vector<TokenT>& tokens, std::size_t kept) {
    if (kept == 0) throw Failure("Invalid formula: an operator has no operand before it");
    return tokens[kept - 1];
}

template <typename TokenT>
const TokenT& rightOperand(const std::vector<TokenT>& tokens, std::size_t at) {
    if (at + 1 >= tokens.size())
        throw Failure("Invalid formula: an operator has no operand after it");
    return tokens[at + 1];
}

/// The number forms of the results computed so far, which result tokens view. Each result
/// takes the place of one operator token and no result is an operator, so there are never
/// more results than operator tokens after the joining pass: with room reserved for that many
/// the texts never move, and the views stay valid.
class Results {
public:
    /// Results kept in `texts`, emptied first.
    Results(std::vector<Text>& texts, std::size_t operators) : texts_(texts) {
        texts_.clear();
        texts_.reserve(operators);
    }

    /// The token of a computed value: a view of its number form, no operator (a number form
    /// holds a digit, so it is never an operator's symbol).
    Token token(double value) { return Token{texts_.emplace_back(numberForm(value))}; }

private:
    std::vector<Text>& texts_;
};

/// The token list and the result texts of an evaluation, kept from one evaluation to the next
/// so that their room is allocated once, not on every evaluation. An evaluation calls nothing
/// that evaluates, so one pair for each thread is enough.
struct Scratch {
    TokenList tokens;
    std::vector<Text> results;
};

Scratch& scratch() {
    thread_local Scratch kept;
    return kept;
}

// One sweep: every occurrence of the operator, from the left, is replaced together with its
// operands by the result; a two-operand or postfix result takes the left operand's place,
// a prefix result the operator's place. Scanning goes on after the result, so a chain of one
// operator is evaluated from left to right ("10-2-3" is 5). The list is compacted in place:
// tokens before `kept` are this sweep's output, tokens from `at` on are still to be read.
// `combine(sweep, left, right, into)` works out the operator on its operand tokens (null for
// the one an operator does not read) and writes the result's token into `into`; it tells
// whether it has one (the compiled path has none for a value it does not follow, and the
// sweep then stops: false).
template <typename TokenT, typename Combine>
bool runSweep(std::vector<TokenT>& tokens, int op, Combine combine) {
    const Sweep& sweep = kSweeps[op];
    const TokenT* const none = nullptr;
    const std::size_t count = tokens.size();
    std::size_t kept = 0;
    std::size_t at = 0;
    while (at < count) {
        bool examined = sweep.evaluatesLastPosition || at + 1 < count;
        if (!examined || tokens[at].op != op) {
            tokens[kept++] = tokens[at++];
            continue;
        }
        bool computed = false;
        switch (sweep.operands) {
            case Operands::left:
                computed = combine(sweep, &leftOperand(tokens, kept), none, tokens[kept - 1]);
                at += 1;
                break;
            case Operands::both: {
                const TokenT& left = leftOperand(tokens, kept);
                computed = combine(sweep, &left, &rightOperand(tokens, at), tokens[kept - 1]);
                at += 2;
                break;
            }
            case Operands::right:
                computed = combine(sweep, none, &rightOperand(tokens, at), tokens[kept++]);
                at += 2;
                break;
        }
        if (!computed) return false;
    }
    tokens.resize(kept);
    return true;
}

// The combination of the sweeps over numbers read from tokens: an operand an operator does not
// read is 0. `read` gives a token's number, `result` writes the token of a computed value and
// tells whether it has one.
template <typename Read, typename Result>
auto combineValues(Read read, Result result) {
    return [read, result](const Sweep& sweep, const auto* left, const auto* right, auto& into) {
        double l = left ? read(*left) : 0;
        double r = right ? read(*right) : 0;
        return result(sweep.apply(l, r), into);
    };
}

// A formula that is one number as written: an optional "-" and then only digits and points.
// Such a formula is one token, or a "-" that the joining pass joins with the one token after
// it; no operator is left, so the result is the formula's own text ("-1", "007", "1.2.3").
bool isSingleNumber(const Text& formula) {
    std::size_t digitsFrom = !formula.empty() && formula[0] == u'-' ? 1 : 0;
    if (digitsFrom == formula.size()) return false;
    for (std::size_t i = digitsFrom; i < formula.size(); ++i)
        if (!isNumberCharacter(formula[i])) return false;
    return true;
}

// The whole evaluation: tokens, the joining pass and the sweeps; any fault is thrown and turned
// into the error box by EvalEQ.
Text evaluateFormula(const Text& formula) {
    requireShortText(formula.size(), "formula");
    if (isSingleNumber(formula)) return formula;
    const SpacelessCharacters characters(formula);
    Scratch& kept = scratch();
    TokenList& tokens = kept.tokens;
    tokenize(formula, characters.view(), tokens);
    JoiningPass(tokens).run();
    // Which operators occur: a sweep whose operator no token is would leave the list as it is.
    // Results are never operators, so no sweep finds an operator that was not there here.
    std::size_t operators = 0;
    std::uint32_t present = 0;
    for (Token& token : tokens) {
        token.op = operatorIndex(token.text);
        if (token.op == kNotAnOperator) continue;
        ++operators;
        present |= std::uint32_t{1} << token.op;
    }
    Results results(kept.results, operators);
    auto read = [](const Token& token) { return readOperand(token.text); };
    auto result = [&results](double value, Token& token) {
        token = results.token(value);
        return true;
    };
    for (int op = 0; op < kSweepCount; ++op)
        if (present & (std::uint32_t{1} << op)) runSweep(tokens, op, combineValues(read, result));
    // Tokens after the first are ignored without a message ("1 2" gives "1").
    if (tokens.empty()) throw Failure("Invalid formula: the formula is empty");
    return Text(tokens.front().text);
}

// A computed value as a token of the compiled path: its number form reads back as itself when
// it is a whole number below 10^15 (a negative zero is written "0" and reads back as 0). Any
// other value is not followed (false): the text path then writes its number form. A value
// that is not finite fails as `numberForm` fails on the text path.
bool computedToken(double value, FormulaProgram::Token& token) {
    if (!std::isfinite(value)) throw Failure("Overflow or invalid operation in a formula");
    if (!isWholeBelowExactLimit(value)) return false;
    using Source = FormulaProgram::Token::Source;
    token = FormulaProgram::Token{kNotAnOperator, Source::computed, 0, value == 0 ? 0.0 : value};
    return true;
}

double readCompiledOperand(const FormulaProgram::Token& token) {
    if (!std::isfinite(token.value)) throw Failure("Overflow: an operand beyond the double range");
    return token.value;
}

// The position of every character of `formula` in its characters without spaces.
std::vector<std::size_t> spacelessPositions(const Text& formula) {
    std::vector<std::size_t> positions(formula.size() + 1);
    std::size_t spaceless = 0;
    for (std::size_t i = 0; i < formula.size(); ++i) {
        positions[i] = spaceless;
        if (formula[i] != u' ') ++spaceless;
    }
    positions[formula.size()] = spaceless;
    return positions;
}

}  // namespace

std::optional<FormulaProgram> FormulaProgram::compile(const Text& formula,
                                                      std::span<const HoleSpan> holes) {
    if (formula.size() >= static_cast<std::size_t>(kMaxPosition)) return std::nullopt;
    const SpacelessCharacters characters(formula);
    TokenList tokens;
    try {
        tokenize(formula, characters.view(), tokens);
        JoiningPass(tokens).run();
    } catch (const Failure&) {
        return std::nullopt;
    }
    std::vector<std::size_t> positions = spacelessPositions(formula);
    std::u16string_view all = characters.view();
    FormulaProgram program;
    for (const ::tandrel::Token& token : tokens) {
        // A keyword views a text of its own; formulas with holes are made without letters.
        if (token.text.data() < all.data() || token.text.data() > all.data() + all.size())
            return std::nullopt;
        std::size_t begin = static_cast<std::size_t>(token.text.data() - all.data());
        std::size_t end = begin + token.text.size();
        std::optional<Token> compiled;
        bool overlaps = false;
        for (std::size_t h = 0; h < holes.size(); ++h) {
            std::size_t holeBegin = positions[holes[h].begin];
            std::size_t holeEnd = positions[holes[h].end];
            if (end <= holeBegin || begin >= holeEnd) continue;
            overlaps = true;
            if (begin == holeBegin && end == holeEnd)
                compiled = Token{kNotAnOperator, Token::Source::hole, h, 0};
            else if (begin + 1 == holeBegin && end == holeEnd && all[begin] == u'-' &&
                     all[holeBegin] != u'-')
                compiled = Token{kNotAnOperator, Token::Source::negatedHole, h, 0};
        }
        if (overlaps && !compiled) return std::nullopt;
        if (!compiled) {
            int op = operatorIndex(token.text);
            compiled = Token{op, Token::Source::fixed, program.fixedTexts_.size(),
                             leadingNumber(token.text)};
            program.fixedTexts_.emplace_back(token.text);
            if (op != kNotAnOperator) program.present_ |= std::uint32_t{1} << op;
        }
        program.tokens_.push_back(*compiled);
    }
    program.trace();
    return program;
}

namespace {

// A token of the traced sweeps: its operator and the number of the value it stands for.
struct TracedToken {
    int op;
    std::uint16_t number;
};

}  // namespace

void FormulaProgram::trace() {
    if (tokens_.size() >= kMostTracedNumbers) return;  // the numbers are counted below
    std::size_t numbers = 1 + tokens_.size();
    std::vector<TracedToken> tokens;
    for (std::size_t k = 0; k < tokens_.size(); ++k)
        tokens.push_back(TracedToken{tokens_[k].op, static_cast<std::uint16_t>(k + 1)});
    auto record = [this, &numbers](const Sweep& sweep, const TracedToken* left,
                                   const TracedToken* right, TracedToken& into) {
        steps_.push_back(TracedStep{static_cast<std::uint8_t>(&sweep - kSweeps),
                                    left ? left->number : std::uint16_t{0},
                                    right ? right->number : std::uint16_t{0}});
        into = TracedToken{kNotAnOperator, static_cast<std::uint16_t>(numbers++)};
        return true;
    };
    try {
        for (std::uint32_t left = present_; left != 0; left &= left - 1)
            runSweep(tokens, std::countr_zero(left), record);
        if (!tokens.empty()) resultNumber_ = tokens.front().number;
    } catch (const Failure&) {
        // An operator without its operand fails whatever the numbers are.
        steps_.clear();
    }
    if (numbers > kMostTracedNumbers) return;
    // A fixed operand beyond the double range fails as the sweeps read it: those run then.
    for (const TracedStep& step : steps_)
        for (std::uint16_t operand : {step.left, step.right})
            if (operand != 0 && operand <= tokens_.size() &&
                !std::isfinite(tokens_[operand - 1].value))
                return;
    traced_ = true;
}

bool FormulaProgram::takesTheSameSteps(const FormulaProgram& other) const {
    auto sameToken = [](const Token& a, const Token& b) {
        return a.op == b.op && a.source == b.source && a.index == b.index &&
               (a.source != Token::Source::fixed || a.value == b.value);
    };
    auto sameStep = [](const TracedStep& a, const TracedStep& b) {
        return a.op == b.op && a.left == b.left && a.right == b.right;
    };
    return traced_ && other.traced_ && resultNumber_ == other.resultNumber_ &&
           std::equal(tokens_.begin(), tokens_.end(), other.tokens_.begin(), other.tokens_.end(),
                      sameToken) &&
           std::equal(steps_.begin(), steps_.end(), other.steps_.begin(), other.steps_.end(),
                      sameStep);
}

std::optional<ProgramResult> FormulaProgram::run(std::span<const double> holeValues) const {
    return traced_ ? runTraced(holeValues) : runSweeps(holeValues);
}

bool FormulaProgram::applyOperator(std::uint8_t op, double left, double right, double& value) {
    try {
        value = kSweeps[op].apply(left, right);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

// The sweeps' steps in their order, each result followed as `computedToken` follows it: a
// value that is not finite fails, one that is no exact whole number is not followed.
std::optional<ProgramResult> FormulaProgram::runTraced(std::span<const double> holeValues) const {
    if (resultNumber_ == kNoResult) return std::nullopt;
    std::array<double, kMostTracedNumbers> numbers;
    numbers[0] = 0;
    for (std::size_t k = 0; k < tokens_.size(); ++k) {
        const Token& token = tokens_[k];
        switch (token.source) {
            case Token::Source::hole: numbers[k + 1] = holeValues[token.index]; break;
            case Token::Source::negatedHole: numbers[k + 1] = -holeValues[token.index]; break;
            default: numbers[k + 1] = token.value; break;
        }
    }
    if (runSteps<false>(steps_, numbers.data(), tokens_.size() + 1) != StepsEnd::done)
        return std::nullopt;
    ProgramResult result;
    result.value = numbers[resultNumber_];
    if (resultNumber_ <= tokens_.size()) {
        const Token& first = tokens_[resultNumber_ - 1];
        if (first.source == Token::Source::fixed) result.fixedText = &fixedTexts_[first.index];
        result.minusZero = first.source == Token::Source::negatedHole && result.value == 0;
    }
    return result;
}

std::optional<ProgramResult> FormulaProgram::runSweeps(std::span<const double> holeValues) const {
    thread_local std::vector<Token> tokens;
    tokens = tokens_;
    for (Token& token : tokens) {
        if (token.source == Token::Source::hole) token.value = holeValues[token.index];
        if (token.source == Token::Source::negatedHole) token.value = -holeValues[token.index];
    }
    try {
        // The sweeps of the operators present, in their order: the lowest bit first.
        for (std::uint32_t left = present_; left != 0; left &= left - 1)
            if (!runSweep(tokens, std::countr_zero(left),
                          combineValues(readCompiledOperand, computedToken)))
                return std::nullopt;
    } catch (const Failure&) {
        // A pass that fails (a division by zero, an overflow) fails on the text path too,
        // which shows the formula and its box: the text path takes it from the start.
        return std::nullopt;
    }
    if (tokens.empty()) return std::nullopt;
    const Token& first = tokens.front();
    ProgramResult result;
    result.value = first.value;
    if (first.source == Token::Source::fixed) result.fixedText = &fixedTexts_[first.index];
    result.minusZero = first.source == Token::Source::negatedHole && first.value == 0;
    return result;
}

Text FormulaProgram::textOf(const ProgramResult& result) {
    if (result.fixedText) return *result.fixedText;
    if (result.minusZero) return u"-0";
    return numberForm(result.value);
}

Value formulaValue(EngineState& state, const Text& expr) {
    try {
        return Value(evaluateFormula(expr));
    } catch (const Failure&) {
        // The one place that catches run-time failures: whatever went wrong in the formula,
        // the person sees it and the caller gets the error value. Running out of memory is
        // no fault of the formula and passes on.
    }
    showErrorBox(state, kFormulaErrorText + expr, kTitleErro, BoxIcon::Error);
    return Value(Text(kErrorValue));
}

}  // namespace tandrel
