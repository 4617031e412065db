// How long the strict description reader takes for a large description file
// written on one line, against the same content written on many lines.
// Descriptions come from people and tools alike, and a generator may well
// write a whole file on one line: the reader must track line and column as it
// goes, so such a file costs no more than the same content broken into lines.
//
// The description is ve3114.json grown to about 160 KB by further layouts
// (copies of its configuration layout, which the checks read in full); it is
// written compact on one line and with one value a line on many (no indent,
// so that both hold the same characters but for the line breaks). Each form
// is loaded and checked whole (PrDevice::from_json) several times; the medians
// are compared.
//
//   qelva_description_bench <ve3114.json> [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/device.hpp"

namespace {

using nlohmann::ordered_json;

constexpr std::size_t target_size = 160 * 1024;

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The description with copies of its config layout until the one-line form
// reaches the target size.
ordered_json grown(ordered_json description) {
    const ordered_json layout = description["layouts"]["config"];
    for (int copy = 1; description.dump().size() < target_size; ++copy) {
        description["layouts"]["copy" + std::to_string(copy)] = layout;
    }
    return description;
}

// CPU milliseconds of one load of `text` (a busy machine disturbs CPU time
// far less than the wall clock); exits if it does not load.
double load_ms(const std::string& text, const char* form) {
    const std::clock_t start = std::clock();
    auto device = qelva::devices::PrDevice::from_json(text);
    const std::clock_t end = std::clock();
    if (!device) {
        std::fprintf(stderr, "%s form does not load: %s\n", form, device.error().text().c_str());
        std::exit(1);
    }
    return 1000.0 * static_cast<double>(end - start) / CLOCKS_PER_SEC;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qelva_description_bench <ve3114.json> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    const ordered_json description = grown(ordered_json::parse(read_file(argv[1])));
    const std::string one_line = description.dump();
    const std::string many_lines = description.dump(0);
    const auto lines = std::count(many_lines.begin(), many_lines.end(), '\n') + 1;

    // One load of each first, so that neither form pays for warming up; then
    // the forms take turns, so that a change in the machine's load falls on
    // both alike.
    load_ms(one_line, "one-line");
    load_ms(many_lines, "many-line");
    std::vector<double> one_times, many_times;
    for (int i = 0; i < runs; ++i) {
        one_times.push_back(load_ms(one_line, "one-line"));
        many_times.push_back(load_ms(many_lines, "many-line"));
    }
    const double one = median(one_times);
    const double many = median(many_times);
    std::printf("one line:   %zu bytes, %.2f ms CPU (median of %d)\n", one_line.size(), one, runs);
    std::printf("many lines: %zu bytes on %td lines, %.2f ms CPU (median of %d)\n", many_lines.size(), lines, many, runs);
    std::printf("ratio %.2f\n", one / many);
    return 0;
}
