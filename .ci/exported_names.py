#!/usr/bin/env python3
"""Checks the names the libraries export.

    exported_names.py LIBRARY...

A static library (.a) may export only names that start with Zu or zu, names in the project's namespace zu,
the rasterizer names (fillGouraud..., fillTextured..., fetchTexel) and the standard library's own template
copies (vague linkage). A shared library (.so) may export only the public interface: names that start
with Zu, each function declared in zindrel/*.h among them; and each of those functions must have its row
in docs/api.md's reference. Prints every name that breaks the rule, and exits 1 when there is one."""
import os
import re
import subprocess
import sys

RASTERIZER = re.compile(r"^(fillGouraud(Triangle|FlatBottom|FlatTop|Span)|fillTextured(Triangle|FlatBottom|FlatTop|Span)"
                        r"|fetchTexel)$")
STD_NAMES = ("std", "__gnu_cxx", "__cxxabiv1")


def source_name(mangled):
    """The first name of a mangled C++ symbol (its namespace or class, or the function itself), or None
    for an entity of the standard library, or the C name itself."""
    if mangled.startswith("DW.ref."):  # the linker's reference to a personality routine or type
        return source_name(mangled[len("DW.ref."):])
    if mangled == "__gxx_personality_v0":
        return None
    if not mangled.startswith("_Z"):
        return mangled
    rest = mangled[2:]
    for special in ("TV", "TI", "TS", "TT", "GV", "GR", "TH", "TW"):  # tables, guards and thread wrappers
        if rest.startswith(special):
            rest = rest[2:]
            break
    rest = rest.lstrip("Z")  # a name local to a function: the function's
    rest = rest.lstrip("N").lstrip("rVKO")
    if rest.startswith("S") and len(rest) > 1 and rest[1] in "tabsiod":  # std::, std::allocator, std::string…
        return None
    if rest.startswith(("nw", "na", "dl", "da")):  # operator new and delete (placement forms, inline)
        return None
    m = re.match(r"(\d+)", rest)
    if not m:
        return rest
    length = int(m.group(1))
    name = rest[len(m.group(1)):len(m.group(1)) + length]
    return None if name in STD_NAMES else name


def defined_names(path, dynamic):
    command = ["nm", "--defined-only"] + (["-D"] if dynamic else ["--extern-only"]) + [path]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    names = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] not in ("A",):
            names.append(fields[2].split("@")[0])
    return names


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True)
    return out.stdout.splitlines()


def public_functions(root):
    """The functions zindrel/*.h declares, by name."""
    found = set()
    folder = os.path.join(root, "zindrel")
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".h"):
            with open(os.path.join(folder, entry), encoding="utf-8") as header:
                for line in header:
                    if line[:1].isspace() or line.startswith(("constexpr", "inline", "static", "typedef", "struct", "enum", "#", "//")):
                        continue
                    m = re.match(r"^[\w:<>\*&\s]*?\b(Zu\w+)\(", line)
                    if m:
                        found.add(m.group(1))
    return found


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = 0
    for path in sys.argv[1:]:
        shared = ".so" in os.path.basename(path)
        names = defined_names(path, shared)
        readable = demangle(names)
        for mangled, plain in zip(names, readable):
            first = source_name(mangled)
            if shared:
                good = first is not None and first.startswith("Zu")
            else:
                good = first is None or first.startswith(("Zu", "zu")) or bool(RASTERIZER.match(first))
            if not good:
                print(f"{path}: exports {plain}")
                faults += 1
        if shared:
            exported = {re.sub(r"\(.*", "", plain) for plain in readable}
            for name in sorted(public_functions(root) - exported):
                print(f"{path}: does not export the public function {name} (is ZU_API missing from its definition?)")
                faults += 1
            with open(os.path.join(root, "docs", "api.md"), encoding="utf-8") as guide:
                reference = guide.read().split("## Reference", 1)[-1]
            for name in sorted(public_functions(root)):
                if not re.search(r"\b" + name + r"\(", reference):
                    print(f"docs/api.md: the reference has no row for {name}")
                    faults += 1
        print(f"{path}: {len(names)} names exported")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
