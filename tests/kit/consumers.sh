#!/usr/bin/env bash
# Programs built against the installed kit, never against the build tree: the
# tree is installed into a scratch prefix, and every program here sees only
# that prefix's include/, lib/ and examples/.
#
# usage: consumers.sh <check> <build folder> <scratch folder>
#   install   cmake --install of the build into <scratch>/prefix
#   headers   each installed header alone, as C99 and as C++17, -Werror
#   gnu       the caller and the examples with mingw-w64's gcc and g++ on one
#             command line each; the imports in their PE headers
#   package   the same programs through find_package(kvtools)
#   msvc      the caller for the MSVC convention: clang for *-windows-msvc
#             and lld-link with its defaults, no C runtime
#   package-msvc  the same through find_package(kvtools)
#   archive   the CPack ZIP, its listing against the kit's layout
#   host      (Linux) the caller against lib.so, the runtime and the stand-in,
#             plain and through the package, run; a loader of lib.so
# Windows checks take the target from ARCH (i686 or x86_64, default i686).
set -euo pipefail
check=$1 build=$(realpath "$2") scratch=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
prefix=$scratch/prefix
arch=${ARCH:-i686}
mingw=$arch-w64-mingw32
# lib's exports by name, from its export table.
mapfile -t exports < <(sed -n 's/^\([A-Za-z][A-Za-z0-9]*\) .*/\1/p' "$here/../lib/exports.txt")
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

case $check in
install)
    rm -rf "$scratch"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    echo "installed into $prefix"
    ;;
headers)
    out=$scratch/headers
    mkdir -p "$out"
    compilers=("$mingw-gcc -std=c99 -x c" "$mingw-g++ -std=c++17 -x c++"
        "$(tool clang) --target=$arch-pc-windows-msvc -ffreestanding -std=c99 -x c"
        "$(tool clang) --target=$arch-pc-windows-msvc -ffreestanding -std=c++17 -x c++")
    for header in "$prefix"/include/*.h; do
        for compiler in "${compilers[@]}"; do
            printf '#include "%s"\n' "$(basename "$header")" >"$out/only.c"
            $compiler "${warnings[@]}" -I"$prefix/include" -fsyntax-only "$out/only.c" ||
                stop "$(basename "$header") alone, with $compiler"
        done
    done
    echo "PASS: $(ls "$prefix"/include | tr '\n' ' ')each alone as C99 and C++17, GNU and MSVC targets"
    ;;
gnu)
    out=$scratch/gnu
    mkdir -p "$out"
    cd "$prefix"
    "$mingw-gcc" -std=c99 "${warnings[@]}" -Iinclude "$here/caller.c" -Llib -llib -lruntime -o "$out/caller-c.exe"
    # -static-libgcc: 32-bit g++ would otherwise import libgcc_s_dw2-1.dll, which
    # Windows does not have (doc/windows.md says so).
    "$mingw-g++" -std=c++17 "${warnings[@]}" -Iinclude -x c++ "$here/caller.c" -x none -Llib -llib -lruntime \
        -static-libgcc -o "$out/caller-cxx.exe"
    "$mingw-gcc" -std=c99 "${warnings[@]}" -mwindows -Iinclude examples/window.c -Llib -llib -o "$out/window.exe"
    "$mingw-gcc" -std=c99 "${warnings[@]}" -Iinclude examples/output.c lib/libruntime.a -o "$out/output.exe"
    check_windows_imports "$out"
    echo "PASS: caller (C99, C++17) and examples built with one $mingw-gcc line each; imports as expected"
    ;;
package)
    out=$scratch/package
    rm -rf "$out"
    cmake -S "$here/package" -B "$out" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$mingw-gcc" \
        -DCMAKE_CXX_COMPILER="$mingw-g++" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$out" >/dev/null
    check_windows_imports "$out"
    echo "PASS: caller and examples built through find_package(kvtools); imports as expected"
    ;;
msvc)
    out=$scratch/msvc
    sdk_stand_ins "$out"
    "$(tool clang)" --target="$arch-pc-windows-msvc" -std=c99 -ffreestanding "${warnings[@]}" -I"$prefix/include" \
        -c "$here/caller.c" -o "$out/caller.obj"
    (cd "$out" && "$(tool lld-link)" caller.obj "$prefix/lib/lib.lib" "$prefix/lib/runtime.lib" \
        kernel32.lib user32.lib /out:caller.exe) || stop "lld-link of the caller against lib.lib and runtime.lib"
    imports_exactly "$out/caller.exe" lib.dll "${exports[@]}"
    imports_exactly "$out/caller.exe" KERNEL32.dll ExitProcess GlobalAlloc WinExec
    imports_exactly "$out/caller.exe" USER32.dll MessageBoxA
    echo "PASS: caller linked by lld-link against lib.lib and runtime.lib; imports exactly as expected"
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
archive)
    out=$scratch/archive
    rm -rf "$out"
    cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
    zip=$(ls "$out"/*.zip)
    version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
    top=kvtools-$version-win32
    [ "$(basename "$zip")" = "$top.zip" ] || stop "archive named $(basename "$zip"), not $top.zip"
    got=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
    want=$(sed "s|^|$top/|" <<'LAYOUT' | sort
bin/forbegin-make.exe
bin/bat-make.exe
bin/lib.dll
include/lib.h
include/runtime.h
include/memblock.h
lib/libruntime.a
lib/runtime.lib
lib/liblib.dll.a
lib/lib.lib
lib/lib.def
lib/cmake/kvtools/kvtoolsConfig.cmake
lib/cmake/kvtools/kvtoolsConfigVersion.cmake
doc/reference.md
doc/windows.md
examples/window.c
examples/output.c
LAYOUT
)
    [ "$got" = "$want" ] || stop "the archive holds:"$'\n'"$got"$'\n'"the layout says:"$'\n'"$want"
    echo "PASS: $(basename "$zip"), $(stat -c %s "$zip") bytes:"
    unzip -l "$zip"
    ;;
host)
    out=$scratch/host
    rm -rf "$out" && mkdir -p "$out"
    cd "$prefix"
    gcc -std=c99 "${warnings[@]}" -Iinclude "$here/caller.c" lib/lib.so lib/libruntime.a lib/libplatform_posix.a \
        -Wl,-rpath,"$prefix/lib" -o "$out/caller-c"
    g++ -std=c++17 "${warnings[@]}" -Iinclude -x c++ "$here/caller.c" -x none lib/lib.so lib/libruntime.a \
        lib/libplatform_posix.a -Wl,-rpath,"$prefix/lib" -o "$out/caller-cxx"
    cmake -S "$here/package" -B "$out/package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$out/package" >/dev/null
    for program in "$out/caller-c" "$out/caller-cxx" "$out/package/caller-c" "$out/package/caller-cxx"; do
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
    echo "PASS: caller (C99, C++17; plain and through the package) ran against the installed lib.so and runtime;"
    echo "      lib.so refused without the services ($message), loaded with the stand-in's services exported"
    ;;
*)
    stop "unknown check $check"
    ;;
esac
