#!/usr/bin/env bash
# The two include spellings the rooms' build cannot stop (see cmake/Rooms.cmake): a path out of a
# room's folder ("../window/..."), and a header of Qt's Widgets or Gui module by its module path
# (<QtWidgets/QWidget>) in a room that must build without them.
set -uo pipefail
cd "$(dirname "$0")/.."

out_of_folder='#include[[:space:]]*"\.\./'
widgets_or_gui='#include[[:space:]]*<Qt(Widgets|Gui)[/>]'
# The patterns themselves, so that a broken one cannot pass every file.
printf '#include "../window/X.h"\n' | grep -qE "$out_of_folder" || { echo "pattern out_of_folder broken"; exit 1; }
printf '#include <QtWidgets/QWidget>\n#include <QtGui>\n' | grep -cE "$widgets_or_gui" | grep -qx 2 ||
  { echo "pattern widgets_or_gui broken"; exit 1; }

rooms=(app window connection traffic settings display fields record adapter platform res)
without_widgets=(connection traffic settings display fields record adapter platform/*.h platform/*.cpp)

status=0
if grep -rnE "$out_of_folder" "${rooms[@]}"; then
  echo "^ an include leaves its room's folder: name the room instead"
  status=1
fi
if grep -rnE "$widgets_or_gui" "${without_widgets[@]}"; then
  echo "^ Qt Widgets or Gui in a room that builds without them"
  status=1
fi
[ $status -eq 0 ] && echo "rooms include only what their links allow: ${#rooms[@]} rooms read"
exit $status
