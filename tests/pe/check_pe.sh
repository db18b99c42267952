#!/usr/bin/env bash
# Checks a shipped 32-bit artefact from its PE headers, as the toolchain's
# objdump reads them, and prints its size.
#   check_pe.sh OBJDUMP dll FILE        the library: exports, entry point, imports
#   check_pe.sh OBJDUMP launcher FILE   a launcher: GUI subsystem, imports
# Every broken rule is reported on a line of its own; the exit status is 1 if
# any was.
set -euo pipefail
objdump=$1 kind=$2 file=$3

echo "$(basename "$file"): $(stat -c %s "$file") bytes"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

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

    grep -q '^The Export Tables' <<<"$headers" || { fail "no export table"; return; }
    local name base addresses names
    name=$(awk -F'\t+' '$1 == "Name " || $1 == "Name" { split($2, a, " "); print a[2]; exit }' <<<"$headers")
    base=$(awk -F'\t+' '$1 ~ /^Ordinal Base/ { print $2; exit }' <<<"$headers")
    addresses=$(awk -F'\t+' '$2 ~ /^Export Address Table/ { print $3; exit }' <<<"$headers")
    names=$(awk -F'\t+' '$2 ~ /^\[Name Pointer\/Ordinal\] Table/ { print $3; exit }' <<<"$headers")
    [ "$name" = lib.dll ] || fail "module name is '$name', not lib.dll"
    [ "$base" = 1 ] || fail "ordinal base is '$base', not 1"
    [ "$addresses" = 0000000f ] || fail "$addresses address table entries, not 0000000f"
    [ "$names" = 0000000f ] || fail "$names name table entries, not 0000000f"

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

    local expected=(LibMain Wep OutInit Och Oht Ohb Ohw Ohd Oin Say Clr Clx New Freshl DllTest)
    local i
    for i in "${!expected[@]}"; do
        local want=$((i + 1)) got=${ordinal_of[${expected[$i]}]:-}
        if [ -z "$got" ]; then
            fail "${expected[$i]} is not exported by name"
        elif [ "$got" != "$want" ]; then
            fail "${expected[$i]} has ordinal $got, not $want"
        fi
    done
    for name in "${listed[@]}"; do
        [[ " ${expected[*]} " == *" $name "* ]] || fail "unexpected export $name"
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

[ "$failures" -eq 0 ] || exit 1
echo "OK"
