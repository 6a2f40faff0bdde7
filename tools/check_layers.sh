#!/usr/bin/env bash
# Fails when a library file includes a module above its own, an `internal/` header of another
# module, or a platform header outside the platform layer.
#
# The modules stand in one total order, lowest first (docs/layout.md explains each step). A file
# belongs to the first module in ORDER whose pattern matches its path; it may include its own
# module and the ones before it, never one after it, so the modules cannot form a cycle. The
# few includes that still go upward are listed in EXCEPTIONS, each with the reason it stays;
# an exception that no longer occurs is reported (remove it from the list: it only shrinks).
#
# An `internal/` header (`a/b/internal/x.h`) is included only from under its module's folder
# (`a/b/`). Platform headers (<unistd.h>, <pthread.h>, <sys/...>, ...) are included only under
# vrel/system/sys/unix/, except the unwinder's own <unwind.h> in vrel/panic_unwind/ and the
# compiler's vector intrinsics (<immintrin.h>) in the core layer, whose text and byte scans pick
# their vector width with the processor-feature query.
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2

# module  pattern(s) (extended regular expressions on the path, anchored at the start; a
# module without patterns takes its files from FALLBACK). The C view `vrel/abi.h` ranks with the
# core layer: it needs only the core layer's payload forms, and every layer, the core layer's
# own panics included, reaches the fixed-name entry points through it.
ORDER=$(cat <<'LIST'
core            vrel/core/ vrel/abi\.h$
alloc           vrel/alloc/
panic_unwind    vrel/panic_unwind/
sys_records     vrel/system/sys/unix/(io|memchr)\.(h|cpp)$ vrel/system/sys/unix/compat/sockaddr\.h$
error           vrel/system/error/ vrel/system/io/error(_kind)?\.(h|cpp)$
text            vrel/system/ffi/ vrel/system/memchr\.h$ vrel/system/sys_common/(bytestring|os_str_bytes)\.(h|cpp)$
io_traits       vrel/system/io/(io_slice|read|write|seek|buf_read)\.h$ vrel/system/io/traits\.cpp$
net_addr        vrel/system/net/(ip_addr|socket_addr|shutdown|addr_parse_error|parser|render)\.(h|cpp)$ vrel/system/net/internal/(render|parser)\.h$
panic           vrel/system/panic/[^/]+\.h$ vrel/system/panic/(count|try_call)\.cpp$
sys             vrel/system/sys/
time            vrel/system/time/
sync            vrel/system/sync/
sys_common      vrel/system/sys_common/
thread          vrel/system/thread/
io              vrel/system/io/
path            vrel/system/path/
fs              vrel/system/fs/
env             vrel/system/env/
net             vrel/system/net/
process         vrel/system/process/
alloc_global    vrel/system/alloc/
collections     vrel/system/collections/
std_detect      vrel/system/std_detect/
backtrace       vrel/system/backtrace/
system_other
panic_handler   vrel/system/panic/
rt              vrel/system/rt/
top             vrel/[^/]+$
LIST
)
# Matched after every pattern above: folders that are not in the order yet (new ones) rank
# above the portable modules and below the panic handler.
FALLBACK='system_other vrel/system/[^/]+/'

