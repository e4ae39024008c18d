/*
 * Runs one data set to its end and prints the results; the only check is that nretry stays 0.
 */
#include "tests/engine/engine_fixture.h"

namespace engine_test {
TEST(EngineSmoke, RunsToTheEnd) {
    EngineRun r(read_rwl(data_file("ca533.rwl")), 1, "ca533.rwl");
    std::cout << "NS " << r.set().NS << "\n";
    // The engine runs inside this print, so the output below must come after it.
    std::cout << "calls " << r.run_to_end("\n\n\n\n\n\n") << "\n";
    std::cout << r.transcript() << "\n---LOG---\n" << r.log() << "\n" << r.dir().listing() << "\n";
    for (auto& c : r.charts.calls) std::cout << c.routine << " [" << c.title << "] [" << c.lega << "] [" << c.legb << "]\n";
    EXPECT_EQ(r.run.nretry, 0);
}
}
