#!/usr/bin/env bash
# Programs built against the installed kit, never against the build tree: the
# tree is installed into a scratch prefix, and every program here sees only
# that prefix's include/, lib/ and examples/.
#
# usage: consumers.sh <check> <build folder> <scratch folder>
#   install   cmake --install of the build into <scratch>/prefix
#   reference the reference's prototypes against the headers' declarations
#   headers   each installed header alone, as C99 and as C++11, -Werror; the
#             names and macros (names.c), also beside the system's windows.h
#   gnu       the caller and the examples with mingw-w64's gcc and g++ on one
#             command line each; the imports in their PE headers
#   package   the same programs through find_package(kvtools): with the kit's
#             sample toolchain file alone, and with a toolchain file that
#             searches only its root, given kvtools_DIR
#   pkgconfig the caller and the examples with the flags of the kit's
#             pkg-config files, through the cross pkg-config
#   msvc      the caller for the MSVC convention: clang for *-windows-msvc
#             and lld-link with its defaults, no C runtime; again with
#             stdcall as the compiler's default (-mrtd)
#   package-msvc  the same through find_package(kvtools)
#   nosdk     the examples as doc/windows.md builds them with no Windows SDK:
#             clang for *-windows-msvc and lld-link, with the kit's start
#             files, memory routines, import definitions and declarations
#             (examples/nosdk); each program's subsystem and imports
#   debug     the debug files describe the shipped files, which carry none but
#             the name and identifier of their PDB
#   archive   the CPack ZIP, its listing against the kit's layout, and
#             SHA256SUMS beside it
#   reproducible  the same sources copied into another folder and built again,
#             later, with the first build's date: the same archive, byte for byte
#   host      (Linux) the caller against lib.so, the runtime and the stand-in,
#             plain, through the package and through pkg-config, run; a
#             loader of lib.so; the installed tree's listing
# Windows checks take the target from ARCH (i686 or x86_64, default i686).
set -euo pipefail
check=$1 build=$(realpath "$2") scratch=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
prefix=$scratch/prefix
source=$(cd "$here/../.." && pwd)
arch=${ARCH:-i686}
mingw=$arch-w64-mingw32
# lib's exports by name, from its export table: LIB_EXPORT_NAMES, blank-
# separated, which the tests of tests/kit set.
read -ra exports <<<"${LIB_EXPORT_NAMES:?names of the exports of lib}"
warnings=(-Wall -Wextra -Werror -pedantic)

. "$here/../support/checks.sh"

# An LLVM tool of the version that the build found (kit/windows_libraries.cmake
# looks for it): beside that clang in LLVM's own folder of programs.
tool() {
    local clang path
    clang=$(sed -n 's/^KIT_CLANG:FILEPATH=//p' "$build/CMakeCache.txt")
    [ -n "$clang" ] || stop "the build in $build found no clang"
    path=$(dirname "$(realpath "$clang")")/$1
    [ -x "$path" ] || stop "no $path (tools/test/deps.sh installs it)"
    echo "$path"
}

# The names that `program` imports from `dll`, sorted, one a line; an import
# by ordinal alone shows as <ordinal N>.
imports() {
    "$mingw-objdump" -p "$1" | awk -v dll="$2" '
        /DLL Name:/ { inside = (tolower($3) == tolower(dll)); next }
        inside && /^\t[0-9a-f]+\t/ { print ($3 == "" ? "<ordinal " $2 ">" : $3) }
        inside && /^$/ { inside = 0 }' | sort
}

# The program imports exactly these names from the DLL.
imports_exactly() {
    local program=$1 dll=$2 got want
    shift 2
    got=$(imports "$program" "$dll")
    want=$(printf '%s\n' "$@" | sort)
    [ "$got" = "$want" ] || stop "$(basename "$program") imports from $dll:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
}

# The program imports at least these names from the DLL (a C runtime adds more).
imports_at_least() {
    local program=$1 dll=$2 name got
    shift 2
    got=$(imports "$program" "$dll")
    for name in "$@"; do
        grep -qx "$name" <<<"$got" || stop "$(basename "$program") does not import $dll:$name (it imports: $(echo $got))"
    done
}

