/*
 * Hands program resources to the Qt dialog, converting table strings to control text first.
 */
#include "window/BackEnd.h"

#include "platform/widgets/Application.h"
#include "res/Resources.h"

void ShowApplicationIcon(platform::Dialog& dialog) { dialog.SetIcon(ApplicationIcon()); }

std::string LoadStringResource(int id) { return platform::ToControlText(LoadResourceString(id)); }
