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

platform='unistd|pthread|fcntl|signal|dlfcn|dirent|poll|netdb|termios|spawn|pwd|grp|sched|semaphore|syslog|utime|link|execinfo|ucontext|unwind|cpuid|x86intrin|immintrin|elf|mach-o/[^>]*|mach/[^>]*|malloc|alloca|errno|cerrno|csignal|time|ctime|sys/[^>]*|netinet/[^>]*|arpa/[^>]*|net/[^>]*|linux/[^>]*|asm/[^>]*|bits/[^>]*'
status=0

report() { echo "layering: $1"; status=1; }

while IFS= read -r -d '' f; do
  while IFS=: read -r line text; do
    inc=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/p' <<<"$text")
    [ -n "$inc" ] || continue
    case "$f" in
      vrel/core/*)
        [[ "$inc" == vrel/alloc/* || "$inc" == vrel/system/* || "$inc" == vrel/panic_unwind/* ]] &&
          report "$f:$line includes $inc (core may include only core)" ;;
      vrel/alloc/*)
        [[ "$inc" == vrel/system/* || "$inc" == vrel/panic_unwind/* ]] &&
          report "$f:$line includes $inc (alloc may include only core and alloc)" ;;
    esac
    if [[ "$f" != vrel/system/sys/unix/* ]] && grep -qE "^($platform)\.h$|^($platform)$" <<<"$inc"; then
      report "$f:$line includes platform header <$inc> outside vrel/system/sys/unix/"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$f")
done < <(find vrel -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.S' \) -print0)

[ $status -eq 0 ] && echo "layering: ok"
exit $status
