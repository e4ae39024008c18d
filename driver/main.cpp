// Brisklowen: the interactive program's entry point.
#include <cstdio>

int main() {
    std::puts(" Brisklowen: the interactive run is not available yet.");
    return 0;
}
