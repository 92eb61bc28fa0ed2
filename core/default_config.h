#pragma once

#include "config.h"

namespace zova {

// The factory values: empty POD code and numbers, both flags on, the standard messages.
Config default_config();

} // namespace zova
