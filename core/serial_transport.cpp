#include "serial_transport.h"
