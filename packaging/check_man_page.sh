#!/bin/sh
# Checks a man page made from quaylink-cli --help: the diff arrow is there as UTF-8 (not
# "???"), and two usage lines of one entry stay two lines.
set -eu
page=$(zcat "$1")
fail() { echo "$1: $2" >&2; exit 1; }
printf '%s\n' "$page" | grep -qF 'label: old → new' || fail "$1" "the diff arrow is lost"
printf '%s\n' "$page" | grep -qF '???' && fail "$1" "a character became ???"
printf '%s\n' "$page" | grep -A1 '^records show FILE' | tail -n 1 | grep -qx '\.br' ||
  fail "$1" "the usage lines of records show run together"
echo "$1: ok"