# Upward includes that stay, as "file -> included header   # why".
EXCEPTIONS=$(cat <<'LIST'
vrel/system/io/error.cpp -> vrel/system/sys/unix/os.h   # an error message is the host text of its code
vrel/system/sys/unix/stack_overflow.cpp -> vrel/system/sys_common/thread_info.h   # the overflow report names the thread
vrel/system/sys/unix/stack_overflow.cpp -> vrel/system/sys_common/util.h   # the overflow report is the fatal runtime error
vrel/system/sync/mpsc/blocking.h -> vrel/system/thread/thread.h   # a blocked receiver parks its thread
vrel/system/sync/mpsc/internal/backoff.h -> vrel/system/thread/sleep.h   # spinning yields the processor
vrel/system/sync/once.cpp -> vrel/system/thread/thread.h   # waiters of a running initializer park
vrel/system/sync/mpsc/channel.cpp -> vrel/system/process/process.h   # a broken channel invariant aborts
vrel/system/sys_common/min_stack.cpp -> vrel/system/env/env.h   # VREL_MIN_STACK sets the stack size
vrel/system/sys_common/process.cpp -> vrel/system/env/env.h   # a command starts from the environment
vrel/system/sys_common/thread_info.cpp -> vrel/system/thread/local/local_key.h   # the current thread is a thread-local value
vrel/system/sys_common/thread_info.h -> vrel/system/thread/thread.h   # the current thread is a Thread
vrel/system/sys_common/util.cpp -> vrel/system/thread/thread.h   # the overflow report names the thread
vrel/system/thread/internal/spawn.h -> vrel/system/io/capture.h   # a spawned thread inherits the output capture
vrel/system/path/path.cpp -> vrel/system/fs/fs.h   # is_file and is_dir answer from the file system's status query
vrel/system/sys/unix/fs.h -> vrel/system/path/path.h   # the platform file operations take paths
vrel/system/sys/unix/fs.h -> vrel/system/path/path_buf.h   # and give paths (links, canonical forms, directory entries)
vrel/system/sys/unix/fs.h -> vrel/system/time/system_time.h   # file times are system times
vrel/system/sys/unix/fs_path.h -> vrel/system/path/path.h   # the platform file operations take paths
# Internal headers used across modules, until each has a public home.
vrel/alloc/slice/internal/merge_sort.h -> vrel/core/slice/sort/internal/insertion.h   # the stable sort finishes short runs by insertion
vrel/core/fmt/formatter.cpp -> vrel/core/str/internal/utf8.h   # UTF-8 decoding
vrel/system/io/adapters.h -> vrel/core/str/internal/iter_support.h   # the line iterators share the range-for helper of the text iterators
LIST
)

find vrel -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.S' \) -print0 | sort -z |
  xargs -0 grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' |
  awk -v order="$ORDER" -v fallback="$FALLBACK" -v exceptions="$EXCEPTIONS" '
    BEGIN {
      platform = "^(unistd|pthread|fcntl|signal|dlfcn|dirent|poll|netdb|termios|spawn|pwd|grp|sched|semaphore|syslog|utime|link|execinfo|ucontext|unwind|cpuid|x86intrin|immintrin|elf|malloc|alloca|errno|cerrno|csignal|time|ctime)(\\.h)?$|^(sys|netinet|arpa|net|linux|asm|bits|mach|mach-o)/"
      bad = 0; npat = 0; nmod = 0
      n = split(order, lines, "\n")
      for (i = 1; i <= n; i++) {
        k = split(lines[i], f, /[[:space:]]+/)
        if (k < 1 || f[1] == "") continue
        rank[f[1]] = ++nmod
        for (j = 2; j <= k; j++) if (f[j] != "") { pat[++npat] = "^" f[j]; patmod[npat] = f[1] }
      }
      split(fallback, f, /[[:space:]]+/)
      pat[++npat] = "^" f[2]; patmod[npat] = f[1]
      n = split(exceptions, lines, "\n")
      for (i = 1; i <= n; i++) {
        e = lines[i]; sub(/[[:space:]]*#.*$/, "", e)
        if (e == "") continue
        allowed[e] = 1; seen[e] = 0
      }
    }
    function module_of(path,   i) {
      for (i = 1; i <= npat; i++) if (path ~ pat[i]) return patmod[i]
      return ""
    }
    {
      split($0, parts, ":")
      file = parts[1]; line = parts[2]
      inc = $0
      sub(/^[^#]*#[[:space:]]*include[[:space:]]*[<"]/, "", inc)
      sub(/[>"].*$/, "", inc)
      if (inc ~ /^vrel\//) {
        from = module_of(file); to = module_of(inc)
        if (from != "" && to != "" && rank[to] > rank[from]) {
          key = file " -> " inc
          if (key in allowed) seen[key] = 1
          else { print "layering: " file ":" line " includes " inc " (module " from " may not include " to ", which comes after it)"; bad = 1 }
        }
        if (inc ~ /\/internal\//) {
          owner = inc; sub(/\/internal\/.*$/, "/", owner)
          if (index(file, owner) != 1) {
            key = file " -> " inc
            if (key in allowed) { seen[key] = 1; next }
            print "layering: " file ":" line " includes " inc " (an internal header of " owner ")"; bad = 1
          }
        }
      } else if (inc ~ platform && file !~ /^vrel\/system\/sys\/unix\// &&
                 !(file ~ /^vrel\/panic_unwind\// && inc == "unwind.h") &&
                 !(file ~ /^vrel\/core\// && inc == "immintrin.h")) {
        print "layering: " file ":" line " includes platform header <" inc "> outside vrel/system/sys/unix/"; bad = 1
      }
    }
    END {
      for (e in seen) if (!seen[e]) print "layering: note: listed exception no longer occurs (remove it): " e
      if (!bad) print "layering: ok"
      exit bad
    }'
