# GDB pretty-printers for vrel's vocabulary types.
#
# One file serves three ways:
#   - carried inside libvrel.so in its .debug_gdb_scripts section (vrel/gdb_scripts.S), so gdb
#     loads it for every program linked against the library once the library's folder is in
#     gdb's auto-load safe path;
#   - installed beside the library as its auto-load file, named after the library's real file
#     with "-gdb.py" appended (libvrel.so.1.2.3-gdb.py), for libraries whose debug sections
#     were stripped;
#   - read by hand: `source tools/gdb/vrel_printers.py`, or imported and `vrel_register()`ed.
# Loading it twice replaces the first registration, so any two of these can meet.
#
# The printers read the types' layouts directly (they never call into the inferior), so they
# work on core files and stopped threads alike. Whatever they read may be garbage (a value
# before its constructor ran, a freed block): every read is bounded by gdb's `print elements`
# limit where it can be, and a failed read shows as a short note in place of the value instead
# of a Python exception.
#
# Everything this script defines begins with "vrel" or "_vrel": gdb runs section scripts and
# auto-load files in its one shared Python namespace.

import re

import gdb
import gdb.printing


# ---- reading the inferior ------------------------------------------------------------------

def _vrel_elements_limit():
    """gdb's `print elements` setting, or None when unlimited."""
    try:
        limit = gdb.parameter("print elements")
    except (gdb.error, RuntimeError):
        return 200
    if limit is None or limit <= 0:
        return None
    return int(limit)


def _vrel_word_type():
    """An unsigned integer type of pointer width (the library's `usize`)."""
    for name in ("unsigned long", "unsigned long long"):
        t = gdb.lookup_type(name)
        if t.sizeof == gdb.lookup_type("void").pointer().sizeof:
            return t
    return gdb.lookup_type("unsigned long")


def _vrel_host_can_show(text):
    """Whether gdb can write `text` in its host character set as it is."""
    try:
        charset = gdb.host_charset()
    except AttributeError:  # (older gdb: no way to ask, and such hosts were UTF-8 in practice)
        return True
    try:
        text.encode(charset)
        return True
    except (LookupError, UnicodeError):
        return False


def _vrel_max_value_size():
    """gdb's `max-value-size` setting (its guard against huge values), or None when unlimited."""
    try:
        most = gdb.parameter("max-value-size")
    except (gdb.error, RuntimeError):
        return 65536
    return None if most is None or most <= 0 else int(most)


def _vrel_read_text(ptr, length):
    """The UTF-8 text of `length` bytes at `ptr`, decoded lossily (U+FFFD for each invalid
    sequence), as something a printer's to_string may return: a Python string when the host
    character set can show it, else a character array of the repaired UTF-8 that gdb escapes
    by its own rules. Only as much is read as the `print elements` limit can show; gdb cuts
    the text there and writes its "..." mark. Without that limit, text longer than gdb's
    `max-value-size` is not read at all (None), as gdb refuses such values of its own."""
    limit = _vrel_elements_limit()
    if limit is not None:
        # A character takes at most 4 bytes, and each invalid byte becomes one U+FFFD, so this
        # many bytes decode to more characters than gdb shows; a character cut at the end of
        # the read lies beyond what it shows.
        want = min(length, 4 * (limit + 2))
    else:
        most = _vrel_max_value_size()
        if most is not None and length > most:
            return None
        want = length
    data = bytes(gdb.selected_inferior().read_memory(int(ptr), want)) if want else b""
    text = data.decode("utf-8", errors="replace")
    if _vrel_host_can_show(text):
        return text
    repaired = text.encode("utf-8")
    return gdb.Value(repaired, gdb.lookup_type("char").array(len(repaired) - 1))


def _vrel_template_arg(t, i):
    try:
        return t.template_argument(i)
    except (gdb.error, RuntimeError, TypeError):
        return None


def _vrel_is_empty_type(t):
    """A type without data (`Unit`, `fmt::Error`): printed as nothing at all."""
    t = t.strip_typedefs()
    return t.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION) and not t.fields()


def _vrel_note(what, addr):
    return "<%s at 0x%x>" % (what, int(addr))


_VREL_READ_ERRORS = (gdb.MemoryError, gdb.error, OverflowError, ValueError)


def _vrel_fetched(value):
    """`value` read now, or a note in its place when its memory cannot be read: gdb would end
    the whole print at the first child it fails to read."""
    try:
        value.fetch_lazy()
        return value
    except _VREL_READ_ERRORS:
        return _vrel_note("unreadable memory", value.address or 0)