# The program imports from no DLL but Windows' own and lib.dll, so that it
# runs with lib.dll alone beside it.
only_windows_dlls() {
    local dll
    for dll in $("$mingw-objdump" -p "$1" | sed -n 's/^\tDLL Name: //p'); do
        case ${dll,,} in
            kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | lib.dll) ;;
            *) stop "$(basename "$1") imports $dll, which Windows does not have" ;;
        esac
    done
}

# What each Windows program must import: lib.dll by its exports' names, and
# the platform's services that the runtime calls.
check_windows_imports() {
    local dir=$1 program
    for program in "$dir"/*.exe; do only_windows_dlls "$program"; done
    imports_exactly "$dir/caller-c.exe" lib.dll "${exports[@]}"
    imports_exactly "$dir/caller-cxx.exe" lib.dll "${exports[@]}"
    imports_at_least "$dir/caller-c.exe" KERNEL32.dll GlobalAlloc ExitProcess WinExec
    imports_at_least "$dir/caller-c.exe" USER32.dll MessageBoxA
    imports_exactly "$dir/window.exe" lib.dll Clr DllTest New Ohd Ohw Oin OutInit Say
    imports_exactly "$dir/output.exe" lib.dll
    imports_at_least "$dir/output.exe" KERNEL32.dll GlobalAlloc
    imports_at_least "$dir/output.exe" USER32.dll MessageBoxA
}

# This machine has no Windows SDK: the SDK's kernel32.lib and user32.lib are
# stood in for, in `dir`, by import libraries of the services the runtime
# calls. On 32-bit Windows their names carry the stdcall argument bytes.
sdk_stand_ins() {
    local dir=$1 machine dll
    mkdir -p "$dir"
    machine=$([ "$arch" = i686 ] && echo i386 || echo i386:x86-64)
    bytes() { [ "$arch" = i686 ] && echo "@$1"; }
    printf 'LIBRARY KERNEL32.dll\nEXPORTS\n WinExec%s\n GlobalAlloc%s\n ExitProcess%s\n' \
        "$(bytes 8)" "$(bytes 8)" "$(bytes 4)" >"$dir/kernel32.def"
    printf 'LIBRARY USER32.dll\nEXPORTS\n MessageBoxA%s\n' "$(bytes 16)" >"$dir/user32.def"
    for dll in kernel32 user32; do
        "$(tool llvm-dlltool)" -m "$machine" -k -d "$dir/$dll.def" -l "$dir/$dll.lib"
    done
}

# The build's version, as three numbers.
version_numbers() {
    sed -n 's/^set(CPACK_PACKAGE_VERSION "\([0-9]*\)\.\([0-9]*\)\.\([0-9]*\)")$/\1 \2 \3/p' "$build/CPackConfig.cmake"
}

# The platform in the archive's name: win32, win64, or the host's.
platform() {
    sed -n 's/^set(CPACK_SYSTEM_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake"
}

# Every file of the installed tree and of the archive, for this platform.
layout() {
    local images=(doc/images/launcher-question.png doc/images/window-cellmode.png doc/images/window-bytemode.png
        doc/images/show-output.png)
    printf '%s\n' README.txt LICENSE CHANGELOG.md include/lib.h include/runtime.h include/memblock.h include/kvtools_version.h lib/libruntime.a \
        lib/pkgconfig/kvtools-runtime.pc lib/pkgconfig/kvtools-lib.pc \
        lib/cmake/kvtools/kvtoolsConfig.cmake lib/cmake/kvtools/kvtoolsConfigVersion.cmake \
        doc/reference.md "${images[@]}"
    case $(platform) in
    win*)
        printf '%s\n' bin/forbegin-make.exe bin/bat-make.exe bin/lib.dll lib/runtime.lib lib/liblib.dll.a \
            lib/lib.lib lib/lib.def doc/windows.md examples/window.c examples/output.c \
            examples/toolchain-$mingw.cmake debug/forbegin-make.exe.debug debug/bat-make.exe.debug \
            debug/lib.dll.debug debug/forbegin-make.pdb debug/bat-make.pdb debug/lib.pdb
        printf 'examples/nosdk/%s\n' windows.h start-console.c start-windows.c memory.c kernel32.def user32.def \
            gdi32.def
        ;;
    *)
        printf '%s\n' bin/forbegin-make bin/bat-make lib/lib.so lib/libplatform_posix.a doc/linux.md
        ;;
    esac
}

case $check in
install)
    rm -rf "$scratch"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    echo "installed into $prefix"
    ;;
reference)
    # The Windows builds found a clang for the kit; the host build did not look.
    clang=$(command -v clang) || stop "no clang (tools/test/deps.sh installs it)"
    grep -q '^KIT_CLANG:' "$build/CMakeCache.txt" && clang=$(tool clang)
    python3 "$here/reference_check.py" "$prefix" "$clang"
    ;;
headers)
    out=$scratch/headers
    mkdir -p "$out"
    compilers=("$mingw-gcc -std=c99 -x c" "$mingw-g++ -std=c++11 -x c++"
        "$(tool clang) --target=$arch-pc-windows-msvc -ffreestanding -std=c99 -x c"
        "$(tool clang) --target=$arch-pc-windows-msvc -ffreestanding -std=c++11 -x c++")
    for header in "$prefix"/include/*.h; do
        for compiler in "${compilers[@]}"; do
            printf '#include "%s"\ntypedef int only_this_header;\n' "$(basename "$header")" >"$out/only.c"
            $compiler "${warnings[@]}" -I"$prefix/include" -fsyntax-only "$out/only.c" ||
                stop "$(basename "$header") alone, with $compiler"
        done
    done
    version=($(version_numbers))
    numbers=(-DVERSION_MAJOR="${version[0]}" -DVERSION_MINOR="${version[1]}" -DVERSION_PATCH="${version[2]}")
    for compiler in "${compilers[@]}"; do
        for windows in "" -DWINDOWS_FIRST -DWINDOWS_AFTER; do
            # The system's windows.h is mingw-w64's; clang for MSVC has none here.
            [[ -n $windows && $compiler == *msvc* ]] && continue
            $compiler "${warnings[@]}" $windows "${numbers[@]}" -I"$prefix/include" -fsyntax-only "$here/names.c" ||
                stop "names.c with $compiler $windows"
        done
    done
    echo "PASS: $(ls "$prefix"/include | tr '\n' ' ')each alone as C99 and C++11, GNU and MSVC targets;"
    echo "      names and version ${version[*]} as C99 and C++11, alone and beside windows.h"
    ;;
gnu)
    out=$scratch/gnu
    mkdir -p "$out"
    cd "$prefix"
    "$mingw-gcc" -std=c99 "${warnings[@]}" -Iinclude "$here/caller.c" -Llib -llib -lruntime -o "$out/caller-c.exe"
    # -static-libgcc: 32-bit g++ would otherwise import libgcc_s_dw2-1.dll, which
    # Windows does not have (doc/windows.md says so).
    "$mingw-g++" -std=c++11 "${warnings[@]}" -Iinclude -x c++ "$here/caller.c" -x none -Llib -llib -lruntime \
        -static-libgcc -o "$out/caller-cxx.exe"
    "$mingw-gcc" -std=c99 "${warnings[@]}" -mwindows -Iinclude examples/window.c -Llib -llib -o "$out/window.exe"
    "$mingw-gcc" -std=c99 "${warnings[@]}" -mwindows -Iinclude examples/output.c lib/libruntime.a -o "$out/output.exe"
    check_windows_imports "$out"
    echo "PASS: caller (C99, C++11) and examples built with one $mingw-gcc line each; imports as expected"
    ;;
package)
    # A cross toolchain file that searches only its root finds the kit through
    # kvtools_DIR; the kit's sample toolchain file finds it with no option.
    toolchain=$prefix/examples/toolchain-$mingw.cmake
    for way in sample root-only; do
        out=$scratch/package-$way
        rm -rf "$out"
        if [ $way = sample ]; then
            options=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
        else
            options=(-DCMAKE_TOOLCHAIN_FILE="$source/cmake/$mingw.cmake" -Dkvtools_DIR="$prefix/lib/cmake/kvtools")
        fi
        cmake -S "$here/package" -B "$out" "${options[@]}" >"$out.log" 2>&1 || { cat "$out.log"; stop "configure ($way)"; }
        cmake --build "$out" >>"$out.log" 2>&1 || { cat "$out.log"; stop "build ($way)"; }
        check_windows_imports "$out"
    done
    echo "PASS: caller and examples built through find_package(kvtools), with the kit's sample toolchain"
    echo "      file alone and with a root-only toolchain file and kvtools_DIR; imports as expected"
    ;;
pkgconfig)
    out=$scratch/pkgconfig
    mkdir -p "$out"
    pc() { PKG_CONFIG_PATH="$prefix/lib/pkgconfig" "$mingw-pkg-config" "$@"; }
    version=$(pc --modversion kvtools-lib)
    [ "$version" = "$(version_numbers | tr ' ' .)" ] || stop "kvtools-lib has version $version"
    cd "$out"
    "$mingw-gcc" -std=c99 "${warnings[@]}" "$here/caller.c" $(pc --cflags --libs kvtools-lib kvtools-runtime) \
        -o caller-c.exe
    "$mingw-g++" -std=c++11 "${warnings[@]}" -x c++ "$here/caller.c" -x none \
        $(pc --cflags --libs kvtools-lib kvtools-runtime) -static-libgcc -o caller-cxx.exe
    "$mingw-gcc" -std=c99 "${warnings[@]}" -mwindows "$prefix/examples/window.c" $(pc --cflags --libs kvtools-lib) \
        -o window.exe
    "$mingw-gcc" -std=c99 "${warnings[@]}" "$prefix/examples/output.c" $(pc --cflags --libs kvtools-runtime) -o output.exe
    check_windows_imports "$out"
    echo "PASS: caller and examples built with $mingw-pkg-config's flags for kvtools-lib and kvtools-runtime $version"
    ;;
msvc)
    out=$scratch/msvc
    sdk_stand_ins "$out"
    "$(tool clang)" --target="$arch-pc-windows-msvc" -std=c99 -ffreestanding "${warnings[@]}" -I"$prefix/include" \
        -c "$here/caller.c" -o "$out/caller.obj"
    # On 32-bit Windows again with stdcall as the default: the headers'
    # conventions keep every reference to the runtime cdecl and to lib stdcall.
    programs=(caller)
    if [ "$arch" = i686 ]; then
        "$(tool clang)" --target="$arch-pc-windows-msvc" -mrtd -std=c99 -ffreestanding "${warnings[@]}" \
            -I"$prefix/include" -c "$here/caller.c" -o "$out/caller-stdcall.obj"
        programs+=(caller-stdcall)
    fi
    for program in "${programs[@]}"; do
        (cd "$out" && "$(tool lld-link)" $program.obj "$prefix/lib/lib.lib" "$prefix/lib/runtime.lib" \
            kernel32.lib user32.lib /out:$program.exe) || stop "lld-link of $program against lib.lib and runtime.lib"
        imports_exactly "$out/$program.exe" lib.dll "${exports[@]}"
        imports_exactly "$out/$program.exe" KERNEL32.dll ExitProcess GlobalAlloc WinExec
        imports_exactly "$out/$program.exe" USER32.dll MessageBoxA
    done
    echo "PASS: ${programs[*]} linked by lld-link against lib.lib and runtime.lib (caller-stdcall: compiled"
    echo "      with stdcall as its default, -mrtd); imports exactly as expected"
    ;;
package-msvc)
    # The package under an MSVC-style compiler picks runtime.lib and lib.lib;
    # the caller alone, as there is no C runtime here.
    out=$scratch/package-msvc
    rm -rf "$out"
    sdk_stand_ins "$out/sdk"
    cmake -S "$here/package" -B "$out" -DCMAKE_SYSTEM_NAME=Windows \
        -DCMAKE_C_COMPILER="$(tool clang)" -DCMAKE_C_COMPILER_TARGET="$arch-pc-windows-msvc" \
        -DCMAKE_CXX_COMPILER="$(tool clang++)" -DCMAKE_CXX_COMPILER_TARGET="$arch-pc-windows-msvc" \
        -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DCMAKE_C_FLAGS=-ffreestanding -DCMAKE_MSVC_RUNTIME_LIBRARY= \
        -DCMAKE_C_STANDARD_LIBRARIES= -DCMAKE_EXE_LINKER_FLAGS="-L$out/sdk" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$out" >/dev/null
    imports_exactly "$out/caller-c.exe" lib.dll "${exports[@]}"
    imports_exactly "$out/caller-c.exe" KERNEL32.dll ExitProcess GlobalAlloc WinExec
    imports_exactly "$out/caller-c.exe" USER32.dll MessageBoxA
    echo "PASS: caller built by clang for MSVC through find_package(kvtools) (lib.lib, runtime.lib); imports exactly as expected"
    ;;
nosdk)
    # From the kit's folder, the commands of doc/windows.md, with clang and
    # with clang-cl, and on 32-bit Windows with clang and stdcall as the
    # default (-mrtd): the output example with the console start, the window
    # example with the windowed one; window.c's `= {0}` makes each call memset.
    cd "$prefix"
    dlltool=("$(tool llvm-dlltool)" -m i386:x86-64)
    [ "$arch" = i686 ] && dlltool=("$(tool llvm-dlltool)" -m i386 -k)
    subsystem() { "$mingw-objdump" -p "$1" | awk '$1 == "Subsystem" { print $2 }'; }
    compilers=(clang clang-cl)
    [ "$arch" = i686 ] && compilers+=(clang-stdcall)
    for compiler in "${compilers[@]}"; do
        out=$scratch/nosdk/$compiler
        rm -rf "$out" && mkdir -p "$out"
        for dll in kernel32 user32 gdi32; do
            "${dlltool[@]}" -d examples/nosdk/$dll.def -l "$out/$dll.lib"
        done
        for source in examples/output.c examples/window.c examples/nosdk/start-console.c \
            examples/nosdk/start-windows.c examples/nosdk/memory.c; do
            object=$out/$(basename "$source" .c).obj
            if [ $compiler != clang-cl ]; then
                "$(tool clang)" --target="$arch-pc-windows-msvc" $([ $compiler = clang-stdcall ] && echo -mrtd) \
                    -std=c99 -ffreestanding "${warnings[@]}" -Iexamples/nosdk -Iinclude -c "$source" -o "$object"
            else
                "$(tool clang-cl)" --target="$arch-pc-windows-msvc" /Zl /GS- /W4 /WX -Iexamples/nosdk -Iinclude \
                    /c "$source" /Fo"$object"
            fi || stop "$compiler for MSVC: $source"
        done
        (cd "$out" && "$(tool lld-link)" output.obj start-console.obj memory.obj "$prefix/lib/runtime.lib" \
            kernel32.lib user32.lib /subsystem:console /out:output.exe) || stop "lld-link of $compiler's output.exe"
        (cd "$out" && "$(tool lld-link)" window.obj start-windows.obj memory.obj "$prefix/lib/lib.lib" \
            kernel32.lib user32.lib gdi32.lib /subsystem:windows /out:window.exe) || stop "lld-link of $compiler's window.exe"
        [ "$(subsystem "$out/output.exe")" = 00000003 ] || stop "$compiler's output.exe is not of the console subsystem (3)"
        [ "$(subsystem "$out/window.exe")" = 00000002 ] || stop "$compiler's window.exe is not of the windows subsystem (2)"
        for program in "$out"/*.exe; do only_windows_dlls "$program"; done
        imports_exactly "$out/output.exe" lib.dll
        # output.c starts no program: the runtime's RunCommand, and WinExec, stay out.
        imports_exactly "$out/output.exe" KERNEL32.dll ExitProcess GlobalAlloc
        imports_exactly "$out/output.exe" USER32.dll MessageBoxA
        imports_exactly "$out/window.exe" lib.dll Clr DllTest New Ohd Ohw Oin OutInit Say
        imports_exactly "$out/window.exe" KERNEL32.dll ExitProcess GetCommandLineA GetModuleHandleA
        imports_exactly "$out/window.exe" USER32.dll BeginPaint CreateWindowExA DefWindowProcA DestroyWindow \
            DispatchMessageA EndPaint GetMessageA LoadCursorA MessageBoxA PostQuitMessage RegisterClassA \
            SetWindowTextA ShowWindow TranslateMessage
        imports_exactly "$out/window.exe" GDI32.dll GetStockObject GetTextMetricsA SelectObject SetBkColor SetTextColor \
            TextOutA
    done
    echo "PASS: output.exe (console) and window.exe (windows) built by ${compilers[*]/clang-stdcall/clang -mrtd} for"
    echo "      $arch-pc-windows-msvc and lld-link with the kit's examples/nosdk, no SDK and no C runtime;"
    echo "      imports exactly as expected"
    ;;
debug)
    # Each debug file names the shipped file's code: lib.dll's exports and
    # each launcher's entry point lie at the addresses of the functions of
    # those names, in the source files they come from (or in lib's header,
    # whose routines are inlined at the start of several exports). The
    # shipped files carry no debug section; their debug directory names their
    # PDB, by file name alone, with the PDB's own identifier and age, and the
    # PDB's public symbols put a function of each name at its address.
    # A debug file's loaded sections are the shipped file's (name, size,
    # address), or every address it gives would be off; an empty section
    # (.data, all zeros) leaves no trace in a debug file.
    loaded() { "$mingw-objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ && $2 !~ /^\.debug_/ && $3 != "00000000" { print $2, $3, $4 }'; }
    # The CodeView record of an image: "file GUID age", the GUID as a PDB
    # gives it ({0A1B2C3D-...}, its first three fields stored little-endian).
    codeview() {
        "$(tool llvm-readobj)" --coff-debug-directory "$1" | awk '
            /PDBGUID:/ { gsub(/[()]/, ""); for (i = 2; i <= 17; i++) b[i - 1] = $i
                guid = sprintf("{%s%s%s%s-%s%s-%s%s-%s%s-%s%s%s%s%s%s}", b[4], b[3], b[2], b[1], b[6], b[5], b[8], b[7],
                               b[9], b[10], b[11], b[12], b[13], b[14], b[15], b[16]) }
            /PDBAge:/ { age = $2 } /PDBFileName:/ { name = $2 }
            END { print name, guid, age }'
    }
    # A PDB's public functions: "name section offset", the offset in hex.
    publics() {
        "$(tool llvm-pdbutil)" dump -publics "$1" | awk '
            /S_PUB32/ { split($0, q, "`"); name = q[2]; next }
            /flags = .*function/ { split($NF, a, ":"); printf "%s %d %x\n", name, a[1], a[2] }'
    }
    for file in lib.dll forbegin-make.exe bat-make.exe; do
        shipped=$prefix/bin/$file debug=$prefix/debug/$file.debug pdb=$prefix/debug/${file%.*}.pdb
        [ -f "$debug" ] || stop "no debug/$file.debug"
        [ -f "$pdb" ] || stop "no debug/${file%.*}.pdb"
        summary=$("$(tool llvm-pdbutil)" dump -summary "$pdb")
        want="${file%.*}.pdb $(awk '$1 == "GUID:" { print $2 }' <<<"$summary") $(awk '$1 == "Age:" { print $2 }' <<<"$summary")"
        [ "$(codeview "$shipped")" = "$want" ] ||
            stop "$file's debug directory names \"$(codeview "$shipped")\", its PDB is \"$want\""
        functions=$(publics "$pdb")
        sections=$("$mingw-objdump" -h "$shipped" | awk '$1 ~ /^[0-9]+$/ { print $2 }' | tr '\n' ' ')
        [[ $sections != *debug* ]] || stop "$file carries sections $sections"
        [ "$(loaded "$debug")" = "$(loaded "$shipped")" ] ||
            stop "debug/$file.debug's loaded sections:"$'\n'"$(loaded "$debug")"$'\n'"$file's:"$'\n'"$(loaded "$shipped")"
        base=$("$mingw-objdump" -p "$shipped" | awk '$1 == "ImageBase" { print $2 }')
        if [ $file = lib.dll ]; then
            # Each name's address: "[index] +base[ordinal] rva Export RVA" in the
            # address table, "[index] name" in the name table.
            places=$("$mingw-objdump" -p "$shipped" | awk '
                /^\t\[ *[0-9]+\] \+base\[/ { sub(/\]/, ""); rva[$2] = $5; next }
                /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
                names && /^\t\[ *[0-9]+\] / { sub(/\]/, ""); print $3, rva[$2], "lib/[a-z]+[.](cpp|h)" }')
            [ "$(wc -l <<<"$places")" = ${#exports[@]} ] || stop "lib.dll's exports not read: $places"
        else
            places="LauncherEntry $("$mingw-objdump" -p "$shipped" | awk '$1 == "AddressOfEntryPoint" { print $2 }') launchers/entry.cpp"
        fi
        while read -r name rva where; do
            address=$(printf '0x%x' $((0x$base + 0x$rva)))
            line=$(gdb -nx -batch -ex "info line *$address" "$debug" 2>&1)
            # The function's name: "_Och@4" on 32-bit Windows, "Och(uint32_t)" on 64-bit.
            pattern="^Line [0-9]+ of \"[^\"]*$where\" (starts at|is at) address $address <_?$name[@>(]"
            [[ $line =~ $pattern ]] ||
                stop "$file's $name at $address: debug/$file.debug says: $line"
            # The PDB's address: a section (numbered from 1) and an offset in it.
            section=
            while read -r index _ size vma _; do
                start=$((0x$vma - 0x$base))
                if ((0x$rva >= start && 0x$rva < start + 0x$size)); then
                    section="$((index + 1)) $(printf %x $((0x$rva - start)))"
                fi
            done < <("$mingw-objdump" -h "$shipped" | awk '$1 ~ /^[0-9]+$/')
            grep -qE "^_?$name(@[0-9]+)? $section\$" <<<"$functions" ||
                stop "$file's $name at $section (section, offset): debug/${file%.*}.pdb has:"$'\n'"$functions"
        done <<<"$places"
    done
    echo "PASS: debug/ describes the shipped files: lib.dll's ${#exports[@]} exports and each launcher's entry point"
    echo "      lie at the functions of those names, in their source files (DWARF), in sections laid out as the"
    echo "      shipped files' are, and in each PDB's public functions; the shipped files name their PDB alone"
    ;;
archive)
    out=$scratch/archive
    rm -rf "$out"
    cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
    zip=$(ls "$out"/*.zip)
    top=kvtools-$(version_numbers | tr ' ' .)-$(platform)
    [ "$(basename "$zip")" = "$top.zip" ] || stop "archive named $(basename "$zip"), not $top.zip"
    got=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
    want=$(layout | sed "s|^|$top/|" | sort)
    [ "$got" = "$want" ] || stop "the archive holds:"$'\n'"$got"$'\n'"the layout says:"$'\n'"$want"
    (cd "$out" && sha256sum --quiet -c SHA256SUMS) || stop "SHA256SUMS does not hold $(basename "$zip")"
    [ "$(wc -l <"$out/SHA256SUMS")" = 1 ] || stop "SHA256SUMS lists more than the archive: $(cat "$out/SHA256SUMS")"
    # doc/windows.md speaks of this kit's Windows alone, and of files that it holds.
    doc=$(unzip -p "$zip" "$top/doc/windows.md")
    other=x86_64-w64-mingw32
    [ "$arch" = x86_64 ] && other='i686|dw2|@8|win32'
    grep -nE "$other|<!--" <<<"$doc" && stop "doc/windows.md of the $arch kit names the above"
    # A file, or a folder that holds files.
    listing=$(unzip -Z1 "$zip")
    for named in $(grep -oE 'examples/[A-Za-z0-9_./-]*[A-Za-z0-9_]' <<<"$doc" | sort -u); do
        grep -qxF "$top/$named" <<<"$listing" || grep -qF "$top/$named/" <<<"$listing" ||
            stop "doc/windows.md names $named, which the archive lacks"
    done
    echo "PASS: $(basename "$zip"), $(stat -c %s "$zip") bytes, and SHA256SUMS; doc/windows.md for $arch alone:"
    unzip -l "$zip"
    ;;
reproducible)
    # The first build's archive, and a second build of the same sources in
    # another folder, at another time, from the same configuration; only
    # the date, which the first build took from its commit, is handed on,
    # as the copy has no history.
    out=$scratch/reproducible
    rm -rf "$out"
    mkdir -p "$out/sources"
    (cd "$source" && tar --exclude=./build --exclude=./workspace --exclude=./.git -cf - .) | (cd "$out/sources" && tar -xf -)
    cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
    date=$(cache KV_SOURCE_DATE)
    [ -n "$date" ] || stop "the build in $build has no KV_SOURCE_DATE"
    SOURCE_DATE_EPOCH=$date cmake -S "$out/sources" -B "$out/build" -DBUILD_TESTING=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$out/sources/cmake/$mingw.cmake" -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" \
        >"$out/build.log" 2>&1 && cmake --build "$out/build" -j "${JOBS:-4}" >>"$out/build.log" 2>&1 ||
        { tail -30 "$out/build.log"; stop "the second build failed"; }
    for run in first second; do
        config=$build/CPackConfig.cmake
        [ $run = second ] && config=$out/build/CPackConfig.cmake
        cpack --config "$config" -B "$out/$run" >/dev/null
        mkdir -p "$out/$run/unpacked" && (cd "$out/$run/unpacked" && unzip -q ../*.zip)
    done
    if ! cmp "$out"/first/*.zip "$out"/second/*.zip || ! cmp "$out/first/SHA256SUMS" "$out/second/SHA256SUMS"; then
        diff -r "$out/first/unpacked" "$out/second/unpacked" || true
        (cd "$out" && zipinfo -T first/*.zip >first.list && zipinfo -T second/*.zip >second.list)
        diff "$out/first.list" "$out/second.list" || true
        stop "the archives of the two builds differ"
    fi
    echo "PASS: built again in $out from a copy of the sources: $(basename "$out"/second/*.zip) and its SHA256SUMS"
    echo "      are the same bytes ($(cut -c1-16 "$out/second/SHA256SUMS")...)"
    ;;
host)
    out=$scratch/host
    rm -rf "$out" && mkdir -p "$out"
    cd "$prefix"
    gcc -std=c99 "${warnings[@]}" -Iinclude "$here/caller.c" lib/lib.so lib/libruntime.a lib/libplatform_posix.a \
        -Wl,-rpath,"$prefix/lib" -o "$out/caller-c"
    g++ -std=c++11 "${warnings[@]}" -Iinclude -x c++ "$here/caller.c" -x none lib/lib.so lib/libruntime.a \
        lib/libplatform_posix.a -Wl,-rpath,"$prefix/lib" -o "$out/caller-cxx"
    cmake -S "$here/package" -B "$out/package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$out/package" >/dev/null
    pc=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kvtools-lib kvtools-runtime)
    gcc -std=c99 "${warnings[@]}" "$here/caller.c" $pc -Wl,-rpath,"$prefix/lib" -o "$out/caller-pc"
    for program in "$out/caller-c" "$out/caller-cxx" "$out/package/caller-c" "$out/package/caller-cxx" \
        "$out/caller-pc"; do
        code=0
        "$program" || code=$?
        [ "$code" = 0 ] || stop "$program: check $code failed"
    done
    # lib.so binds GlobalAlloc and InvalidateRect from the program that loads
    # it: without them, a loader that binds at once is refused.
    gcc -std=c99 "${warnings[@]}" -Iinclude "$here/loader.c" -ldl -o "$out/bare-loader"
    gcc -std=c99 "${warnings[@]}" -Iinclude "$here/loader.c" -ldl -rdynamic -Wl,-u,GlobalAlloc,-u,InvalidateRect \
        lib/libplatform_posix.a -o "$out/loader"
    message=$("$out/bare-loader" "$prefix/lib/lib.so" 2>&1) && stop "lib.so loaded without GlobalAlloc and InvalidateRect"
    # The loader names the first of the two that it looks for, in the order of lib.so's relocations.
    grep -qE "undefined symbol: (GlobalAlloc|InvalidateRect)" <<<"$message" || stop "unexpected refusal: $message"
    "$out/loader" "$prefix/lib/lib.so" || stop "lib.so did not load beside the stand-in's services"
    got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
    want=$(layout | sort)
    [ "$got" = "$want" ] || stop "the Linux tree holds:"$'\n'"$got"$'\n'"the layout says:"$'\n'"$want"
    echo "PASS: caller (C99, C++11; plain, through the package and through pkg-config) ran against the"
    echo "      installed lib.so and runtime; lib.so refused without the services ($message), loaded with the"
    echo "      stand-in's services exported; the tree holds the Linux layout and nothing of Windows"
    ;;
*)
    stop "unknown check $check"
    ;;
esac
