#include "cli/live_output.hpp"

#include <gtest/gtest.h>

namespace qelva::cli {
namespace {

using nlohmann::json;
using namespace std::chrono;

const system_clock::time_point t0 = system_clock::time_point(milliseconds(1'796'000'000'042));

TEST(LiveOutput, CsvHasATimeColumnAndEveryNumberFixedByTheFirstReading) {
    LiveOutput out(LiveOutput::Format::csv);
    const json first = json::parse(R"({"device":"d","retries":0,"blocks":{
        "measure":{"fields":{"temp":21.5,"output":12,"broken":false,"mode":{"raw":1,"value":"run"}}},
        "status":{"fields":{"temp":3,"text":"x"}}}})");
    EXPECT_EQ(out.lines(t0, first),
              (std::vector<std::string>{"time,output,measure.temp,status.temp",
                                        "2026-11-30T00:53:20.042Z,12,21.5,3"}));
    const json later = json::parse(R"({"blocks":{"measure":{"fields":{"temp":22,"extra":1}}}})");
    EXPECT_EQ(out.lines(t0 + seconds(1), later),
              (std::vector<std::string>{"2026-11-30T00:53:21.042Z,,22,"}));
}

TEST(LiveOutput, JsonPrintsEachReadingAsOneCompactLine) {
    LiveOutput out(LiveOutput::Format::json);
    const json reading = json::parse(R"({"blocks": {"b": {"fields": {"x": 1}}}, "device": "d"})");
    EXPECT_EQ(out.lines(t0, reading), std::vector<std::string>{R"({"blocks":{"b":{"fields":{"x":1}}},"device":"d"})"});
}

}  // namespace
}  // namespace qelva::cli
