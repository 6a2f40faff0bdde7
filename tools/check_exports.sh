#!/usr/bin/env bash
# Fails when libvrel.so exports anything but the library's own families (the vrel namespace:
# functions, data, vtables and type information) and its fixed-name entry points.
set -uo pipefail
lib="$1"
bad=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -vE \
  '^_ZN[KOR]*4vrel|^_ZT[VIS]N4vrel|^_ZTVN4vrel|^_ZGVZN4vrel|^_ZZN4vrel|^(__)?vrel_|^_init$|^_fini$|^_edata$|^_end$|^__bss_start$' || true)
if [ -n "$bad" ]; then
  echo "exports: symbols outside the library's families:"
  echo "$bad" | head -50
  exit 1
fi
echo "exports: ok ($(nm -D --defined-only "$lib" | wc -l) symbols)"
