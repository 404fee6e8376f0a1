#!/usr/bin/env bash
# The two include spellings the rooms' build cannot stop (see cmake/Rooms.cmake): a path out of a
# room's folder ("../window/..."), and a Qt header (<QString>, <QtCore/QObject>) in a room that must
# build without Qt, in case a library it links one day brings Qt's include path along.
set -uo pipefail
cd "$(dirname "$0")/.."

out_of_folder='#include[[:space:]]*"\.\./'
any_qt='#include[[:space:]]*<Q[A-Za-z]'
# The patterns themselves, so that a broken one cannot pass every file.
printf '#include "../window/X.h"\n' | grep -qE "$out_of_folder" || { echo "pattern out_of_folder broken"; exit 1; }
printf '#include <QtWidgets/QWidget>\n#include <QString>\n#include <queue>\n' | grep -cE "$any_qt" | grep -qx 2 ||
  { echo "pattern any_qt broken"; exit 1; }

rooms=(app window connection traffic settings turn display fields record adapter platform res)
without_qt=(connection traffic settings turn display fields record adapter platform/*.h platform/*.cpp)

status=0
if grep -rnE "$out_of_folder" "${rooms[@]}"; then
  echo "^ an include leaves its room's folder: name the room instead"
  status=1
fi
if grep -rnE "$any_qt" "${without_qt[@]}"; then
  echo "^ Qt in a room that builds without it"
  status=1
fi
[ $status -eq 0 ] && echo "rooms include only what their links allow: ${#rooms[@]} rooms read"
exit $status
