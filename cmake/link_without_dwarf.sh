#!/bin/bash
# Links a shipped file, which has a PDB, from copies of its objects and
# archives without their DWARF sections: lld keeps every DWARF section of its
# inputs in an image that it writes a PDB for. The copies lie in the target's
# object folder, under paths relative to the build folder, as the PDB names
# them. A response file's arguments (@file) are taken in as if given here.
#   link_without_dwarf.sh OBJCOPY OBJECT_DIR DRIVER ARGUMENTS...
set -eu
objcopy=$1 copies=$2/without-dwarf
shift 2
mkdir -p "$copies"
given=()
for argument in "$@"; do
    if [[ $argument == @* && -f ${argument#@} ]]; then
        mapfile -t -O ${#given[@]} given < <(xargs -r printf '%s\n' <"${argument#@}")
    else
        given+=("$argument")
    fi
done
arguments=()
for argument in "${given[@]}"; do
    case $argument in
    *.a | *.o | *.obj)
        if [ -f "$argument" ]; then
            copy=$copies/${#arguments[@]}-$(basename "$argument")
            "$objcopy" --strip-debug "$argument" "$copy"
            argument=$copy
        fi
        ;;
    esac
    arguments+=("$argument")
done
exec "${arguments[@]}"
