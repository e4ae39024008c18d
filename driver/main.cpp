// Brisklowen: the interactive program's entry point.
#include "console/console.h"
#include "console/run.h"

int main() {
    return console::run_program([] {
        console::write_line(" Brisklowen: the interactive run is not available yet.");
        return 0;
    });
}
