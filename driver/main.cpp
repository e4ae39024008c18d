// Brisklowen: the interactive program's entry point.
#include <memory>

#include "console/console.h"
#include "charts/screen.h"
#include "console/run.h"
#include "driver/dialogue.h"
#include "driver/opening.h"
#include "driver/run_loop.h"

int main() {
    charts::set_plplot_lib();
    return console::run_program([] {
        auto run = std::make_unique<driver::ProgramState>();
        driver::startup(*run);
        driver::open_and_load(*run);
        auto dialogue = std::make_unique<driver::DialogueState>();
        driver::processing_dialogue(run->set, run->fname, *dialogue);
        return driver::standardize(*run, *dialogue);
    });
}
