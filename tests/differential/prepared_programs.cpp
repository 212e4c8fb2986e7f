// Runs every program of a file with prepared execution on and with the text path alone and
// reports the programs whose runs differ in anything a script or its host can observe.
//
//     prepared_programs FILE
//
// FILE holds one program per line, as JSON: {"lines": [compiled lines], "buttons": [answers
// of the message boxes], "inputs": [answers of the input boxes], "decimal": ",", "thousands":
// ".", "leadingZero": false, "maxSteps": 3000} (all but "lines" optional). Exit status 1 when any
// program differs, 2 when the file cannot be read.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "prepared_differential.h"
#include "tandrel/value.h"

using tandrel::fromUtf8;
using tandrel::testing::DifferentialProgram;

namespace {

/// How many differing programs are shown in full; the rest are only counted.
constexpr int kDifferencesShown = 10;

char16_t oneCharacter(const nlohmann::json& program, const char* key, char16_t fallback) {
    if (!program.contains(key)) return fallback;
    tandrel::Text text = fromUtf8(program[key].get<std::string>());
    return text.empty() ? char16_t{0} : text.front();
}

DifferentialProgram programOf(const nlohmann::json& program) {
    DifferentialProgram p;
    for (const auto& line : program.at("lines"))
        p.lines.push_back(fromUtf8(line.get<std::string>()));
    for (const auto& answer : program.value("buttons", nlohmann::json::array()))
        p.buttonAnswers.push_back(answer.get<int>());
    for (const auto& answer : program.value("inputs", nlohmann::json::array()))
        p.inputAnswers.push_back(fromUtf8(answer.get<std::string>()));
    p.format.decimalSeparator = oneCharacter(program, "decimal", u'.');
    p.format.thousandsSeparator = oneCharacter(program, "thousands", 0);
    p.format.leadingZero = program.value("leadingZero", true);
    p.stepLimit = program.value("maxSteps", tandrel::testing::kDefaultStepLimit);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: prepared_programs FILE\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    int compared = 0;
    int differing = 0;
    // What the programs did on the text path, to show what the comparison covered.
    int failed = 0;
    int showedBoxes = 0;
    std::size_t linesRun = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        DifferentialProgram program = programOf(nlohmann::json::parse(line));
        ++compared;
        auto textPath = tandrel::testing::observeRun(program, {false, true, std::nullopt, 1});
        failed += textPath.failure ? 1 : 0;
        showedBoxes += textPath.events.empty() ? 0 : 1;
        linesRun += textPath.trace.size();
        auto difference = tandrel::testing::preparedDifference(program);
        if (!difference) continue;
        if (++differing <= kDifferencesShown)
            std::cout << "program " << compared << " differs, " << *difference << "\n"
                      << tandrel::testing::describeProgram(program);
    }
    std::cout << compared << " programs compared (on the text path " << failed << " failed, "
              << showedBoxes << " showed boxes or windows, " << linesRun
              << " lines started and values stored), " << differing << " differ\n";
    return differing == 0 ? 0 : 1;
}
