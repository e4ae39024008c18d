// Brisklowen: the interactive program's entry point.
#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "console/run.h"
#include "driver/opening.h"

int main() {
    // The plotting library finds its fonts through PLPLOT_LIB, whatever the user had set.
    ::setenv("PLPLOT_LIB", BRISK_PLPLOT_LIB, 1);
    return console::run_program([] {
        auto run = std::make_unique<driver::RunState>();
        driver::startup(*run);
        driver::open_and_load(*run);
        console::write_line("");
        console::write_line(" The series are loaded. Processing them is not available yet.");
        return 0;
    });
}
