"""Checks the code against the module table of docs/architecture.md: every
#include "module/..." or <module/...> in src/ goes to the file's own module
or to one the table lets it include, and so does every header that such an
include brings along (a module that reaches another's types through a third
header uses them all the same); and every module library in CMakeLists.txt
links exactly the modules its row names (app: every other module, with the
program's executable linking the window backend).

Usage: python3 tools/check-modules.py [SOURCE_ROOT]
Prints one line per fault and exits 1 when there is any.
"""

import pathlib
import re
import sys


def module_table(text):
    """The rows of the table: module -> the modules it may include."""
    rows = {}
    for line in text.splitlines():
        match = re.match(r"\| `([a-z_/]+)/` \|.*\| ([^|]*) \|\s*$", line)
        if not match:
            continue
        rows[match.group(1)] = match.group(2)
    allowed = {}
    for module, column in rows.items():
        if column.strip() == "everything":
            allowed[module] = set(rows) - {module}
        else:
            allowed[module] = set(re.findall(r"`([a-z_/]+)/`", column))
    return allowed


def module_of(path, modules):
    """The module a file of src/ belongs to: the longest matching folder."""
    best = None
    for module in modules:
        if path == module or path.startswith(module + "/"):
            if best is None or len(module) > len(best):
                best = module
    return best


def cmake_links(text):
    """domino_<lib> -> the domino_ libraries it links, from every
    target_link_libraries call of a module library or the executable."""
    links = {}
    for match in re.finditer(r"target_link_libraries\(\s*(domino(?:_[a-z_]+)?)\s+([^)]*)\)", text):
        target = match.group(1)
        named = set(re.findall(r"\bdomino_([a-z_]+)\b", match.group(2)))
        links.setdefault(target, set()).update(named)
    return links


def file_includes(text):
    """(line number, name, quoted) of every #include, in "" or in <>."""
    for number, line in enumerate(text.splitlines(), 1):
        match = re.match(r'\s*#\s*include\s+([<"])([^">]+)[">]', line)
        if match:
            yield number, match.group(2), match.group(1) == '"'


def reached_through(header, includes):
    """Every file of src/ that including `header` brings along, each with
    the chain of headers it comes through (the first way found)."""
    seen = {header}
    chains = [[header]]
    found = []
    while chains:
        chain = chains.pop(0)
        for _, name, _ in includes.get(chain[-1], []):
            if name in includes and name not in seen:
                seen.add(name)
                found.append((name, chain + [name]))
                chains.append(chain + [name])
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    allowed = module_table((root / "docs" / "architecture.md").read_text())
    faults = []
    if not allowed:
        faults.append("docs/architecture.md: no module table found")
    src = root / "src"
    includes = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        if module_of(relative, allowed) is None:
            faults.append(f"src/{relative}: in no module of the table")
            continue
        includes[relative] = list(file_includes(path.read_text()))
    for relative, included in includes.items():
        own = module_of(relative, allowed)
        for number, name, quoted in included:
            target = module_of(name, allowed)
            if target is None:
                if quoted and "/" in name:
                    faults.append(f"src/{relative}:{number}: includes {name}, of no module")
                continue
            if target != own and target not in allowed[own]:
                faults.append(f"src/{relative}:{number}: {own}/ includes {target}/ against the module table")
                continue
            if target == own:
                continue  # its own header answers for what it brings along
            # What another module's header brings along: a module's types
            # reached through a third header are used all the same.
            reported = set()
            for reached, through in reached_through(name, includes):
                other = module_of(reached, allowed)
                if other is None or other == own or other in allowed[own] or other in reported:
                    continue
                reported.add(other)
                faults.append(f"src/{relative}:{number}: {own}/ reaches {other}/ through "
                              f"{' -> '.join(through)}, against the module table")

    links = cmake_links((root / "CMakeLists.txt").read_text())
    for module, may in sorted(allowed.items()):
        library = "domino_" + module.replace("/", "_")
        linked = {name.replace("_", "/", 1) if name.startswith("platform_") else name
                  for name in links.get(library, set())}
        if module == "app":
            linked |= {name.replace("_", "/", 1) if name.startswith("platform_") else name
                       for name in links.get("domino", set())} - {"app"}
        if linked != may:
            faults.append(f"CMakeLists.txt: {library} links {sorted(linked)}, the module table says {sorted(may)}")

    for fault in faults:
        print("check-modules: " + fault)
    print(f"check-modules: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
