#include "app/Environment.h"

#include <cstdlib>

void SetEnvironmentValue(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }
