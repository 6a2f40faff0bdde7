#!/usr/bin/env bash
# Keeps the guides' code and output blocks equal to the compiled examples they quote.
#   sync_guides.sh [--update] <guides dir>
#
# In a guide, a fenced block right after one of these lines is a quotation:
#   <!-- source: NAME.cpp#PART -->   the lines between "// begin-example: PART" and
#                                    "// end-example: PART" in examples/NAME.cpp, less the
#                                    begin line's indentation
#   <!-- output: NAME -->            examples/NAME.out, what the example prints
# Without --update, prints the differences and fails when a block is stale, a quoted part
# or file is missing, or an example is quoted by no guide; with it, rewrites the blocks.
set -euo pipefail
update=0
if [ "${1:-}" = --update ]; then update=1; shift; fi
dir=$1
status=0

# Writes the guide with every quoted block rebuilt from its source.
rebuild() {
  awk -v ex="$dir/examples" '
    function fail(msg) { printf "%s:%d: %s\n", FILENAME, FNR, msg > "/dev/stderr"; bad = 1 }
    function quote_part(file, part,   line, on, found, indent, n) {
      path = ex "/" file
      on = 0; found = 0
      while ((getline line < path) > 0) {
        if (line ~ "^[ \t]*// end-example: " part "$") { on = 0; continue }
        if (on && line !~ /^[ \t]*\/\/ (begin|end)-example: /) {
          if (substr(line, 1, indent) == pad) line = substr(line, indent + 1)
          else if (line ~ /^[ \t]*$/) line = ""
          else fail("line of " file "#" part " indented less than its begin marker")
          print line
        }
        if (line ~ "^[ \t]*// begin-example: " part "$") {
          if (found) print ""   # a blank line between the regions of one part
          on = 1; found = 1
          match(line, /^[ \t]*/); indent = RLENGTH; pad = substr(line, 1, indent)
        }
      }
      n = close(path)
      if (n < 0) fail("no file " path)
      else if (!found) fail("no part \"" part "\" in " file)
    }
    function quote_file(path,   line, n) {
      while ((getline line < path) > 0) print line
      if (close(path) < 0) fail("no file " path)
    }
    skip == 1 {
      if ($0 ~ /^```/) { skip = 0; print }
      next
    }
    want != "" {
      print
      if ($0 !~ /^```/) { fail("a quotation marker must be followed by a fenced block"); want = ""; next }
      if (want == "source:") {
        split(name, p, "#")
        if (p[2] == "") fail("a source quotation names a part: NAME.cpp#PART")
        else quote_part(p[1], p[2])
      } else {
        quote_file(ex "/" name ".out")
      }
      want = ""; skip = 1
      next
    }
    /^<!-- (source|output): [^ ]+ -->$/ { want = $2; name = $3; print; next }
    { print }
    END { if (skip) fail("unterminated fenced block"); exit bad }
  ' "$1"
}

for guide in "$dir"/*.md; do
  fresh=$(mktemp)
  if ! rebuild "$guide" > "$fresh"; then status=1; fi
  if ! cmp -s "$guide" "$fresh"; then
    if [ $update = 1 ]; then
      cp "$fresh" "$guide"
      echo "updated $guide"
    else
      echo "$guide is out of step with its examples (run docs/guides/sync_guides.sh --update docs/guides):"
      diff -u "$guide" "$fresh" | sed 1,2d || true
      status=1
    fi
  fi
  rm -f "$fresh"
done

# Every example is shown somewhere.
for src in "$dir"/examples/*.cpp; do
  name=$(basename "$src")
  if ! grep -q "^<!-- source: $name#" "$dir"/*.md; then
    echo "$name is quoted by no guide"
    status=1
  fi
done
exit $status