# ---- text ----------------------------------------------------------------------------------

class VrelTextPrinter:
    """Text as a quoted string: `Str`, `String`, `BoxStr`, platform strings, paths."""

    def __init__(self, ptr, length):
        self.ptr = ptr
        self.length = length
        self.rendered = None

    def render(self):
        if self.rendered is None:
            length = int(self.length)
            try:
                text = _vrel_read_text(self.ptr, length)
                self.rendered = (text, True) if text is not None else (
                    "<text of %d bytes, more than max-value-size>" % length, False)
            except _VREL_READ_ERRORS:
                self.rendered = ("%s, length %d" % (_vrel_note("unreadable text", self.ptr), length), False)
        return self.rendered

    def to_string(self):
        return self.render()[0]

    def display_hint(self):
        return "string" if self.render()[1] else None


def vrel_str_printer(val):
    """`Str` and `BoxStr` alike: a pointer and a length in bytes."""
    return VrelTextPrinter(val["ptr_"], val["len_"])


def _vrel_vec_parts(vec):
    """(element pointer, length, capacity) of a `Vec`."""
    elem = _vrel_template_arg(vec.type.strip_typedefs(), 0)
    buf = vec["buf_"]["buf_"]
    ptr = buf["ptr"]
    if elem is not None:
        ptr = ptr.cast(elem.pointer())
    return ptr, vec["len_"], buf["cap"]


def vrel_string_printer(val):
    ptr, length, _ = _vrel_vec_parts(val["vec_"])
    return VrelTextPrinter(ptr, length)


# Platform strings and paths are any bytes; they show as text the way their `Display` does,
# lossily. Each wraps the next down to a byte view, a byte vector or an exact-size block.

def vrel_os_str_printer(val):
    """`OsStr` and `Path` (which holds one)."""
    inner = val["inner_"]
    if inner.type.strip_typedefs().tag == "vrel::OsStr":
        inner = inner["inner_"]
    return VrelTextPrinter(inner["ptr_"], inner["len_"])


def vrel_os_string_printer(val):
    """`OsString` and `PathBuf` (which holds one)."""
    inner = val["inner_"]
    if inner.type.strip_typedefs().tag == "vrel::OsString":
        inner = inner["inner_"]
    ptr, length, _ = _vrel_vec_parts(inner["inner_"])
    return VrelTextPrinter(ptr, length)


def vrel_box_os_str_printer(val):
    """`BoxOsStr` and `BoxPath` (which holds one)."""
    inner = val["inner_"]
    if inner.type.strip_typedefs().tag == "vrel::BoxOsStr":
        inner = inner["inner_"]
    return VrelTextPrinter(inner["ptr_"], inner["len_"])


# ---- sequences -----------------------------------------------------------------------------

class VrelSequencePrinter:
    """Elements in order, with a summary line: `Vec`, `Slice`, `SliceMut`."""

    def __init__(self, name, ptr, length, capacity=None):
        self.name = name
        self.ptr = ptr
        self.length = int(length)
        self.capacity = None if capacity is None else int(capacity)

    def to_string(self):
        if self.capacity is None:
            return "%s (length %d)" % (self.name, self.length)
        return "%s (length %d, capacity %d)" % (self.name, self.length, self.capacity)

    def display_hint(self):
        return "array"

    def children(self):
        # Lazily: gdb stops asking at its `print elements` limit, so a garbage length costs
        # nothing; and at the first element that cannot be read, so that without the limit
        # it still ends where the readable memory does.
        for i in range(self.length):
            element = _vrel_fetched(self.ptr[i])
            yield "[%d]" % i, element
            if isinstance(element, str):
                return


def vrel_vec_printer(val):
    ptr, length, cap = _vrel_vec_parts(val)
    return VrelSequencePrinter("vrel::Vec", ptr, length, cap)


def vrel_slice_printer(val):
    name = "vrel::SliceMut" if val.type.strip_typedefs().tag.startswith("vrel::SliceMut<") else "vrel::Slice"
    return VrelSequencePrinter(name, val["ptr_"], val["len_"])


# ---- single values -------------------------------------------------------------------------

