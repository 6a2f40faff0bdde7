// The debugger's pretty-printers, carried inside the library: gdb runs the scripts of a
// `.debug_gdb_scripts` section for every program that loads the library (when the library's
// folder is in its auto-load safe path), so nothing has to be installed beside it. One entry:
// the kind byte 4 (Python text), the script's name on its own line, the text, a NUL. The
// section is mergeable strings, so copies from several objects of a static link fold into one.
// (It is not allocated, costs nothing at run time, and is removed with the debug information
// by `strip`: the installed auto-load file covers stripped libraries.)
  .pushsection ".debug_gdb_scripts", "MS", @progbits, 1
  .byte 4
  .ascii "vrel_printers.py\n"
  .incbin "tools/gdb/vrel_printers.py"
  .byte 0
  .popsection
  .section .note.GNU-stack, "", @progbits
