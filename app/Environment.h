// Setting a variable of the process's environment, which libraries it loads read too.
#pragma once

#include <string>

void SetEnvironmentValue(const std::string& name, const std::string& value);
