/*
 * Fetches a string resource by ID and converts it to control text.
 */
#include "window/BackEnd.h"

#include "platform/widgets/Application.h"
#include "res/Resources.h"

std::string LoadStringResource(int id) { return platform::ToControlText(LoadResourceString(id)); }
