// The precompiler's 16-bit limits and the places it reports for tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

class Precompile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tandrel-precompile-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        platform.appDir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    bool compile(const std::string& source) {
        std::ofstream(dir / "s.wccj", std::ios::binary) << source;
        return engine().PreCompiler(fromUtf8((dir / "s.wccj").string()),
                                    fromUtf8((dir / "s.wj").string()));
    }
    MainT& engine() {
        if (!engine_) engine_ = std::make_unique<MainT>(platform);
        return *engine_;
    }
    static std::string repeated(const std::string& line, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += line;
        return out;
    }

    std::filesystem::path dir;
    testing::RecordingPlatform platform;
    std::unique_ptr<MainT> engine_;
};

// The line counter is 16-bit and counts the joined script's opening empty line too.
TEST_F(Precompile, LineCountLimit) {
    constexpr int kMaxLines = 32767;
    EXPECT_TRUE(compile(repeated("x = 1\r\n", kMaxLines - 2) + "x = 1"));
    EXPECT_THROW(compile(repeated("x = 1\r\n", kMaxLines - 1) + "x = 1"), Failure);
}

// Every prefix occurrence counts once, and marker numbers are 16-bit.
TEST_F(Precompile, MarkerNumberLimit) {
    constexpr int kMaxMarker = 32767;
    std::string twoProperties = "x = Form.a & Form.b\r\n";
    EXPECT_TRUE(compile(repeated(twoProperties, kMaxMarker / 2) + "x = Form.a"));
    EXPECT_THROW(compile(repeated(twoProperties, kMaxMarker / 2 + 1)), Failure);
}

struct PlaceCase {
    const char* source;
    const char16_t* message;
    int line;
};

// Tools get the user's own line, while the box keeps the joined script's counter.
TEST_F(Precompile, RefusalPlaces) {
    const PlaceCase cases[] = {
        {"x = 1\r\ny$ = \"a", u"Inconsistência na quantidade de aspas na linha: 3", 2},
        {"x = 1 <!--\r\na\r\n-->\r\nif x",
         u"A condição do if deve estar entre parênteses na linha: 3", 4},
        {"if (a@)\r\nif (b@)\r\nendif", u"Inconsistência na quantidade de if's e endif's.", 1},
        {"loop\r\nwhile (a@)\r\nloop", u"Inconsistência na quantidade de while's e loop's.", 1},
    };
    for (const auto& c : cases) {
        platform.events.clear();
        EXPECT_FALSE(compile(c.source)) << c.source;
        auto refusal = engine().lastPrecompilerRefusal();
        ASSERT_TRUE(refusal.has_value()) << c.source;
        EXPECT_EQ(refusal->message, c.message);
        EXPECT_EQ(refusal->line, c.line) << c.source;
        EXPECT_EQ(refusal->file, fromUtf8((dir / "s.wccj").string()));
        EXPECT_EQ(platform.boxTexts(), std::vector<Text>{c.message});
    }
    EXPECT_TRUE(compile("x = 1"));
    EXPECT_FALSE(engine().lastPrecompilerRefusal().has_value());
}

}  // namespace
}  // namespace tandrel