class VrelWrapperPrinter:
    """A label with at most one value inside: `Some = {5}`, `None`, `Ok = {..}`, boxes."""

    def __init__(self, label, value=None):
        self.label = label
        self.value = value

    def to_string(self):
        return self.label

    def display_hint(self):
        return "array"

    def children(self):
        if self.value is not None:
            yield "value", _vrel_fetched(self.value)


def vrel_option_printer(val):
    s = val.type.strip_typedefs()
    if any(f.name == "ptr_" for f in s.fields()):  # Option<T&>: a pointer, null for None
        ptr = val["ptr_"]
        return VrelWrapperPrinter("Some", ptr.dereference()) if int(ptr) else VrelWrapperPrinter("None")
    storage = val["s_"]
    if not bool(storage["some_"]):
        return VrelWrapperPrinter("None")
    return VrelWrapperPrinter("Some", storage["val_"])


def vrel_result_printer(val):
    storage = val["s_"]
    if bool(storage["is_err_"]):
        label, inner = "Err", storage["err_"]
    else:
        label, inner = "Ok", storage["ok_"]
    if _vrel_is_empty_type(inner.type):
        inner = None
    return VrelWrapperPrinter(label, inner)


def vrel_box_printer(val):
    ptr = val["ptr_"]
    if not int(ptr):  # moved from
        return VrelWrapperPrinter("vrel::Box (null)")
    return VrelWrapperPrinter("vrel::Box", ptr.dereference())


def _vrel_shared_parts(val):
    """(strong, weak, value or None) of the block behind an `Arc` or `Weak`; the weak count
    leaves out the one reference all `Arc`s hold together while the value lives."""
    inner = val["inner_"]
    counts = inner.cast(_vrel_word_type().pointer())
    strong = int(counts[0])
    weak = int(counts[1])
    if strong > 0:
        weak -= 1
    value = None
    elem = _vrel_template_arg(val.type.strip_typedefs(), 0)
    if elem is not None and strong > 0:
        # The value sits at the first offset past the two count words that suits its alignment.
        align = max(elem.alignof, 1)
        offset = (2 * _vrel_word_type().sizeof + align - 1) // align * align
        value = (inner.cast(gdb.lookup_type("char").pointer()) + offset).cast(elem.pointer()).dereference()
    return strong, weak, value


def vrel_arc_printer(val):
    if not int(val["inner_"]):
        return VrelWrapperPrinter("vrel::Arc (null)")
    strong, weak, value = _vrel_shared_parts(val)
    return VrelWrapperPrinter("vrel::Arc (strong %d, weak %d)" % (strong, weak), value)


def vrel_weak_printer(val):
    if not int(val["inner_"]):
        return VrelWrapperPrinter("vrel::Weak (null)")
    strong, weak, value = _vrel_shared_parts(val)
    if strong == 0:
        return VrelWrapperPrinter("vrel::Weak (value dropped, weak %d)" % weak)
    return VrelWrapperPrinter("vrel::Weak (strong %d, weak %d)" % (strong, weak), value)


# ---- the ordered map -----------------------------------------------------------------------

# A height beyond this cannot be a real tree (each level multiplies the entries by at least 6).
_VREL_BTREE_MAX_HEIGHT = 40
_VREL_BTREE_CAPACITY = 11


def _vrel_btree_entries(map_val):
    """(key, value) of every entry in ascending order: an in-order walk from the root, each
    node's entries interleaved with its children (child i holds the keys before key i). The
    walk stops at the map's length, and the height bounds its depth, so a damaged tree cannot
    make it run away."""
    root = map_val["root_"]
    height = int(map_val["height_"])
    if not int(root):
        return
    if height > _VREL_BTREE_MAX_HEIGHT:
        raise ValueError("height %d" % height)
    internal = root.dereference()["parent"].type  # the parent link has the internal kind

    def walk(node, h):
        leaf = node.dereference()
        n = int(leaf["len"])
        if n > _VREL_BTREE_CAPACITY:
            raise ValueError("node length %d" % n)
        edges = node.cast(internal).dereference()["edges"] if h > 0 else None
        for i in range(n):
            if edges is not None:
                yield from walk(edges[i], h - 1)
            yield _vrel_fetched(leaf["keys"][i]), _vrel_fetched(leaf["vals"][i])
        if edges is not None:
            yield from walk(edges[n], h - 1)

    remaining = int(map_val["length_"])
    for entry in walk(root, height):
        if remaining == 0:
            return
        remaining -= 1
        yield entry


