#!/usr/bin/env bash
# Builds the fixed tree of the fixed runs in directory $1 (which must not
# exist): files and directories with fixed contents, sizes, modes and times,
# so that every listing of it is the same on every machine.
#
#   make_tree.sh DIR
set -euo pipefail
root=$1
mkdir "$root"
cd "$root"
mkdir -p docs/sub src/lib .cache bin
printf 'hello\n' >README.TXT
printf 'to do\n' >notes.txt
printf 'minutes\n' >"docs/Meeting Minutes.txt"
printf 'scratch\n' >docs/old.tmp
printf 'dear sir\n' >docs/letter.doc
printf 'deep\n' >docs/sub/deep.txt
printf 'x\n' >docs/sub/another.tmp
head -c 2000 /dev/zero | tr '\0' 'x' >src/main.cpp
head -c 999 /dev/zero >src/util.h
head -c 70000 /dev/zero >src/lib/a.o
truncate -s 1500000 big.dat
: >empty.log
printf 'secret\n' >.hidden
printf 'cached\n' >.cache/x.tmp
printf 'read only\n' >ro.txt
printf '@echo off\n' >run.bat
printf 'MZ\n' >tool.exe
printf 'MZ\n' >app.com
printf '#!/bin/sh\n' >bin/grep
printf 'lower\n' >Mixed.Case.Name.txt
chmod 444 ro.txt

# name and time; every file, then the directories from the deepest up.
stamp() { touch -h -d "$2" -- "$1"; }
stamp README.TXT '1996-01-31 10:30:02'
stamp notes.txt '2024-03-15 14:05:00'
stamp "docs/Meeting Minutes.txt" '2010-07-04 09:00:00'
stamp docs/old.tmp '1985-12-25 23:59:58'
stamp docs/letter.doc '1999-12-31 00:00:00'
stamp docs/sub/deep.txt '2001-09-09 01:46:40'
stamp docs/sub/another.tmp '2100-02-28 12:00:00'
stamp src/main.cpp '2020-02-29 12:34:56'
stamp src/util.h '2020-03-01 08:00:00'
stamp src/lib/a.o '2023-11-05 17:45:30'
stamp big.dat '2015-06-15 06:15:00'
stamp empty.log '2005-05-05 05:05:05'
stamp .hidden '2012-12-12 12:12:12'
stamp .cache/x.tmp '2019-01-01 00:00:00'
stamp ro.txt '1990-10-10 10:10:10'
stamp run.bat '1993-03-03 03:03:03'
stamp tool.exe '1994-04-04 16:44:44'
stamp app.com '1995-05-05 11:11:11'
stamp bin/grep '2022-02-22 22:22:22'
stamp Mixed.Case.Name.txt '2021-08-16 19:20:21'
stamp docs/sub '2011-11-11 11:11:11'
stamp src/lib '2018-08-08 08:08:08'
stamp docs '2011-01-01 13:00:00'
stamp src '2018-01-01 07:00:00'
stamp .cache '2019-01-01 00:00:02'
stamp bin '2022-02-22 22:22:24'
