#include "file_store.h"
