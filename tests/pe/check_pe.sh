#!/usr/bin/env bash
# Checks a shipped 32-bit artefact from its PE headers, as the toolchain's
# objdump reads them: at most 4,096 bytes, with the room left printed.
#   check_pe.sh OBJDUMP dll FILE NAME:ORDINAL...
#                                       the library: exports (those given, lib's
#                                       export table), entry point, imports
#   check_pe.sh OBJDUMP launcher FILE   a launcher: GUI subsystem, imports
# Both: at most three sections, none writable and executable; the import (and a
# library's export) directory within the code section; base relocations; the
# marks that binary analysers ask of an x86 image (DYNAMIC_BASE, NX_COMPAT,
# NO_SEH, and TERMINAL_SERVER_AWARE on a program).
# Every broken rule is reported on a line of its own; the exit status is 1 if
# any was.
set -euo pipefail
objdump=$1 kind=$2 file=$3
shift 3

size_cap=4096

. "$(dirname "$0")/../support/checks.sh"

# lib's exports, name: ordinal.
declare -A export_ordinals
for export in "$@"; do
    export_ordinals[${export%:*}]=${export#*:}
done

bytes=$(stat -c %s "$file")
# The code section's room: from the end of its contents to the end of its
# last 512-byte block in the file, the bytes that code can still grow by
# without a larger file.
code_room=
while read -r _ name size _; do
    [ "$name" = .text ] && code_room=$(((16#$size + 511) / 512 * 512 - 16#$size))
done < <("$objdump" -h "$file")
echo "$(basename "$file"): $bytes bytes of $size_cap ($((size_cap - bytes)) to spare); code section: ${code_room:-?} bytes to spare"
[ "$bytes" -le "$size_cap" ] || fail "size $bytes bytes is over the $size_cap-byte cap"

headers=$("$objdump" -p "$file")
arch=$("$objdump" -f "$file" | sed -n 's/^architecture: \([^,]*\),.*/\1/p')

# The header fields print as "Name<tabs>value", the data directories as
# "Entry <n> <address> <size> <name>".
field() { awk -F'\t+' -v k="$1" '$1 == k { print $2; exit }' <<<"$headers"; }
directory() { awk -v n="$1" '$1 == "Entry" && $2 == n { print $3 " " $4; exit }' <<<"$headers"; }

grep -q 'file format pei-i386$' <<<"$headers" || fail "not a pei-i386 file: $(head -2 <<<"$headers" | tail -1)"
[ "$arch" = i386 ] || fail "machine is '$arch', not i386"
[ "$(field Magic)" = "010b" ] || fail "optional header magic is '$(field Magic)', not 010b (PE32)"
[ "$(field Subsystem)" = "00000002" ] || fail "subsystem is '$(field Subsystem)', not 00000002 (Windows GUI)"
[ "$(directory d)" = "00000000 00000000" ] || fail "delay imports present: $(directory d)"
[ "$(directory b)" = "00000000 00000000" ] || fail "bound imports present: $(directory b)"

# The section table, read from the file itself, as the loader reads it: one
# line "name address size characteristics" a section, numbers in decimal.
u16() { od -A n -t u2 -j "$1" -N 2 "$file" | tr -d ' '; }
u32() { od -A n -t u4 -j "$1" -N 4 "$file" | tr -d ' '; }
sections=$(
    pe=$(u32 60)
    count=$(u16 $((pe + 6)))
    table=$((pe + 24 + $(u16 $((pe + 20)))))
    for ((i = 0; i < count; i++)); do
        at=$((table + 40 * i))
        name=$(tail -c +$((at + 1)) "$file" | head -c 8 | tr -d '\0')
        echo "$name $(u32 $((at + 12))) $(u32 $((at + 8))) $(u32 $((at + 36)))"
    done
)

# Three sections (code, data, base relocations) keep the headers within 512
# bytes; a fourth section header takes them to 1,024.
count=$(wc -l <<<"$sections")
[ "$count" -le 3 ] || fail "$count sections, more than three: $(cut -d' ' -f1 <<<"$sections" | tr '\n' ' ')"

# No section both writable and executable: data that can run is where an
# overrun plants its code. The code section is the executable one.
code_section=
while read -r name address size flags; do
    if (((flags & 0x80000000) && (flags & 0x20000000))); then
        fail "section $name is writable and executable"
    fi
    (((flags & 0x20000000))) && [ -z "$code_section" ] && code_section=$name
done <<<"$sections"

# The image may be loaded anywhere (DYNAMIC_BASE, with base relocations to
# move it), its data never runs (NX_COMPAT), and it installs no exception
# handler (NO_SEH: without it, or a table of safe handlers, an x86 image fails
# the analysers' checks). A program also says that it knows terminal servers.
[ "$(directory 5)" != "00000000 00000000" ] || fail "no base relocations"
# objdump calls the last one TERMINAL_SERVICE_AWARE.
marks=(DYNAMIC_BASE NX_COMPAT NO_SEH)
[ "$kind" = launcher ] && marks+=(TERMINAL_SERVICE_AWARE)
for mark in "${marks[@]}"; do
    grep -qx "[[:space:]]*$mark" <<<"$headers" || fail "DllCharacteristics lack ${mark/SERVICE/SERVER}"
done

# The export and import tables are read-only data, which joins the code: a
# directory that is empty or lies anywhere else shows a link whose layout
# went wrong.
expect_directory_in() {
    local entry=$1 section=$2 what=$3 address size
    read -r address size <<<"$(directory "$entry")"
    address=$((16#${address:-0})) size=$((16#${size:-0}))
    if [ "$address" -eq 0 ] || [ "$size" -eq 0 ]; then
        fail "$what directory is empty"
        return
    fi
    local name start length
    while read -r name start length _; do
        [ "$name" = "$section" ] && [ "$address" -ge "$start" ] &&
            [ $((address + size)) -le $((start + length)) ] && return
    done <<<"$sections"
    fail "$what directory $(printf '%08x+%x' "$address" "$size") is not within the code section"
}
expect_directory_in 1 "$code_section" import

# Imports as MODULE:name, module upper-cased; a service imported by ordinal
# shows no name and so can match nothing expected.
imports=$(awk '
    /^The Import Tables/ { inside = 1; next }
    inside && /^(There is|The Export Tables|PE File Base Relocations)/ { inside = 0 }
    inside && /DLL Name:/ { module = toupper($3); next }
    inside && module != "" && /^\t[0-9a-f]+\t/ { print module ":" $NF }
' <<<"$headers" | sort)

expect_imports() {
    local expected
    expected=$(printf '%s\n' "$@" | sort)
    while read -r extra; do [ -n "$extra" ] && fail "unexpected import $extra"; done \
        < <(comm -13 <(echo "$expected") <(echo "$imports"))
    while read -r missing; do [ -n "$missing" ] && fail "missing import $missing"; done \
        < <(comm -23 <(echo "$expected") <(echo "$imports"))
    return 0
}

check_dll() {
    grep -q '^	DLL$' <<<"$headers" || fail "the DLL characteristic is not set"
    expect_imports KERNEL32.DLL:GlobalAlloc USER32.DLL:InvalidateRect

    expect_directory_in 0 "$code_section" export
    grep -q '^The Export Tables' <<<"$headers" || { fail "no export table"; return; }
    local name base addresses names
    name=$(awk -F'\t+' '$1 == "Name " || $1 == "Name" { split($2, a, " "); print a[2]; exit }' <<<"$headers")
    base=$(awk -F'\t+' '$1 ~ /^Ordinal Base/ { print $2; exit }' <<<"$headers")
    addresses=$(awk -F'\t+' '$2 ~ /^Export Address Table/ { print $3; exit }' <<<"$headers")
    names=$(awk -F'\t+' '$2 ~ /^\[Name Pointer\/Ordinal\] Table/ { print $3; exit }' <<<"$headers")
    [ "$name" = lib.dll ] || fail "module name is '$name', not lib.dll"
    [ "$base" = 1 ] || fail "ordinal base is '$base', not 1"
    local count
    count=$(printf '%08x' "${#export_ordinals[@]}")
    [ "$addresses" = "$count" ] || fail "$addresses address table entries, not $count"
    [ "$names" = "$count" ] || fail "$names name table entries, not $count"

    # Address table lines: "[index] +base[ordinal] rva Export RVA" (or
    # "Forwarder RVA"). Name table lines: "[index] name", the index into the
    # address table.
    local table
    table=$(awk '
        /^Export Address Table -- / { part = "address"; next }
        /^\[Ordinal\/Name Pointer\] Table/ { part = "name"; next }
        /^$/ || /^[A-Z]/ { part = "" }
        part == "address" && /^\t\[/ {
            line = $0; gsub(/[][+]/, " ", line); split(line, f, " ")
            print "address", f[1], f[3], f[4], f[5]
        }
        part == "name" && /^\t\[/ {
            line = $0; gsub(/[][]/, " ", line); split(line, f, " ")
            print "name", f[1], f[2]
        }
    ' <<<"$headers")

    declare -A ordinal_of_index
    local tag index ord rva what
    while read -r tag index ord rva what; do
        [ "$tag" = address ] || continue
        ordinal_of_index[$index]=$ord
        [ "$what" = Export ] || fail "ordinal $ord is not an export of the module's own: $what RVA $rva"
    done <<<"$table"

    local listed=() name_index
    declare -A ordinal_of
    while read -r tag name_index name; do
        [ "$tag" = name ] || continue
        listed+=("$name")
        ordinal_of[$name]=${ordinal_of_index[$name_index]:-none}
    done <<<"$table"

    local want got
    for name in "${!export_ordinals[@]}"; do
        want=${export_ordinals[$name]} got=${ordinal_of[$name]:-}
        if [ -z "$got" ]; then
            fail "$name is not exported by name"
        elif [ "$got" != "$want" ]; then
            fail "$name has ordinal $got, not $want"
        fi
    done
    for name in "${listed[@]}"; do
        [ -n "${export_ordinals[$name]:-}" ] || fail "unexpected export $name"
    done
    local sorted
    sorted=$(printf '%s\n' "${listed[@]}" | LC_ALL=C sort)
    [ "$sorted" = "$(printf '%s\n' "${listed[@]}")" ] || fail "name table not in ascending byte order: ${listed[*]}"

    local entry libmain
    entry=$(field AddressOfEntryPoint)
    libmain=$(awk '$1 == "address" { rva[$2] = $4 } $1 == "name" && $3 == "LibMain" { i = $2 }
                   END { if (i != "") print rva[i] }' <<<"$table")
    if [ -z "$libmain" ] || [ $((16#$entry)) -ne $((16#$libmain)) ]; then
        fail "entry point $entry is not LibMain's address ${libmain:-(none)}"
    fi
}

check_launcher() {
    expect_imports KERNEL32.DLL:WinExec KERNEL32.DLL:ExitProcess USER32.DLL:MessageBoxA
}

case $kind in
    dll) check_dll ;;
    launcher) check_launcher ;;
    *) echo "unknown kind: $kind" >&2; exit 2 ;;
esac

finish OK
