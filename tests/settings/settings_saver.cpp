// Saves the settings over and over, with a different value each time, until it is killed.
#include "settings.h"

#include <cstdio>

int main()
{
    tessel::settings::load();
    std::puts("saving");
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        tessel::settings::conf()["saveto"] = std::string(size_t(round % 4096), 'x');
        tessel::settings::conf()["round"] = round;
        if (!tessel::settings::save_conf())
            return 1;
    }
}
