#!/usr/bin/env bash
# Checks a shipped artefact from its PE headers, as the toolchain's objdump
# (and windres, for the resources) reads them: within its size cap, with the
# room left printed. The caps hold resources included: 5,120 bytes for a
# 32-bit launcher, 6,144 for the 32-bit lib.dll, 8,192 for a 64-bit file.
#   check_pe.sh OBJDUMP VERSION dll FILE NAME:ORDINAL...
#                                               the library: exports (those given,
#                                               lib's export table), entry point, imports
#   check_pe.sh OBJDUMP VERSION launcher FILE   a launcher: GUI subsystem, imports,
#                                               the application manifest
# Both: at most four sections (code, data, resources, base relocations), none
# writable and executable; the import (and a library's export) directory
# within the code section; base relocations; the marks that binary analysers
# ask of an image (DYNAMIC_BASE, NX_COMPAT, NO_SEH on a 32-bit one, and
# TERMINAL_SERVER_AWARE on a program); a version resource and an image
# version that carry VERSION, the project's version (major.minor.patch); on a
# 64-bit file, unwind data covering every function that calls or moves the
# stack pointer.
# Every broken rule is reported on a line of its own; the exit status is 1 if
# any was.
set -euo pipefail
objdump=$1 version=$2 kind=$3 file=$4
shift 4
windres=${objdump%objdump}windres

. "$(dirname "$0")/../support/checks.sh"

# lib's exports, name: ordinal.
declare -A export_ordinals
for export in "$@"; do
    export_ordinals[${export%:*}]=${export#*:}
done

headers=$("$objdump" -p "$file")
bits=32
grep -q 'file format pei-x86-64$' <<<"$headers" && bits=64
if [ $bits = 64 ]; then
    size_cap=8192
elif [ "$kind" = dll ]; then
    size_cap=6144
else
    size_cap=5120
fi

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

arch=$("$objdump" -f "$file" | sed -n 's/^architecture: \([^,]*\),.*/\1/p')

# The header fields print as "Name<tabs>value", the data directories as
# "Entry <n> <address> <size> <name>", the address in 16 digits in a 64-bit
# file; an address is relative to the image, 32 bits in either.
field() { awk -F'\t+' -v k="$1" '$1 == k { print $2; exit }' <<<"$headers"; }
directory() { awk -v n="$1" '$1 == "Entry" && $2 == n { print substr($3, length($3) - 7) " " $4; exit }' <<<"$headers"; }

if [ $bits = 64 ]; then
    [ "$arch" = i386:x86-64 ] || fail "machine is '$arch', not i386:x86-64"
    [ "$(field Magic)" = "020b" ] || fail "optional header magic is '$(field Magic)', not 020b (PE32+)"
else
    grep -q 'file format pei-i386$' <<<"$headers" || fail "not a pei-i386 file: $(head -2 <<<"$headers" | tail -1)"
    [ "$arch" = i386 ] || fail "machine is '$arch', not i386"
    [ "$(field Magic)" = "010b" ] || fail "optional header magic is '$(field Magic)', not 010b (PE32)"
fi
[ "$(field Subsystem)" = "00000002" ] || fail "subsystem is '$(field Subsystem)', not 00000002 (Windows GUI)"
[ "$(directory d)" = "00000000 00000000" ] || fail "delay imports present: $(directory d)"
[ "$(directory b)" = "00000000 00000000" ] || fail "bound imports present: $(directory b)"

# The section table, read from the file itself, as the loader reads it: one
# line "name address size characteristics file-offset" a section, numbers in
# decimal.
u16() { od -A n -t u2 -j "$1" -N 2 "$file" | tr -d ' '; }
u32() { od -A n -t u4 -j "$1" -N 4 "$file" | tr -d ' '; }
sections=$(
    pe=$(u32 60)
    count=$(u16 $((pe + 6)))
    table=$((pe + 24 + $(u16 $((pe + 20)))))
    for ((i = 0; i < count; i++)); do
        at=$((table + 40 * i))
        name=$(tail -c +$((at + 1)) "$file" | head -c 8 | tr -d '\0')
        echo "$name $(u32 $((at + 12))) $(u32 $((at + 8))) $(u32 $((at + 36))) $(u32 $((at + 20)))"
    done
)

# Code, data, resources and base relocations: lld merges neither the
# resources nor the base relocations into another section, and a fifth
# section would be a link whose layout went wrong.
count=$(wc -l <<<"$sections")
[ "$count" -le 4 ] || fail "$count sections, more than four: $(cut -d' ' -f1 <<<"$sections" | tr '\n' ' ')"

# No section both writable and executable: data that can run is where an
# overrun plants its code. The code section is the executable one.
code_section=
while read -r name address size flags _; do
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
# NO_SEH is a 32-bit mark: 64-bit exception handling goes by the unwind
# tables, whatever the image installs.
marks=(DYNAMIC_BASE NX_COMPAT)
[ $bits = 32 ] && marks+=(NO_SEH)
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
expect_directory_in 2 .rsrc resource

# The project's version: in the PE header as the image version
# (major.minor), and in the version resource, whose fields Windows shows in
# the file's properties. windres prints the resources as a script:
#   FILEVERSION 1, 1, 0, 0
#   VALUE "FileVersion", "1.1.0"
IFS=. read -r major minor patch <<<"$version"
[ "$(field MajorImageVersion)" = "$major" ] && [ "$(field MinorImageVersion)" = "$minor" ] ||
    fail "image version is $(field MajorImageVersion).$(field MinorImageVersion), not $major.$minor"
resources=$("$windres" -i "$file" -O rc 2>&1) || resources=
value() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p" <<<"$resources"; }
if ! grep -q '^1 VERSIONINFO$' <<<"$resources"; then
    fail "no version resource"
else
    for number in FILEVERSION PRODUCTVERSION; do
        got=$(sed -n "s/^ *$number //p" <<<"$resources")
        [ "$got" = "$major, $minor, $patch, 0" ] || fail "$number is '$got', not $major, $minor, $patch, 0"
    done
    for text in FileVersion ProductVersion; do
        [ "$(value $text)" = "$version" ] || fail "$text is '$(value $text)', not '$version'"
    done
    shipped=lib.dll
    [ "$kind" = launcher ] && shipped=$(basename "$file")
    [ "$(value OriginalFilename)" = "$shipped" ] ||
        fail "OriginalFilename is '$(value OriginalFilename)', not '$shipped'"
    for text in FileDescription LegalCopyright ProductName; do
        [ -n "$(value $text)" ] || fail "no $text in the version resource"
    done
fi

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

# The application manifest, resource 1 of type 24, as the text that windres
# prints in quoted pieces ("" for a quote, \n for a line end).
manifest() {
    awk '/^1 24 / { inside = 1; next } inside && /^END/ { exit } inside && /^ *"/ {
        sub(/^ *"/, ""); sub(/"$/, ""); gsub(/""/, "\""); gsub(/\\n/, "\n"); printf "%s", $0 }' <<<"$resources"
}

