#!/usr/bin/env bash
# Fails when a library file includes a layer above its own, or a platform header outside the
# platform implementation:
#   vrel/core/   may include vrel/core/ only
#   vrel/alloc/  may include vrel/core/ and vrel/alloc/
#   vrel/system/ and vrel/panic_unwind/ may include everything
#   platform headers (<unistd.h>, <pthread.h>, <sys/...>, ...) only under vrel/system/sys/unix/
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2

find vrel -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.S' \) -print0 |
  xargs -0 grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' |
  awk '
    BEGIN {
      platform = "^(unistd|pthread|fcntl|signal|dlfcn|dirent|poll|netdb|termios|spawn|pwd|grp|sched|semaphore|syslog|utime|link|execinfo|ucontext|unwind|cpuid|x86intrin|immintrin|elf|malloc|alloca|errno|cerrno|csignal|time|ctime)(\\.h)?$|^(sys|netinet|arpa|net|linux|asm|bits|mach|mach-o)/"
      bad = 0
    }
    {
      split($0, parts, ":")
      file = parts[1]; line = parts[2]
      inc = $0
      sub(/^[^#]*#[[:space:]]*include[[:space:]]*[<"]/, "", inc)
      sub(/[>"].*$/, "", inc)
      if (file ~ /^vrel\/core\// && inc ~ /^vrel\/(alloc|system|panic_unwind)\//) {
        print "layering: " file ":" line " includes " inc " (core may include only core)"; bad = 1
      }
      if (file ~ /^vrel\/alloc\// && inc ~ /^vrel\/(system|panic_unwind)\//) {
        print "layering: " file ":" line " includes " inc " (alloc may include only core and alloc)"; bad = 1
      }
      if (file !~ /^vrel\/system\/sys\/unix\// && inc ~ platform) {
        print "layering: " file ":" line " includes platform header <" inc "> outside vrel/system/sys/unix/"; bad = 1
      }
    }
    END { if (!bad) print "layering: ok"; exit bad }'
