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
        auto program = std::make_unique<driver::ProgramState>();
        driver::startup(*program);
        // The order matters: the dialogue works on the set and file name obtained here, and
        // standardize needs both state objects, which stay alive until it has returned.
        driver::open_and_load(*program);
        auto dialogue = std::make_unique<driver::DialogueState>();
        driver::processing_dialogue(program->set, program->fname, *dialogue);
        return driver::standardize(*program, *dialogue);
    });
}
