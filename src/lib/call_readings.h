// Call texts read against a library's table once and remembered for the calls that follow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "eval/numeric_plan.h"
#include "store/variables.h"
#include "tandrel/value.h"

namespace tandrel {

struct LibraryEntry;
class PreparedCalls;

/// What evaluating an argument text comes to, known from the text alone: one text literal
/// without markers, one variable name (whose stored text may be such a literal), or anything
/// else, which is evaluated.
enum class ArgumentForm : std::uint8_t { literal, variable, evaluated };

/// What one argument text of a reading is, found once: its form, its value when it is a whole
/// number in the number form (which Eval2 gives back as it is), and where the variable it
/// names is stored.
struct ArgumentReading {
    ArgumentForm form = ArgumentForm::evaluated;
    std::optional<double> wholeNumber;
    VariableSlot slot;
    /// Whether the text path's resolution of the argument checks the run under way (see
    /// `resolveChecksTheRun`).
    bool checksTheRun = false;
};

/// What a call text is to one library's table: the entry it matches (none when no entry does)
/// and, for a prefix entry, its argument texts as `get_args` splits them and their count,
/// with a plan for each argument, made when the call runs for the second time.
struct CallReading {
    const LibraryEntry* entry = nullptr;
    ArgList args;
    int16_t count = 0;
    std::vector<PlannedExpression> argumentPlans;
    std::vector<ArgumentReading> arguments;
};

/// The reading of a call text against a table is a function of the two alone, so a call that
/// runs on every pass of a loop is read once: its text is found again by its characters. A
/// reading is shared with the calls running it, so dropping the remembered ones while an
/// argument of a call is being evaluated leaves that call its own.
class CallReadings {
public:
    /// The reading of `callText` against `entries`, remembered or made now.
    std::shared_ptr<CallReading> read(std::span<const LibraryEntry> entries, const Text& callText);

    /// The number of readings remembered.
    std::size_t size() const { return readings_.size(); }
    /// The characters of the call texts remembered.
    std::size_t characters() const { return characters_; }

    /// The prepared calls of `line` from the second time it is expanded on; null the first
    /// time (a line run once costs no preparing) and for a line the prepared expansion does
    /// not cover. A prepared line is shared with the expansions running it, as a reading is.
    std::shared_ptr<const PreparedCalls> prepared(const Text& line);

    /// The count of the times the memory of lines started afresh: prepared calls held under
    /// an unchanged count are the ones this memory gives.
    std::uint64_t generation() const { return generation_; }
    /// The number of lines remembered, prepared or not.
    std::size_t preparedLines() const { return lines_.size(); }
    /// The characters of the lines remembered.
    std::size_t preparedLineCharacters() const { return lineCharacters_; }

private:
    struct Line {
        bool seen = false;
        bool prepared = false;
        std::shared_ptr<const PreparedCalls> calls;
    };
    /// A line found lately, by the address of the text it was found with: a loop passes the
    /// same text object on every pass, so comparing its characters with the key spares
    /// hashing them. The key and the line stay where they are until the memory starts afresh.
    struct Recent {
        const Text* text = nullptr;
        const Text* key = nullptr;
        Line* line = nullptr;
    };
    /// Recent lines kept, by address: more than the lines with calls of a loop's body.
    static constexpr std::size_t kRecentLines = 16;

    Line& lineOf(const Text& line);

    std::unordered_map<Text, Line> lines_;
    std::size_t lineCharacters_ = 0;
    std::uint64_t generation_ = 0;
    std::array<Recent, kRecentLines> recent_{};
    /// The entry of `recent_` that the next line found takes: the oldest.
    std::size_t nextRecent_ = 0;

    struct Remembered {
        const LibraryEntry* table;
        std::shared_ptr<CallReading> reading;
    };
    std::unordered_map<Text, Remembered> readings_;
    std::size_t characters_ = 0;
};

}  // namespace tandrel
