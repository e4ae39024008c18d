// Brisklowen: the interactive program's entry point.
#include <memory>

#include "console/console.h"
#include "charts/screen.h"
#include "console/run.h"
#include "driver/opening.h"

int main() {
    charts::set_plplot_lib();
    return console::run_program([] {
        auto run = std::make_unique<driver::RunState>();
        driver::startup(*run);
        driver::open_and_load(*run);
        console::write_line("");
        console::write_line(" The series are loaded. Processing them is not available yet.");
        return 0;
    });
}