# 64-bit: unwind data for every function that calls another or moves the
# stack pointer, as the calling convention asks. The exception directory lists
# the functions that have it (begin, end, unwind data: addresses in the
# image), read from the file; every call, push and change of rsp in the code,
# from its start to the last listed function's end, must lie within one.
check_unwind() {
    local address size
    read -r address size <<<"$(directory 3)"
    address=$((16#${address:-0})) size=$((16#${size:-0}))
    if [ "$address" -eq 0 ] || [ "$size" -eq 0 ]; then
        fail "no exception directory: no unwind data"
        return
    fi
    expect_directory_in 3 "$code_section" exception
    local name start length offset functions
    while read -r name start length _ offset; do
        [ "$address" -ge "$start" ] && [ "$address" -lt $((start + length)) ] && break
    done <<<"$sections"
    functions=$(od -A n -t u4 -v -j $((offset + address - start)) -N "$size" "$file" | tr -s ' \n' '\n' |
        grep . | paste - - -)
    local base code_start last_end
    base=$((16#$(field ImageBase)))
    code_start=$(awk -v s="$code_section" '$1 == s { print $2; exit }' <<<"$sections")
    last_end=$(awk '$2 > e { e = $2 } END { print e + 0 }' <<<"$functions")
    # "   140001000:<tab>call   *0x1234(%rip)", without the bytes.
    local uncovered
    uncovered=$("$objdump" -d --no-show-raw-insn --start-address=$((base + code_start)) \
        --stop-address=$((base + last_end)) "$file" |
        awk -v base="$base" -v ranges="$functions" '
            BEGIN { n = split(ranges, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " "); b[i] = f[1]; e[i] = f[2] } }
            /^ +[0-9a-f]+:\t/ {
                split($0, parts, "\t"); instruction = parts[2]
                if (instruction !~ /^(call|push)/ && instruction !~ /,%rsp$/) next
                address = $1; sub(/:$/, "", address)
                rva = 0; for (i = 1; i <= length(address); i++) rva = rva * 16 + index("0123456789abcdef", substr(address, i, 1)) - 1
                rva -= base
                for (i = 1; i <= n; i++) if (rva >= b[i] && rva < e[i]) next
                printf "%x %s\n", rva, instruction
            }')
    while read -r rva instruction; do
        [ -n "$rva" ] && fail "no unwind data covers $instruction at $rva"
    done <<<"$uncovered"
    return 0
}

check_launcher() {
    expect_imports KERNEL32.DLL:WinExec KERNEL32.DLL:ExitProcess USER32.DLL:MessageBoxA
    local text setting
    text=$(manifest)
    [ -n "$text" ] || { fail "no application manifest"; return; }
    # As the invoker; Windows 7, 8, 8.1 and 10/11; DPI aware per monitor;
    # the common controls of version 6.
    for setting in '<requestedExecutionLevel level="asInvoker"' \
        '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>' \
        '<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>' \
        '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>' \
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
        '>true/pm</dpiAware>' '>PerMonitorV2, PerMonitor</dpiAwareness>' \
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
        grep -qF -- "$setting" <<<"$text" || fail "the manifest lacks $setting"
    done
}

[ $bits = 64 ] && check_unwind

case $kind in
    dll) check_dll ;;
    launcher) check_launcher ;;
    *) echo "unknown kind: $kind" >&2; exit 2 ;;
esac

finish OK
