#include "series/answers.h"

#include "console/console.h"
#include "console/stop.h"

namespace series {

console::ReadStatus read_list_or_stop(std::initializer_list<console::InItem> items) {
    const console::ReadStatus s = console::read_list(items);
    if (s == console::ReadStatus::end_of_file) console::stop_end_of_input();
    return s;
}

}  // namespace series
