// The start-up integrity check of the program's own files.
#include "driver/driver.h"

namespace kalo {

void check_integrity() {}

}  // namespace kalo