class VrelMapPrinter:
    """A map as key/value pairs in the order `entries()` yields them, or a set as its keys.
    A walk that meets a damaged structure ends with `note` in place of the next entry."""

    def __init__(self, name, length, entries, note, keys_only=False):
        self.name = name
        self.length = length
        self.entries = entries
        self.note = note
        self.keys_only = keys_only

    def to_string(self):
        return "%s (length %d)" % (self.name, int(self.length))

    def display_hint(self):
        return "array" if self.keys_only else "map"

    def children(self):
        i = 0
        try:
            for key, value in self.entries():
                if self.keys_only:
                    yield "[%d]" % i, key
                else:
                    yield "key[%d]" % i, key
                    yield "value[%d]" % i, value
                i += 1
        except _VREL_READ_ERRORS:
            if self.keys_only:
                yield "[%d]" % i, self.note
            else:
                yield "key[%d]" % i, self.note
                yield "value[%d]" % i, "..."


def _vrel_btree_printer(name, map_val, keys_only=False):
    return VrelMapPrinter(name, map_val["length_"], lambda: _vrel_btree_entries(map_val),
                          _vrel_note("damaged tree", map_val["root_"]), keys_only)


def vrel_btree_map_printer(val):
    return _vrel_btree_printer("vrel::BTreeMap", val)


def vrel_btree_set_printer(val):
    return _vrel_btree_printer("vrel::BTreeSet", val["map_"], keys_only=True)


# ---- the hash map --------------------------------------------------------------------------

# The table under `HashMap` (and `HashSet`, a map to `Unit`): one block with the slots below
# `ctrl_` (slot i at ctrl_ - (i + 1) slots) and one control byte per bucket from `ctrl_` on;
# a byte with its top bit clear marks a slot that holds an entry (0xFF is EMPTY, 0x80 a
# tombstone). A table that never allocated has bucket mask 0 and points at a shared group.
_VREL_HASH_MIN_BUCKETS = 4
_VREL_HASH_CTRL_CHUNK = 4096


def _vrel_hash_capacity(bucket_mask):
    return bucket_mask if bucket_mask < 8 else (bucket_mask + 1) // 8 * 7


def _vrel_hash_entries(map_val):
    """(key, value) of every entry in bucket order, which is the order the map's own iteration
    (and its Debug form) shows. Control bytes are read a chunk at a time as the walk goes on,
    so gdb's element limit bounds the reading; it stops once it has the map's length."""
    table = map_val["table_"]
    mask = int(table["bucket_mask_"])
    remaining = int(table["items_"])
    if mask == 0 and remaining == 0:
        return
    buckets = mask + 1
    if buckets < _VREL_HASH_MIN_BUCKETS or buckets & mask or remaining > _vrel_hash_capacity(mask):
        raise ValueError("bucket mask %d with %d entries" % (mask, remaining))
    bucket = _vrel_template_arg(table.type.strip_typedefs(), 0)
    if bucket is None:
        raise ValueError("no slot type")
    ctrl = table["ctrl_"]
    slots = ctrl.cast(bucket.pointer())
    inferior = gdb.selected_inferior()
    start = 0
    while remaining > 0 and start < buckets:
        count = min(_VREL_HASH_CTRL_CHUNK, buckets - start)
        for j, c in enumerate(bytes(inferior.read_memory(int(ctrl) + start, count))):
            if c & 0x80:
                continue
            slot = (slots - (start + j + 1)).dereference()
            yield _vrel_fetched(slot["key"]), _vrel_fetched(slot["value"])
            remaining -= 1
            if remaining == 0:
                return
        start += count


def _vrel_hash_printer(name, map_val, keys_only=False):
    return VrelMapPrinter(name, map_val["table_"]["items_"], lambda: _vrel_hash_entries(map_val),
                          _vrel_note("damaged table", map_val["table_"]["ctrl_"]), keys_only)


def vrel_hash_map_printer(val):
    return _vrel_hash_printer("vrel::HashMap", val)


def vrel_hash_set_printer(val):
    return _vrel_hash_printer("vrel::HashSet", val["map_"], keys_only=True)


# ---- time ----------------------------------------------------------------------------------

