#!/bin/sh
# Sets the Quake II compile-tool keys of a settings file from the variables
# QBSP, QVIS and QRAD, taken word for word (blanks, quotes, & and | included).
# usage: set-tools.sh INI all|given
#   all    sets every key, an empty variable emptying its key (a fresh file)
#   given  sets only the keys whose variable is not empty (the user's file)
set -u
ini=$1 which=$2
tmp="$ini.tools.$$"
awk -v which="$which" '
  BEGIN {
    value["quake_ii_qbsp"] = ENVIRON["QBSP"]
    value["quake_ii_vis"] = ENVIRON["QVIS"]
    value["quake_ii_light"] = ENVIRON["QRAD"]
  }
  {
    key = $0; sub(/=.*/, "", key)
    if ((key in value) && index($0, "=") && (which == "all" || value[key] != "")) {
      print key "=" value[key]; next
    }
    print
  }' "$ini" >"$tmp" && mv "$tmp" "$ini" || { rm -f "$tmp"; exit 1; }
