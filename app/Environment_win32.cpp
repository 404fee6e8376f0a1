#include "app/Environment.h"

#include <cstdlib>

// The C runtime's copy, which getenv reads (in the adapter DLL too: it shares the system's runtime).
// Windows keeps no empty values: an empty one removes the variable, which means "sim" all the same.
void SetEnvironmentValue(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }
