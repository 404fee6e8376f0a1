// Placeholder: being written.
#include "fields/ParseHexField.h"

uint32_t ParseHexField(const char*) { return 0; }