class VrelDurationPrinter:
    """A `Duration` as its `Debug` text: 1.5s, 1.5ms, 1.5\u00b5s, 123ns."""

    def __init__(self, val):
        self.val = val

    def to_string(self):
        secs = int(self.val["secs_"])
        nanos = int(self.val["nanos_"])
        micro = "\u00b5s" if _vrel_host_can_show("\u00b5") else "us"
        if secs > 0:
            whole, frac, digits, unit = secs, nanos, 9, "s"
        elif nanos >= 1000000:
            whole, frac, digits, unit = nanos // 1000000, nanos % 1000000, 6, "ms"
        elif nanos >= 1000:
            whole, frac, digits, unit = nanos // 1000, nanos % 1000, 3, micro
        else:
            whole, frac, digits, unit = nanos, 0, 0, "ns"
        text = str(whole)
        if frac:
            text += "." + ("%0*d" % (digits, frac)).rstrip("0")
        return text + unit


# ---- registration --------------------------------------------------------------------------

class VrelTypePrinter(gdb.printing.SubPrettyPrinter):
    """One type: its name as gdb spells it, any template arguments, one printer factory."""

    def __init__(self, name, template, factory):
        super().__init__(name)
        pattern = re.escape(name) + (r"<.*>" if template else "")
        self.regex = re.compile("^" + pattern + "$")
        self.template = template
        self.factory = factory

    def matches(self, tag):
        if not self.regex.match(tag):
            return False
        # `vrel::Vec<int>::Inner<char>` matches the pattern too: the `<` after the name must
        # close at the very end.
        return not self.template or _vrel_closing_bracket(tag, len(self.name)) == len(tag) - 1


def _vrel_closing_bracket(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "<":
            depth += 1
        elif text[i] == ">":
            depth -= 1
            if depth == 0:
                return i
    return -1


class VrelPrettyPrinter(gdb.printing.PrettyPrinter):
    def __init__(self):
        super().__init__("vrel", [
            VrelTypePrinter("vrel::Str", False, vrel_str_printer),
            VrelTypePrinter("vrel::String", False, vrel_string_printer),
            VrelTypePrinter("vrel::BoxStr", False, vrel_str_printer),
            VrelTypePrinter("vrel::OsStr", False, vrel_os_str_printer),
            VrelTypePrinter("vrel::OsString", False, vrel_os_string_printer),
            VrelTypePrinter("vrel::BoxOsStr", False, vrel_box_os_str_printer),
            VrelTypePrinter("vrel::path::Path", False, vrel_os_str_printer),
            VrelTypePrinter("vrel::path::PathBuf", False, vrel_os_string_printer),
            VrelTypePrinter("vrel::path::BoxPath", False, vrel_box_os_str_printer),
            VrelTypePrinter("vrel::Vec", True, vrel_vec_printer),
            VrelTypePrinter("vrel::Slice", True, vrel_slice_printer),
            VrelTypePrinter("vrel::SliceMut", True, vrel_slice_printer),
            VrelTypePrinter("vrel::Option", True, vrel_option_printer),
            VrelTypePrinter("vrel::Result", True, vrel_result_printer),
            VrelTypePrinter("vrel::Box", True, vrel_box_printer),
            VrelTypePrinter("vrel::Arc", True, vrel_arc_printer),
            VrelTypePrinter("vrel::Weak", True, vrel_weak_printer),
            VrelTypePrinter("vrel::collections::BTreeMap", True, vrel_btree_map_printer),
            VrelTypePrinter("vrel::collections::BTreeSet", True, vrel_btree_set_printer),
            VrelTypePrinter("vrel::collections::HashMap", True, vrel_hash_map_printer),
            VrelTypePrinter("vrel::collections::HashSet", True, vrel_hash_set_printer),
            VrelTypePrinter("vrel::time::Duration", False, VrelDurationPrinter),
        ])

    def __call__(self, val):
        if not self.enabled:
            return None
        if val.type.code in (gdb.TYPE_CODE_REF, getattr(gdb, "TYPE_CODE_RVALUE_REF", -1)):
            val = val.referenced_value()
        tag = val.type.unqualified().strip_typedefs().tag
        if not tag:
            return None
        for sub in self.subprinters:
            if sub.enabled and sub.matches(tag):
                try:
                    return sub.factory(val)
                except _VREL_READ_ERRORS as e:
                    return VrelWrapperPrinter("<unreadable %s: %s>" % (sub.name, e))
        return None


def vrel_register(objfile=None):
    """Registers the printers for `objfile` (all of gdb when None), replacing an earlier
    registration of the same printers there."""
    gdb.printing.register_pretty_printer(objfile, VrelPrettyPrinter(), replace=True)


if __name__ == "__main__":
    vrel_register(gdb.current_objfile())
