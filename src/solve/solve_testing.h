// What only the tests, the fuzz targets and the benchmarks use of the
// solver: a scripted keyboard in place of the terminal.
#pragma once

#include <cstdint>

#include "solve/solve.h"

namespace kalo {

struct keyboard_device {
    bool (*key_waiting)();
    uint8_t (*read_key)();
};

// Uses `device` for the next searches instead of the terminal; null goes
// back to the terminal.
void keyboard_use(const keyboard_device* device);

// The digit slots of the walk whose check_keyboard runs, so that a scripted
// keyboard can tell where the walk is.
const int16_t* keyboard_asking_slots();

}  // namespace kalo
